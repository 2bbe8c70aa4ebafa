// Feeds one input to each compressed texture reader (legacy PVR, PVR 3,
// ATITC, PKM, DDS) with a few flag sets. GL is a recording stand-in whose
// compressed upload reads every byte it is given, so that a level reaching
// past the input is caught by the sanitizers; the run also stops when a
// reader succeeds without uploading, or uploads an impossible level.
#include <cstdint>
#include <cstdlib>

#include "RefPtr"
#include "gl/CompressedTextureFile.h"
#include "gl/GLFunctions.h"
#include "gl/Texture.h"
#include "gl/TextureLayout.h"
#include "system/Resource.h"

namespace {

class InputResource : public Resource {
public:
    InputResource(const uint8_t* bytes, uint64_t length) : data(bytes), size(length) {}
    const String& getName() const override { return name; }
    const uint8_t* getData() const override { return data; }
    uint64_t getSize() const override { return size; }
    ResourceOrigin describe() const override { return ResourceOrigin{String(), name, 0, size}; }

private:
    String name{"fuzz"};
    const uint8_t* data;
    uint64_t size;
};

int uploads = 0;
volatile unsigned checksum = 0;

void APIENTRY compressedTexImage2D(GLenum, GLint level, GLenum, GLsizei w, GLsizei h, GLint, GLsizei size,
                                   const void* data) {
    if (level < 0 || level > 31 || w <= 0 || h <= 0 || size <= 0 || !data) abort();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    unsigned sum = 0;
    for (GLsizei i = 0; i < size; ++i) sum += bytes[i];
    checksum += sum;
    ++uploads;
}

void APIENTRY genTextures(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 1;
}
void APIENTRY deleteTextures(GLsizei, const GLuint*) {}
void APIENTRY texParameteri(GLenum, GLenum, GLint) {}

typedef int (*Reader)(System*, GLContext*, const RefPtr<Resource>&, Texture*, TextureFlags, GLenum);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gl.CompressedTexImage2D = &compressedTexImage2D;
    gl.GenTextures = &genTextures;
    gl.DeleteTextures = &deleteTextures;
    gl.TexParameteri = &texParameteri;
    static const Reader readers[] = {&readPvrLegacy, &readPvr3, &readAtitc, &readPkm, &readDds};
    static const TextureFlags flagSets[] = {0, 1, 0x20, 0x41};
    RefPtr<Resource> file(new InputResource(data, size));
    for (Reader reader : readers) {
        for (TextureFlags flags : flagSets) {
            Texture texture(nullptr, GL_TEXTURE_2D);
            uploads = 0;
            int result = reader(nullptr, nullptr, file, &texture, flags, GL_TEXTURE_2D);
            if (result == 0 && (uploads == 0 || texture.width <= 0 || texture.height <= 0)) abort();
            if (result != 0 && uploads != 0) abort();
        }
    }
    return 0;
}
