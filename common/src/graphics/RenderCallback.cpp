/*
 * Defines the virtual destructor and an empty default resize hook.
 */
#include "graphics/RenderCallback.h"

RenderCallback::~RenderCallback() {}

void RenderCallback::resizeCallback(RenderInfo&) {}
