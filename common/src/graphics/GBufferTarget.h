#pragma once
// One channel texture of the deferred engine's G-buffer, and the size the
// five channels share. The texture is made again whenever the size
// changes; the names of the channels are also the texts of their labels.
#include "RefPtr"
#include "String"
#include "gl/Texture.h"

class GLContext;

// The G-buffer's size in pixels; (-1, -1) until the first preparation.
struct BufferSize {
    int width = -1;
    int height = -1;
};

class GBufferTarget {
public:
    explicit GBufferTarget(const String& channelName) : name(channelName) {}

    // Makes a new 2D texture of the shared size with the glTexImage2D
    // formats (nearest minification, linear magnification, clamped, no
    // mipmaps), bound on unit 0. 0 on success; 1, logged, when GL reports
    // an error after the allocation.
    int create(GLContext* context, BufferSize* size, int internalFormat, int format, int type);

    RefPtr<Texture> texture;
    BufferSize* size = nullptr;
    int internalFormat = 0;
    int format = 0;
    int type = 0;
    String name;
};
