#include "gl/CompressedTextureFile.h"

#include "gl/GLFunctions.h"
#include "gl/TextureLayout.h"
#include "system/System.h"

namespace {

// Timing records of the System's block: decoding, marks after uploads,
// uploads.
const int DecodeTimer = 17;
const int MarkTimer = 18;
const int UploadTimer = 19;

ProfileTimer* timerOf(System* system, int index) {
    Profiler* p = system ? system->getProfiler() : nullptr;
    return p ? &(*p)[index] : nullptr;
}

void mark(System* system, int index) {
    if (ProfileTimer* t = timerOf(system, index)) {
        t->start();
        t->stop();
    }
}

typedef TextureLayout::Result (TextureLayout::*HeaderReader)(const uint8_t*, uint64_t, uint32_t);

int readCompressed(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture,
                   TextureFlags flags, GLenum target, HeaderReader readHeader, uint64_t minimumSize) {
    mark(system, DecodeTimer);
    if (!file || file->getSize() < minimumSize) return -1;
    const uint8_t* data = file->getData();
    TextureLayout layout;
    TextureLayout::Result result;
    {
        ProfileTimer* t = timerOf(system, UploadTimer);
        if (t) t->start();
        result = (layout.*readHeader)(data, file->getSize(), flags);
        if (result == TextureLayout::Ready) {
            Texture::applyFlags(context, target, flags, layout.mipmapped);
            texture->width = layout.width;
            texture->height = layout.height;
            texture->hasAlpha = layout.hasAlpha;
            for (const TextureLevel& l : layout.levels)
                gl.CompressedTexImage2D(target, l.level, layout.format, l.width, l.height, 0, GLsizei(l.size),
                                        data + l.offset);
        }
        if (t) t->stop();
    }
    if (result == TextureLayout::Refused) return -1;
    mark(system, MarkTimer);
    return result == TextureLayout::Ready ? 0 : -1;
}

}  // namespace

int readPvrLegacy(System* system, GLContext* context, const RefPtr<Resource>& file, Texture* texture,
                  TextureFlags flags, GLenum target) {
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
