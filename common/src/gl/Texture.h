#pragma once
// One GL texture object with its size, its alpha flag and its bind target.
// Textures come from files (a search over file extensions allowed by the
// caller's flags and the context's compressed formats, read by a compressed
// texture reader or an image decoder of the System), from nothing (an
// off-screen colour target) or from text. Whatever fails, the texture ends
// up usable: a 64x64 blue and green checkerboard takes the place of an
// image that cannot be loaded. Binding goes through the context's
// texture-binding records.
//
// Alpha-only images (8-bit images, alpha text) are GL_ALPHA textures on
// legacy contexts; a core profile has no GL_ALPHA, so there they are GL_R8
// textures whose swizzle reads red as alpha.
#include <cstdint>

#include "RefPtr"
#include "String"
#include "gl/GLDefs.h"
#include "gl/TextureFlags.h"

class GLContext;
class Resource;
class System;

// The options of a load are TextureFlags (gl/TextureFlags.h).

class Texture {
public:
    static constexpr TextureFlags CubeMapFlag = kTextureCubeMap;
    static constexpr int DefaultSize = 64;

    // Takes a fresh GL name; nothing is uploaded.
    Texture(GLContext* context, GLenum target);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Fills texture, which the caller has bound on the active unit, from
    // the first file found for name; target is GL_TEXTURE_2D or a cube
    // face. 0 when the file was loaded; otherwise -1 (or the reader's
    // failure value) after logging, with the checkerboard uploaded.
    static int createFromFile(System* system, GLContext* context, Texture* texture, GLenum target, const String& name,
                              TextureFlags flags);
    // The file that createFromFile reads for name: the first candidate
    // found among the extensions that flags and the context's formats
    // allow, or null. decodable tells whether an image decoder reads it
    // (not a compressed container reader); path, when given, receives its
    // path.
    static RefPtr<Resource> findFile(System* system, GLContext* context, const String& name, TextureFlags flags,
                                     String* path, bool* decodable);
    // A cube map from six files named after name with "_positive_x" ...
    // "_negative_z" before the extension. Never null.
    static Texture* createCubeFromFile(System* system, GLContext* context, const String& name, TextureFlags flags);
    // An RGB 5-6-5 colour target of the given size without contents.
    static Texture* createEmpty(GLContext* context, int width, int height);
    // Uploads the checkerboard into the bound texture.
    static void createDefault(System* system, Texture* texture, GLenum target);
    // Wrapping, filters and anisotropy from the flags.
    static void applyFlags(GLContext* context, GLenum target, TextureFlags flags, bool mipmapped);
    // glTexImage2D for one level; an alpha-only upload (format GL_ALPHA)
    // becomes GL_R8 with its swizzle on a core profile.
    static void uploadImage(GLContext* context, GLenum target, GLint level, GLenum internalFormat, int width,
                            int height, GLenum format, GLenum type, const void* pixels);

    // Binds on unit (GL_TEXTURE0 + n) unless the context records it there.
    void bind(GLenum unit);
    GLuint glName() const { return texture; }

    // Draws text into the texture (a text texture: pixelFormat GL_ALPHA or
    // GL_RGBA) and stores the size of the drawing.
    void renderText(const String& text, const String& font, int fontSize, uint32_t colour, const float* offsets,
                    float scale, int textFlags, bool wrap, int* outWidth, int* outHeight, int maxWidth, int maxHeight);

    GLContext* context = nullptr;
    GLuint texture = 0;
    String name;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    GLenum target = GL_TEXTURE_2D;
    // Text textures.
    System* system = nullptr;
    GLenum pixelFormat = GL_RGBA;
    GLenum pixelType = GL_UNSIGNED_BYTE;
};
