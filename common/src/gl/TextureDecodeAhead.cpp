#include "gl/TextureDecodeAhead.h"

#include <cstring>
#include <mutex>

#include "core/PathUtils.h"
#include "gl/GLStateImpl.h"
#include "gl/Texture.h"
#include "system/ImageDecoder.h"
#include "system/Resource.h"
#include "system/System.h"

struct TextureDecodeAhead::Image {
    RefPtr<Resource> file;
    // Owned here until a load takes it.
    ImageDecoder* decoder = nullptr;
    int infoResult = -1;
    int dataResult = -1;
    int rowBytes = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    void* pixels = nullptr;
    size_t bytes = 0;
};

namespace {

// The records that hold images, for the loads on the main thread; a
// record is listed from its first add until it goes.
std::mutex registryLock;
Vector<TextureDecodeAhead*, 10> registry;

// The decoder of a load that takes decoded pixels: it answers with what
// the file's own decoder answered on the other thread, and owns it (the
// pixels are that decoder's).
class DecodedImage : public ImageDecoder {
public:
    DecodedImage(ImageDecoder* source, int infoResult, int dataResult, int rowBytes, int width, int height,
                 int bitsPerPixel, void* pixels, size_t bytes)
        : source(source),
          infoResult(infoResult),
          dataResult(dataResult),
          rowBytes(rowBytes),
          width(width),
          height(height),
          bitsPerPixel(bitsPerPixel),
          pixels(pixels),
          bytes(bytes) {}
    ~DecodedImage() override { delete source; }
    String getFormatName() override { return source->getFormatName(); }
    int getInfo(int* first, int* w, int* h, int* bpp) override {
        *first = rowBytes;
        *w = width;
        *h = height;
        *bpp = bitsPerPixel;
        return infoResult;
    }
    int getImageData(void** data, size_t* size) override {
        *data = pixels;
        *size = bytes;
        return dataResult;
    }
    bool hasMipmaps() override { return source->hasMipmaps(); }

private:
    ImageDecoder* source;
    int infoResult, dataResult, rowBytes, width, height, bitsPerPixel;
    void* pixels;
    size_t bytes;
};

// The same file: the same path and the same bytes (a System may hand out
// a new copy of a file at each lookup).
bool sameFile(const Resource& a, const Resource& b) {
    if (a.getSize() != b.getSize() || a.getName() != b.getName()) return false;
    return a.getData() == b.getData() || std::memcmp(a.getData(), b.getData(), size_t(a.getSize())) == 0;
}

}  // namespace

TextureDecodeAhead::~TextureDecodeAhead() {
    std::lock_guard<std::mutex> hold(registryLock);
    registry.removeFirst(this);
    for (Image* image : images) {
        delete image->decoder;
        delete image;
    }
}

void TextureDecodeAhead::add(System* system, GLContext* context, const String& name, TextureFlags flags) {
    if (!system || decoded()) return;
    bool decodable = false;
    // Loads through the context look in its texture folder.
    GLStateImpl* cache = dynamic_cast<GLStateImpl*>(context);
    String path = cache ? joinPath(cache->getTexturePath(), name) : name;
    RefPtr<Resource> file = Texture::findFile(system, context, path, flags, nullptr, &decodable);
    if (!file || !decodable || file->getSize() <= 3) return;
    ImageDecoder* decoder = system->createImageDecoder(imageMagic(file->getData(), file->getSize()), file);
    if (!decoder) return;
    Image* image = new Image();
    image->file = file;
    image->decoder = decoder;
    std::lock_guard<std::mutex> hold(registryLock);
    if (images.empty()) registry.push_back(this);
    images.push_back(image);
}

void TextureDecodeAhead::decode() {
    for (Image* image : images) {
        image->infoResult =
            image->decoder->getInfo(&image->rowBytes, &image->width, &image->height, &image->bitsPerPixel);
        if (image->infoResult == 0) image->dataResult = image->decoder->getImageData(&image->pixels, &image->bytes);
    }
    done.store(true, std::memory_order_release);
}

ImageDecoder* TextureDecodeAhead::take(const Resource& file) {
    std::lock_guard<std::mutex> hold(registryLock);
    for (TextureDecodeAhead* record : registry) {
        if (!record->decoded()) continue;
        for (Image* image : record->images) {
            if (!image->decoder || !sameFile(*image->file, file)) continue;
            ImageDecoder* decoded =
                new DecodedImage(image->decoder, image->infoResult, image->dataResult, image->rowBytes, image->width,
                                 image->height, image->bitsPerPixel, image->pixels, image->bytes);
            image->decoder = nullptr;
            return decoded;
        }
    }
    return nullptr;
}
