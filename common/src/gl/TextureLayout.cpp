/*
 * Works out, from a compressed texture file's header or from a decoded image's size, the GL format
 * and the byte range of every level to upload, listing no level that runs past the data. Each
 * reader starts with reset, checks the header (Refused when the file is short or its magic is
 * wrong, Failed when it describes nothing uploadable), then appends levels through addChain or its
 * own loop, both of which go through addLevel. finish then cuts a truncated chain back to level 0
 * and settles mipmapped. On Refused or Failed, fields set before the early return, such as format
 * or hasAlpha, keep those values.
 */
#include "gl/TextureLayout.h"

#include "core/Log.h"
#include "gl/TextureFlags.h"

namespace {

// GL internal formats of the compressed kinds.
const uint32_t PvrtcRgb4 = 0x8C00;   // GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG
const uint32_t PvrtcRgb2 = 0x8C01;   // GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG
const uint32_t PvrtcRgba4 = 0x8C02;  // GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG
const uint32_t PvrtcRgba2 = 0x8C03;  // GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG
const uint32_t AtcRgb = 0x8C92;      // GL_ATC_RGB_AMD
const uint32_t AtcRgba = 0x8C93;     // GL_ATC_RGBA_EXPLICIT_ALPHA_AMD
const uint32_t Etc1Rgb = 0x8D64;     // GL_ETC1_RGB8_OES
const uint32_t Dxt1Rgba = 0x83F1;    // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
const uint32_t Dxt3Rgba = 0x83F2;    // GL_COMPRESSED_RGBA_S3TC_DXT3_EXT

const uint32_t Pvr3Version = 0x03525650;  // "PVR" 3
const uint32_t FourccDxt1 = 0x31545844;   // "DXT1"
const uint32_t FourccDxt3 = 0x33545844;   // "DXT3"
const uint32_t FourccDxt5 = 0x35545844;   // "DXT5"

// Largest side a level may have: GL takes sizes as signed ints.
const uint64_t MaxSide = 0x7fffffff;

// Assembles the word byte by byte, so the result does not depend on host byte order or alignment.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Reads a big-endian 16-bit value; the PKM reader takes its sides this way.
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

// Keeps a computed block count or size from falling under the smallest whole block.
uint64_t atLeast(uint64_t v, uint64_t least) { return v < least ? least : v; }

// True only when the mip field is exactly 1; every other field value, 0 included, lets a reader
// build a chain.
bool oneLevelWanted(uint32_t flags) { return (flags & kTextureMipMask) == kTextureMipOneLevel; }

}  // namespace

void TextureLayout::reset() {
    format = 0;
    width = 0;
    height = 0;
    hasAlpha = false;
    mipmapped = false;
    truncated = false;
    levels.clear();
}

bool TextureLayout::addLevel(int level, uint64_t w, uint64_t h, uint64_t offset, uint64_t levelSize, uint64_t limit) {
    // Written as levelSize > limit - offset so that the check itself cannot overflow. Example:
    // offset 52, levelSize 60, limit 100 fails because 60 > 48. The last test keeps the size
    // within uint32_t and GL's signed sizes.
    if (offset > limit || levelSize > limit - offset || levelSize > 0x7fffffff) {
        truncated = true;
        return false;
    }
    TextureLevel l;
    l.level = level;
    l.width = int(w);
    l.height = int(h);
    l.offset = offset;
    l.size = uint32_t(levelSize);
    levels.push_back(l);
    return true;
}

TextureLayout::Result TextureLayout::finish(bool wantMipmaps) {
    if (levels.empty()) return Failed;
    // A chain cut short by the end of the file is not a complete mip chain:
    // keep the base level only, so that the texture still samples.
    if (truncated) levels.resize(1);
    // A wanted chain that placed only level 0, for instance after truncation, is filtered as a
    // single level.
    mipmapped = wantMipmaps && levels.size() > 1;
    return Ready;
}

template <class LevelSize>
void TextureLayout::addChain(uint64_t w, uint64_t h, uint64_t start, uint64_t size, uint64_t dataLength, bool mipmaps,
                             ChainEnd end, LevelSize levelSize) {
    uint64_t uploaded = 0;
    for (int level = 0;; ++level) {
        uint64_t bytes = levelSize(w, h);
        if (!addLevel(level, w, h, start + uploaded, bytes, size)) break;
        uploaded += bytes;
        // Stops once the header's declared data length is placed, even when the file holds more
        // bytes.
        if (!mipmaps || uploaded >= dataLength) break;
        // Example 8x2: one-by-one gives 4x1, 2x1, 1x1; the other mode stops after 4x1 because 2x0
        // has a zero side.
        if (end == EndAtOneByOne) {
            if (w == 1 && h == 1) break;
            w = atLeast(w / 2, 1);
            h = atLeast(h / 2, 1);
        } else {
            w /= 2;
            h /= 2;
            if (w == 0 || h == 0) break;
        }
    }
}

