#include "system/PNGDecoder.h"

#include <png.h>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "system/System.h"

namespace {

// Every libpng error becomes one log line naming the file, then a jump back
// to the step that started the read.
void onError(png_structp png, png_const_charp message) {
    const char* name = static_cast<const char*>(png_get_error_ptr(png));
    logError("PNGDecoder: %s: %s", name ? name : "(unnamed)", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Serves libpng from the resource's bytes; a read past their end is a libpng
// error, so that a truncated file fails the current step.
void readFromResource(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PNGDecoder::ReadSource*>(png_get_io_ptr(png));
    if (!src || src->offset > src->size || length > src->size - src->offset) {
        png_error(png, "read past the end of the data");
        return;
    }
    std::memcpy(out, src->data + src->offset, length);
    src->offset += length;
}

ImageDecoder* makePNGDecoder(RefPtr<Resource> r) { return new PNGDecoder(r); }

// No chunk can be longer than the file that holds it. libpng only warns of a
// chunk that claims more than its limit and then allocates and zeroes the
// claimed length for the chunks it buffers whole (texts, palettes of
// suggestions, calibrations, profiles), so those chunks, which the decoder
// never uses, are skipped unread: a false length then fails at the end of
// the data. The limits bound the rest: a compressed chunk inflates to no
// more than the file's size, each row takes at least its filter byte, and
// a row of w pixels at least w / 8 more.
void limitToFileSize(png_structp png, uint64_t fileSize) {
    static const png_byte bufferedChunks[] = "iCCP\0sPLT\0tEXt\0zTXt\0iTXt\0pCAL\0sCAL\0eXIf";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, bufferedChunks, int(sizeof bufferedChunks / 5));
    png_set_chunk_malloc_max(png, png_alloc_size_t(fileSize > 0 ? fileSize : 1));
    uint64_t rows = maxInflatedSize(fileSize);
    uint64_t columns = rows * 8;
    const uint64_t pngLimit = 0x7fffffff;
    png_set_user_limits(png, png_uint_32(columns < pngLimit ? columns : pngLimit),
                        png_uint_32(rows < pngLimit ? rows : pngLimit));
}

}  // namespace

PNGDecoder::PNGDecoder(RefPtr<Resource> res) : resource(res) {}

PNGDecoder::~PNGDecoder() {
    destroyReader();
    std::free(pixels);
}

String PNGDecoder::getFormatName() { return String("PNG"); }

void PNGDecoder::destroyReader() {
    if (!png) return;
    png_structp p = static_cast<png_structp>(png);
    png_infop i = static_cast<png_infop>(info);
    png_infop e = static_cast<png_infop>(endInfo);
    png_destroy_read_struct(&p, i ? &i : nullptr, e ? &e : nullptr);
    png = info = endInfo = nullptr;
}

// The steps under libpng's error handling hold no objects with destructors,
// so the jump out of them skips nothing.
int PNGDecoder::readHeader() {
    png_structp p = static_cast<png_structp>(png);
    png_infop i = static_cast<png_infop>(info);
    if (setjmp(png_jmpbuf(p))) return -1;
    png_set_read_fn(p, &readSource, readFromResource);
    png_read_info(p, i);
    width = png_get_image_width(p, i);
    height = png_get_image_height(p, i);
    bitDepth = png_get_bit_depth(p, i);
    colorType = png_get_color_type(p, i);
    channels = png_get_channels(p, i);
    return 0;
}

int PNGDecoder::readPixels(uint8_t** rows) {
    png_structp p = static_cast<png_structp>(png);
    png_infop e = static_cast<png_infop>(endInfo);
    if (setjmp(png_jmpbuf(p))) return -1;
    png_set_interlace_handling(p);
    png_read_image(p, rows);
    png_read_end(p, e);
    return 0;
}

int PNGDecoder::getInfo(int* first, int* w, int* h, int* bpp) {
    destroyReader();
    const char* name = resource ? resource->getName().c_str() : "(no resource)";
    if (!resource || !resource->getData()) {
        logError("PNGDecoder: %s has no data", name);
        return -1;
    }
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(name), onError, onWarning);
    if (!png) {
        logError("PNGDecoder: %s: cannot create the PNG reader", name);
        return -1;
    }
    info = png_create_info_struct(static_cast<png_structp>(png));
    endInfo = info ? png_create_info_struct(static_cast<png_structp>(png)) : nullptr;
    if (!info || !endInfo) {
        logError("PNGDecoder: %s: cannot create the PNG info", name);
        destroyReader();
        return -1;
    }
    readSource.data = resource->getData();
    readSource.size = resource->getSize();
    readSource.offset = 0;
    limitToFileSize(static_cast<png_structp>(png), readSource.size);
    if (readHeader() != 0) {
        destroyReader();
        return -1;
    }
    if (first) *first = int(width) * channels * bitDepth / 8;
    if (w) *w = int(width);
    if (h) *h = int(height);
    if (bpp) *bpp = channels * bitDepth;
    return 0;
}

int PNGDecoder::getImageData(void** data, size_t* size) {
    if (!png) return -1;  // no header read, or the reader failed already
    const char* name = resource->getName().c_str();
    if (bitDepth != 8 || (colorType != PNG_COLOR_TYPE_GRAY && colorType != PNG_COLOR_TYPE_RGB &&
                          colorType != PNG_COLOR_TYPE_RGB_ALPHA)) {
        logError("PNGDecoder: %s: colour type %d at %d bits is not taken (8-bit grey, RGB or RGBA only)", name,
                 colorType, bitDepth);
        return -1;
    }
    uint64_t rowBytes = uint64_t(width) * uint64_t(channels);
    uint64_t total = rowBytes * uint64_t(height);
    if (width == 0 || height == 0 || total > kMaxImageBytes || total > maxInflatedSize(readSource.size)) {
        logError("PNGDecoder: %s: image of %u x %u is larger than its data can hold", name, width, height);
        destroyReader();
        return -1;
    }
    std::free(pixels);
    pixels = static_cast<uint8_t*>(std::malloc(size_t(total)));
    uint8_t** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * height));
    if (!pixels || !rows) {
        logError("PNGDecoder: %s: no memory for %llu bytes of pixels", name, (unsigned long long)total);
        std::free(rows);
        destroyReader();
        return -1;
    }
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels + uint64_t(y) * rowBytes;
    int rc = readPixels(rows);
    std::free(rows);
    if (rc != 0) {
        destroyReader();
        return -1;
    }
    *data = pixels;
    *size = size_t(total);
    return 0;
}

void registerPNGDecoder(System* system) { system->registerImageDecoder(String("\x89PNG"), makePNGDecoder); }
