/*
 * Five public readers each pass one TextureLayout header parser, and that format's header size, to
 * readCompressed. readCompressed rejects short files and parses the header. On Ready it applies
 * the flags, sets the texture fields and uploads every level the layout lists, straight from the
 * file's own bytes. The parse and the uploads run inside one timed upload section, after a decode
 * mark.
 */
#include "gl/CompressedTextureFile.h"

#include "gl/GLFunctions.h"
#include "gl/TextureLayout.h"
#include "system/System.h"

namespace {

// Timing records of the System's block: decoding, marks after uploads,
// uploads.
typedef TextureLayout::Result (TextureLayout::*HeaderReader)(const uint8_t*, uint64_t, uint32_t);

int readCompressed(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture,
                   TextureFlags flags, GLenum target, HeaderReader readHeader, uint64_t minimumSize) {
    profileMark(system, kProfileTextureDecode);
    // A null resource, or one smaller than the format's header size, fails before any parsing.
    if (!file || file->getSize() < minimumSize) return -1;
    const uint8_t* data = file->getData();
    TextureLayout layout;
    TextureLayout::Result result;
    {
        ProfileSection upload(system, kProfileTextureUpload);
        // The uploads below read straight from this buffer, at each level's offset and with its
        // byte size.
        result = (layout.*readHeader)(data, file->getSize(), flags);
        if (result == TextureLayout::Ready) {
            // Flags are applied only for a Ready header, using the layout's mipmapped result.
            Texture::applyFlags(context, target, flags, layout.mipmapped);
            texture->width = layout.width;
            texture->height = layout.height;
            texture->hasAlpha = layout.hasAlpha;
            for (const TextureLevel& l : layout.levels)
                gl.CompressedTexImage2D(target, l.level, layout.format, l.width, l.height, 0, GLsizei(l.size),
                                        data + l.offset);
        }
    }
    // A refused header skips the closing mark. Any other result besides Ready still records the
    // mark but returns -1.
    if (result == TextureLayout::Refused) return -1;
    profileMark(system, kProfileTextureMark);
    return result == TextureLayout::Ready ? 0 : -1;
}

}  // namespace

int readPvrLegacy(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture,
                  TextureFlags flags, GLenum target) {
    // Legacy PVR and PVR 3 share the same minimum size.
    return readCompressed(system, context, file, texture, flags, target, &TextureLayout::readPvrLegacy,
                          TextureLayout::PvrHeaderSize);
}

int readPvr3(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture, TextureFlags flags,
             GLenum target) {
    return readCompressed(system, context, file, texture, flags, target, &TextureLayout::readPvr3,
                          TextureLayout::PvrHeaderSize);
}

int readAtitc(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture, TextureFlags flags,
              GLenum target) {
    return readCompressed(system, context, file, texture, flags, target, &TextureLayout::readAtitc,
                          TextureLayout::AtitcHeaderSize);
}

int readPkm(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture, TextureFlags flags,
            GLenum target) {
    return readCompressed(system, context, file, texture, flags, target, &TextureLayout::readPkm,
                          TextureLayout::PkmHeaderSize);
}

int readDds(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture, TextureFlags flags,
            GLenum target) {
    return readCompressed(system, context, file, texture, flags, target, &TextureLayout::readDds,
                          TextureLayout::DdsHeaderSize);
}
