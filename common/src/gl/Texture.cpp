/*
 * Creates GL textures from files, from a built-in default image, empty, or from rendered text, and
 * binds them through the context's binding records. createFromFile searches the candidate table
 * for the first existing file the flags and capabilities allow, hands it to a compressed-format
 * reader or to decodeImage, and on any failure uploads the default checkerboard instead.
 * decodeImage and createDefault upload to whatever texture is bound at the target, so callers bind
 * first; createCubeFromFile, createEmpty and renderText bind to unit 0 themselves. applyFlags sets
 * wrap and filtering before the image data goes up.
 */
#include "gl/Texture.h"

#include <cstdlib>

#include "system/TextRenderer.h"

#include "Vector"
#include "core/Log.h"
#include "gl/CompressedTextureFile.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/TextureDecodeAhead.h"
#include "gl/TextureLayout.h"
#include "system/System.h"

namespace {

// Timing records of the System's block.
// The swizzle of an alpha-only texture kept in the red channel.
void readRedAsAlpha(GLenum bindTarget) {
    // Red and green and blue read as 0 and alpha reads the red channel; it acts on the texture
    // bound at bindTarget.
    gl.TexParameteri(bindTarget, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
    gl.TexParameteri(bindTarget, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
    gl.TexParameteri(bindTarget, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
    gl.TexParameteri(bindTarget, GL_TEXTURE_SWIZZLE_A, GL_RED);
}

// The position of the last '.' in name, or -1.
long lastDot(const String& name) {
    // A leading dot gives 0, which callers treat like no extension.
    for (long i = long(name.length()) - 1; i >= 0; --i)
        if (name.c_str()[i] == '.') return i;
    return -1;
}

GLenum bindTargetOf(GLenum target) {
    // Every target but GL_TEXTURE_2D, including the six cube faces, maps to the cube map binding.
    return target == GL_TEXTURE_2D ? GLenum(GL_TEXTURE_2D) : GLenum(GL_TEXTURE_CUBE_MAP);
}

typedef int (*FileReader)(System*, GLContext*, const RefPtr<Resource>&, Texture*, TextureFlags, GLenum);

struct Candidate {
    TextureFlags mask;
    bool GLCapabilities::*condition;  // null: always
    const char* extension;            // null: the requested name unchanged
    FileReader reader;                // null: an image decoder
};

// Searched in order and the first existing file wins. A mask of 0 or a null condition never
// excludes an entry; the last entry tries the requested name itself. E.g. "stone.jpg" on a dxt1
// context with only DXT allowed tries stone.png, stone.dds, stone.qvz, then stone.jpg.
const Candidate candidates[] = {
    {0, nullptr, ".png", nullptr},
    {kTextureAllowAtitc, &GLCapabilities::atc, ".atitc", &readAtitc},
    {kTextureAllowPvrtc, &GLCapabilities::pvrtc, ".pvr", &readPvr3},
    {kTextureAllowPvrtc, &GLCapabilities::pvrtc, ".pvrtv", &readPvrLegacy},
    {kTextureAllowEtc1, &GLCapabilities::etc1, ".pkm", &readPkm},
    {kTextureAllowDxt, &GLCapabilities::dxt1, ".dds", &readDds},
    {0, nullptr, ".qvz", nullptr},
    {0, nullptr, nullptr, nullptr},
};

// Reads an image through the System's decoder for its first four bytes.
int decodeImage(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture, TextureFlags flags,
                GLenum target) {
    // Pixels decoded ahead on another thread, or the file's own decoder.
    ImageDecoder* decoder = TextureDecodeAhead::take(*file);
    // createFromFile has already refused files of fewer than four bytes.
    if (!decoder) decoder = system->createImageDecoder(imageMagic(file->getData(), file->getSize()), file);
    if (!decoder) return -1;
    int result = -1;
    {
        ProfileSection decoding(system, kProfileTextureDecode);
        int rowBytes = 0, w = 0, h = 0, bpp = 0;
        void* pixels = nullptr;
        size_t size = 0;
        // Pixel data is asked for only when the header could be read.
        if (decoder->getInfo(&rowBytes, &w, &h, &bpp) == 0) result = decoder->getImageData(&pixels, &size);
        TextureLayout layout;
        // Mipmaps are used when the file has them and the flags do not ask for one level.
        bool mipmaps = (flags & kTextureMipMask) != kTextureMipOneLevel && decoder->hasMipmaps();
        // Null pixels pass size 0, so the layout check fails rather than reading through null.
        if (result == 0 && !layout.layoutDecodedChain(w, h, bpp, pixels ? size : 0, mipmaps)) {
            // The decoder's data does not hold the image its header describes.
            result = -1;
        }
        if (result == 0) {
            GLenum type = GL_UNSIGNED_BYTE;
            // 32 bits give RGBA, anything else RGB; 16 bits keep RGB but as 5-6-5 packed shorts.
            GLenum format = bpp == 32 ? GL_RGBA : GL_RGB;
            if (bpp == 16) type = GL_UNSIGNED_SHORT_5_6_5;
            // One byte per pixel is alpha whatever the format field says:
            // read as RGB it would take three bytes per pixel.
            if (bpp == 8) format = GL_ALPHA;
            GLenum internalFormat = GL_RGB;
            // E.g. a 24-bit file with kTextureFormatRGBA uploads RGB data into RGBA storage with
            // hasAlpha true; the default keeps RGB storage for any non-alpha source.
            switch (flags & kTextureFormatMask) {
                case kTextureFormatAlpha:
                    internalFormat = format = GL_ALPHA;
                    texture->hasAlpha = true;
                    break;
                case kTextureFormatRGBA:
                    internalFormat = GL_RGBA;
                    texture->hasAlpha = true;
                    break;
                case kTextureFormatAsImage:
                    internalFormat = format;
                    texture->hasAlpha = format == GL_RGBA || format == GL_ALPHA;
                    break;
                default:
                    internalFormat = format == GL_ALPHA ? GLenum(GL_ALPHA) : GLenum(GL_RGB);
                    texture->hasAlpha = format == GL_ALPHA;
                    break;
            }
            const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
            // Each level goes up from its own offset in the decoded chain; only the single-level
            // path is timed.
            if (mipmaps) {
                Texture::applyFlags(context, target, flags, layout.mipmapped);
                for (const TextureLevel& l : layout.levels)
                    Texture::uploadImage(context, target, l.level, internalFormat, l.width, l.height, format, type,
                                         bytes + l.offset);
            } else {
                {
                    ProfileSection upload(system, kProfileTextureUpload);
                    Texture::applyFlags(context, target, flags, false);
                    Texture::uploadImage(context, target, 0, internalFormat, w, h, format, type, bytes);
                }
                profileMark(system, kProfileTextureMark);
            }
            // The size is set only when the image went up.
            texture->width = w;
            texture->height = h;
        }
    }
    // The decoder is deleted here whether it came decoded ahead or was created above.
    delete decoder;
    return result;
}

}  // namespace

Texture::Texture(GLContext* owner, GLenum bindTarget) : context(owner), target(bindTarget) {
    // Each Texture gets its own GL name on construction, which its destructor releases.
    gl.GenTextures(1, &texture);
}

Texture::~Texture() {
    if (texture == 0) return;
    // GL hands deleted names out again: the binding records must not keep it.
    if (context) context->forgetTexture(texture);
    gl.DeleteTextures(1, &texture);
}

void Texture::uploadImage(GLContext* context, GLenum target, GLint level, GLenum internalFormat, int w, int h,
                          GLenum format, GLenum type, const void* pixels) {
    // Alignment 1 lets rows of any width be read tightly, e.g. a 3-byte RGB row of odd width.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool alphaAsRed = context && context->getCapabilities().alphaAsRedSwizzle;
    // On contexts with alphaAsRedSwizzle alpha data goes up as red; the swizzle is set only when
    // the storage is alpha, on the texture already bound.
    if (alphaAsRed && (format == GL_ALPHA || internalFormat == GL_ALPHA)) {
        GLenum bindTarget = bindTargetOf(target);
        if (format == GL_ALPHA) format = GL_RED;
        if (internalFormat == GL_ALPHA) {
            internalFormat = GL_R8;
            readRedAsAlpha(bindTarget);
        }
    }
    gl.TexImage2D(target, level, GLint(internalFormat), w, h, 0, format, type, pixels);
}

namespace {

const Candidate* findCandidate(System* system, GLContext* context, const String& name, TextureFlags flags,
                               RefPtr<Resource>& file, String& path) {
    long dot = lastDot(name);
    // No dot, a leading dot, or no System finds nothing.
    if (dot <= 0 || !system) return nullptr;
    String base = name.substring(0, size_t(dot));
    const GLCapabilities* caps = context ? &context->capabilities() : nullptr;
    ProfileSection search(system, kProfileTextureSearch);
    for (const Candidate& c : candidates) {
        if (c.mask != 0 && !(c.mask & flags)) continue;
        // With no context every entry that needs a capability is skipped.
        if (c.condition && !(caps && caps->*c.condition)) continue;
        path = c.extension ? base + c.extension : name;
        file = system->getResource(path);
        if (file) return &c;
    }
    return nullptr;
}

}  // namespace

RefPtr<Resource> Texture::findFile(System* system, GLContext* context, const String& name, TextureFlags flags,
                                   String* path, bool* decodable) {
    RefPtr<Resource> file;
    String found;
    const Candidate* candidate = findCandidate(system, context, name, flags, file, found);
    if (path) *path = found;
    // Decodable means a file was found that goes to the image decoder rather than a format reader.
    if (decodable) *decodable = candidate && !candidate->reader;
    return candidate ? file : RefPtr<Resource>();
}

int Texture::createFromFile(System* system, GLContext* context, Texture* texture, GLenum target, const String& name,
                            TextureFlags flags) {
    if (lastDot(name) <= 0 || !system) {
        logError("Failed to create texture %s, creating default texture.", name.c_str());
        createDefault(system, texture, target);
        return -1;
    }
    RefPtr<Resource> file;
    String path;
    const Candidate* found = findCandidate(system, context, name, flags, file, path);
    if (!found) {
        logError("Failed to load texture file for \"%s\" (not found), creating default texture.", name.c_str());
        createDefault(system, texture, target);
        return -1;
    }
    // Fewer than four bytes cannot hold the magic decodeImage reads.
    if (file->getSize() <= 3) {
        logError("Failed to load texture %s (too small), creating default texture.", path.c_str());
        createDefault(system, texture, target);
        return -1;
    }
    int result = found->reader ? found->reader(system, context, file, texture, flags, target)
                               : decodeImage(system, context, file, texture, flags, target);
    // The name is kept only on success; failures return the reader's or decoder's result after
    // uploading the default image.
    if (result == 0) {
        texture->name = name;
        return 0;
    }
    logError("Failed to create texture %s, creating default texture.", path.c_str());
    createDefault(system, texture, target);
    return result;
}

void Texture::createDefault(System* system, Texture* texture, GLenum target) {
    // Built once into a static buffer: a checkerboard of 8-by-8 cells, blue where (x/8 + y/8) is
    // even and green elsewhere, so pixel (0,0) is blue and (8,0) green.
    static uint8_t pixels[DefaultSize * DefaultSize * 3];
    static bool made = false;
    if (!made) {
        for (int y = 0; y < DefaultSize; ++y) {
            for (int x = 0; x < DefaultSize; ++x) {
                uint8_t* p = pixels + 3 * (y * DefaultSize + x);
                bool blue = ((x / 8) + (y / 8)) % 2 == 0;
                p[0] = 0;
                p[1] = blue ? 0 : 255;
                p[2] = blue ? 255 : 0;
            }
        }
        made = true;
    }
    {
        ProfileSection upload(system, kProfileTextureUpload);
        // Uploads to the texture bound at target and leaves its name unset.
        GLenum bindTarget = bindTargetOf(target);
        gl.TexParameteri(bindTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(bindTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(target, 0, GL_RGB, DefaultSize, DefaultSize, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    }
    profileMark(system, kProfileTextureMark);
    texture->width = DefaultSize;
    texture->height = DefaultSize;
    texture->hasAlpha = false;
}

void Texture::applyFlags(GLContext* context, GLenum target, TextureFlags flags, bool mipmapped) {
    GLenum t = bindTargetOf(target);
    // Any other wrap value leaves the texture's current wrap mode, which is GL_REPEAT on a new
    // texture.
    switch (textureField(flags, kTextureWrapMask, kTextureWrapShift)) {
        case kTextureWrapClamp:
            gl.TexParameteri(t, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.TexParameteri(t, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            break;
        case kTextureWrapMirrored:
            gl.TexParameteri(t, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
            gl.TexParameteri(t, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
            break;
        default:
            break;
    }
    // kTextureNearest governs both filters; kTextureMagnifyNearest only magnification.
    bool magnifyNearest = flags & (kTextureNearest | kTextureMagnifyNearest);
    gl.TexParameteri(t, GL_TEXTURE_MAG_FILTER, magnifyNearest ? GL_NEAREST : GL_LINEAR);
    GLenum minFilter;
    // kTextureNoMipBlend takes precedence: with it and kTextureNearest set on a mipmapped texture
    // the result is GL_LINEAR_MIPMAP_NEAREST.
    if (flags & kTextureNoMipBlend)
        minFilter = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    else if (flags & kTextureNearest)
        minFilter = mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    else
        minFilter = mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    gl.TexParameteri(t, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    // The field's value is the maximum anisotropy; 0 leaves it unset.
    unsigned anisotropy = textureField(flags, kTextureAnisotropyMask, kTextureAnisotropyShift);
    if (anisotropy && context && context->capabilities().anisotropicFiltering)
        gl.TexParameterf(t, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(anisotropy));
}

Texture* Texture::createCubeFromFile(System* system, GLContext* context, const String& name, TextureFlags flags) {
    static const char* const faces[6] = {"_positive_x", "_negative_x", "_positive_y",
                                         "_negative_y", "_positive_z", "_negative_z"};
    Texture* cube = new Texture(context, GL_TEXTURE_CUBE_MAP);
    // Bound first so that each face upload below goes into this cube.
    cube->bind(GL_TEXTURE0);
    long dot = lastDot(name);
    // A name with no dot returns a cube with no images; a leading dot is accepted here.
    if (dot < 0) {
        logError("Texture::createCubeFromFile Incorrect naming of cube map, need a dot (%s is bad)", name.c_str());
        return cube;
    }
    String base = name.substring(0, size_t(dot));
    String extension = name.substring(size_t(dot), name.length());
    // Faces follow GL's order from GL_TEXTURE_CUBE_MAP_POSITIVE_X, so "sky.jpg" first loads
    // "sky_positive_x.jpg"; each face falls back to the default image on its own.
    for (int i = 0; i < 6; ++i)
        createFromFile(system, context, cube, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), base + faces[i] + extension,
                       flags);
    return cube;
}

Texture* Texture::createEmpty(GLContext* context, int w, int h) {
    Texture* t = new Texture(context, GL_TEXTURE_2D);
    t->width = w;
    t->height = h;
    t->bind(GL_TEXTURE0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Null pixels allocate 5-6-5 storage of undefined content, e.g. for rendering into.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
    return t;
}

void Texture::bind(GLenum unit) {
    // Nothing is done when the context already records this texture on that unit; the active unit
    // is switched only when it differs, and with no context both calls are always made.
    if (context && context->getTextureBinding(target, unit) == texture) return;
    if (!context || context->getActiveTexture() != unit) {
        gl.ActiveTexture(unit);
        if (context) context->setActiveTexture(unit);
    }
    if (context && context->isLogging())
        context->logFormat(" glBindTexture([unit %d] %d [%s])", int(unit - GL_TEXTURE0), int(texture), name.c_str());
    gl.BindTexture(target, texture);
    if (context) context->setTextureBinding(target, unit, texture);
}

void Texture::renderText(const String& text, const String& font, int fontSize, uint32_t colour, const float* offsets,
                         float scale, int textFlags, bool wrap, int* outWidth, int* outHeight, int maxWidth,
                         int maxHeight) {
    // Bound to unit 0 so that the TexImage2D below fills this texture.
    bind(GL_TEXTURE0);
    int w = 0, h = 0;
    // A core profile has no GL_ALPHA: alpha-only text goes into the red
    // channel and the swizzle reads it as alpha.
    bool alphaOnly = pixelFormat == GL_ALPHA;
    GLenum format = pixelFormat;
    if (alphaOnly && context && context->getCapabilities().alphaAsRedSwizzle) {
        format = GL_RED;
        readRedAsAlpha(GL_TEXTURE_2D);
    }
    RefPtr<RenderedText> image;
    // The text service is used only with a font name; without an image the System draws into the
    // bound texture instead.
    if (system && !font.isEmpty()) {
        RefPtr<TextRenderer> service = system->getService(String());
        if (service) {
            TextRequest request(font, fontSize, scale, colour, offsets, textFlags, wrap, maxWidth, maxHeight);
            image = service->renderText(text, request);
        }
    }
    if (image && image->width() > 0 && image->height() > 0) {
        w = image->width();
        h = image->height();
        // Computed in 64 bits: e.g. 300 by 40 RGBA needs 48000 bytes, alpha-only 12000.
        uint64_t bytes = uint64_t(w) * uint64_t(h) * (alphaOnly ? 1u : 4u);
        uint8_t* pixels = static_cast<uint8_t*>(calloc(size_t(bytes), 1));
        if (!pixels) {
            logError("Texture[%s]: no memory for a %dx%d text image", name.c_str(), w, h);
            w = h = 0;
        } else {
            if (alphaOnly)
                image->drawAlpha(pixels);
            else
                image->drawRGBA(pixels);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // The storage format equals the data format, red when the alpha swizzle is in use.
            gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
            free(pixels);
        }
    } else if (system) {
        system->drawRichTextToTexture(int(format), int(pixelType), text, font, fontSize, scale, colour, offsets,
                                      textFlags, wrap, maxWidth, maxHeight, &w, &h);
    }
    // A failed allocation leaves the size at 0 by 0.
    width = w;
    height = h;
    if (outWidth) *outWidth = w;
    if (outHeight) *outHeight = h;
}
