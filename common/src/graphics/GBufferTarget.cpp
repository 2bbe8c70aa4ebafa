/*
 * Allocates the texture of one G-buffer channel at the shared size and records the formats it was
 * made with, so that it can be made again whenever the size changes; a GL error left over from
 * earlier work is logged on entry, so that the check after the allocation reports only what this
 * setup caused.
 */
#include "graphics/GBufferTarget.h"

#include "core/Log.h"
#include "gl/GLFunctions.h"
#include "gl/Texture.h"

int GBufferTarget::create(GLContext* context, BufferSize* bufferSize, int internal, int pixelFormat, int pixelType) {
    GLenum leftover = gl.GetError();
    if (leftover != GL_NO_ERROR)
        logError("Existing GL error when entering normal buffer setup: 0x%X", unsigned(leftover));
    internalFormat = internal;
    format = pixelFormat;
    type = pixelType;
    size = bufferSize;

    // The texture is stored before any GL call can fail, so on a failure it stays held with its
    // size recorded but its storage undefined.
    Texture* made = new Texture(context, GL_TEXTURE_2D);
    texture = RefPtr<Texture>(made);
    made->bind(GL_TEXTURE0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexImage2D(GL_TEXTURE_2D, 0, internalFormat, size->width, size->height, 0, GLenum(format), GLenum(type),
                  nullptr);
    // The texture's own fields are written by hand; TexImage2D gives GL the size but does not fill
    // in the texture's record.
    made->width = size->width;
    made->height = size->height;
    made->pixelFormat = GLenum(format);
    made->pixelType = GLenum(type);
    made->name = name;

    GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        logError("DeferredEngine failed to create %s buffer: 0x%X", name.c_str(), unsigned(error));
        return 1;
    }
    return 0;
}