TextureLayout::Result TextureLayout::readPvrLegacy(const uint8_t* data, uint64_t size, uint32_t flags) {
    reset();
    if (size < PvrHeaderSize) return Refused;
    uint64_t h = le32(data + 4);
    uint64_t w = le32(data + 8);
    uint32_t mipCount = le32(data + 12);
    uint32_t pixelFormat = data[16];
    uint64_t dataLength = le32(data + 20);
    uint32_t alphaMask = le32(data + 40);

    // The RGBA flag wins over the RGB flag; with neither, the header's alpha mask decides.
    if (flags & kTextureFormatRGBA)
        hasAlpha = true;
    else if (flags & kTextureFormatRGB)
        hasAlpha = false;
    else
        hasAlpha = alphaMask != 0;
    // Only these two pixel-format codes are read; 25 uses blocks 4 pixels wide and 24 blocks 8
    // wide.
    if (pixelFormat != 24 && pixelFormat != 25) return Failed;
    format = pixelFormat == 25 ? (hasAlpha ? PvrtcRgba4 : PvrtcRgb4) : (hasAlpha ? PvrtcRgba2 : PvrtcRgb2);
    if (w == 0 || h == 0 || dataLength == 0 || w > MaxSide || h > MaxSide) return Failed;
    width = int(w);
    height = int(h);

    // A mip count of 0 in the header is read as one level.
    bool oneLevel = oneLevelWanted(flags) || mipCount == 0;
    uint64_t blockWidth = pixelFormat == 25 ? 4 : 8;
    addChain(w, h, PvrHeaderSize, size, dataLength, !oneLevel, EndAtOneByOne,
             [blockWidth](uint64_t lw, uint64_t lh) { return atLeast(lw / blockWidth, 2) * atLeast(lh / 4, 2) * 8; });
    return finish(!oneLevel);
}

TextureLayout::Result TextureLayout::readPvr3(const uint8_t* data, uint64_t size, uint32_t flags) {
    reset();
    if (size < PvrHeaderSize) return Refused;
    if (le32(data) != Pvr3Version) return Refused;
    int32_t pixelFormat = int32_t(le32(data + 8));
    // The range check also rejects header words that turn negative in the signed cast, before they
    // can index formats.
    if (pixelFormat < 0 || pixelFormat > 3) {
        logError("Unknown PVR format %d!", pixelFormat);
        return Failed;
    }
    static const uint32_t formats[4] = {PvrtcRgb2, PvrtcRgba2, PvrtcRgb4, PvrtcRgba4};
    format = formats[pixelFormat];
    hasAlpha = pixelFormat == 1 || pixelFormat == 3;
    uint64_t h = le32(data + 24);
    uint64_t w = le32(data + 28);
    uint32_t mipCount = le32(data + 44);
    // Header size plus the metadata length from the header, summed in 64 bits so that a large
    // length cannot wrap.
    uint64_t dataStart = PvrHeaderSize + uint64_t(le32(data + 48));
    // The metadata block must end within the file, and image data follow it.
    if (dataStart >= size || w == 0 || h == 0 || w > MaxSide || h > MaxSide) return Failed;
    uint64_t dataLength = size - dataStart;
    width = int(w);
    height = int(h);

    bool wantMipmaps = mipCount >= 2 && !oneLevelWanted(flags);
    // Formats 0 and 1 are the 2 bits-per-pixel kinds in formats, whose blocks are 8 pixels wide;
    // the others are 4 wide.
    unsigned shift = pixelFormat < 2 ? 3 : 2;
    addChain(w, h, dataStart, size, dataLength, wantMipmaps, EndAtOneByOne,
             [shift](uint64_t lw, uint64_t lh) { return atLeast(lw >> shift, 2) * atLeast(lh >> 2, 2) * 8; });
    return finish(wantMipmaps);
}

TextureLayout::Result TextureLayout::readAtitc(const uint8_t* data, uint64_t size, uint32_t flags) {
    reset();
    if (size < AtitcHeaderSize) return Refused;
    // Alpha comes from a header byte; the format flags are not read here.
    hasAlpha = data[5] == 'A';
    format = hasAlpha ? AtcRgba : AtcRgb;
    uint64_t w = le32(data + 8);
    uint64_t h = le32(data + 12);
    if (w == 0 || h == 0 || w > MaxSide || h > MaxSide) return Failed;
    width = int(w);
    height = int(h);

    bool wantMipmaps = !oneLevelWanted(flags);
    uint64_t dataLength = size - AtitcHeaderSize;
    bool alpha = hasAlpha;
    // 8 bits per pixel with explicit alpha, 4 without; whole blocks at least.
    addChain(w, h, AtitcHeaderSize, size, dataLength, wantMipmaps, EndAtAnySideOne,
             [alpha](uint64_t lw, uint64_t lh) { return alpha ? atLeast(lw * lh, 16) : atLeast(lw * lh / 2, 8); });
    return finish(wantMipmaps);
}

