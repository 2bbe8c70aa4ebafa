/*
 * Keeps a uniform record's value cache and tells whether its program may take uniform calls.
 */
#include "gl/ShaderUniform.h"

#include <cstring>

#include "gl/GLContext.h"

bool ShaderUniform::update(const void* value, size_t size) {
    if (cache.size() == size && std::memcmp(cache.begin(), value, size) == 0) return false;
    if (cache.size() != size) cache.resize(size);
    std::memcpy(cache.begin(), value, size);
    return true;
}

bool ShaderUniform::programInUse() const {
    if (!context) return true;
    GLuint current = context->getCurrentProgram();
    // Program 0 in use, or no context, counts as usable.
    return current == 0 || current == program;
}