TextureLayout::Result TextureLayout::readPkm(const uint8_t* data, uint64_t size, uint32_t flags) {
    reset();
    if (size < PkmHeaderSize) return Refused;
    format = Etc1Rgb;
    uint64_t w = be16(data + 8);
    uint64_t h = be16(data + 10);
    uint64_t dataLength = size - PkmHeaderSize;
    if (w == 0 || h == 0 || dataLength == 0) return Failed;
    width = int(w);
    height = int(h);

    // Sides rounded up to 4-pixel blocks of 8 bytes: 10x6 gives 3*2*8 = 48. Data of exactly this
    // length means one level.
    uint64_t baseSize = ((w + 3) / 4) * ((h + 3) / 4) * 8;
    bool wantMipmaps = !oneLevelWanted(flags) && dataLength != baseSize;
    addChain(w, h, PkmHeaderSize, size, dataLength, wantMipmaps, EndAtAnySideOne,
             [](uint64_t lw, uint64_t lh) { return ((lw + 3) / 4) * ((lh + 3) / 4) * 8; });
    return finish(wantMipmaps);
}

TextureLayout::Result TextureLayout::readDds(const uint8_t* data, uint64_t size, uint32_t flags) {
    reset();
    if (size < DdsHeaderSize) return Refused;
    uint32_t headerSize = le32(data + 4);
    // Header sizes other than 124 are refused.
    if (headerSize != 124) {
        logError("Incorrect header size for DDS file (%i should be 124)", int(headerSize));
        return Refused;
    }
    uint32_t fourcc = le32(data + 84);
    if (fourcc == FourccDxt5) {
        logError("DXT5 Not supported ");
        return Refused;
    }
    if (fourcc != FourccDxt1 && fourcc != FourccDxt3) {
        logError("Unsupported fourcc <0x%X>", fourcc);
        return Refused;
    }
    format = fourcc == FourccDxt1 ? Dxt1Rgba : Dxt3Rgba;
    uint64_t blockBytes = fourcc == FourccDxt1 ? 8 : 16;
    hasAlpha = false;
    uint64_t h = le32(data + 12);
    uint64_t w = le32(data + 16);
    uint32_t mipCount = le32(data + 28);
    if (w == 0 || h == 0 || w > MaxSide || h > MaxSide) return Failed;
    width = int(w);
    height = int(h);

    bool wantMipmaps = !oneLevelWanted(flags) && mipCount != 0;
    // The header's mip count bounds the loop; addLevel and the 1x1 stop can end it sooner.
    uint64_t levelCount = wantMipmaps ? mipCount : 1;
    uint64_t offset = DdsHeaderSize;
    for (uint64_t level = 0; level < levelCount; ++level) {
        // Clamping keeps a side at 1 while the other still halves. Example DXT1 8x2: 2*1*8 = 16
        // bytes, then 4x1, 2x1 and 1x1 at 8 each.
        w = atLeast(w, 1);
        h = atLeast(h, 1);
        uint64_t levelSize = ((h + 3) / 4) * ((w + 3) / 4) * blockBytes;
        if (!addLevel(int(level), w, h, offset, levelSize, size)) break;
        offset += levelSize;
        if (w == 1 && h == 1) break;
        w /= 2;
        h /= 2;
    }
    return finish(wantMipmaps);
}

bool TextureLayout::layoutDecodedChain(int imageWidth, int imageHeight, int bitsPerPixel, uint64_t dataSize,
                                       bool withMipmaps) {
    reset();
    if (imageWidth <= 0 || imageHeight <= 0 || bitsPerPixel <= 0) return false;
    width = imageWidth;
    height = imageHeight;
    uint64_t w = uint64_t(imageWidth);
    uint64_t h = uint64_t(imageHeight);
    uint64_t offset = 0;
    for (int level = 0;; ++level) {
        // Example 256x128 at 32 bits per pixel: 131072 bytes; the next level, 128x64, has 32768.
        uint64_t levelSize = w * h * uint64_t(bitsPerPixel) / 8;
        // A level under one byte, such as 1x1 at 4 bits per pixel, comes to 0 and ends the chain.
        if (levelSize == 0 || !addLevel(level, w, h, offset, levelSize, dataSize)) break;
        // The chain ends at width 1; for a wide image the height reaches 0 first, which the check
        // below catches.
        if (!withMipmaps || w < 2) break;
        offset += levelSize;
        w /= 2;
        h /= 2;
        if (h == 0) break;
    }
    // finish also cuts the chain to level 0 when a level ran past dataSize.
    return finish(withMipmaps) == Ready;
}
