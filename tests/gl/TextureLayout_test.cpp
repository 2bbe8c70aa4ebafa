/*
 * Checks TextureLayout's header readers for legacy PVR, PVR3, ATITC, PKM and DDS, and its layout
 * of decoded mip chains. Each helper builds a header in a byte buffer, sets only the fields the
 * reader looks at, leaves every other byte zero, and appends dataBytes of image data. readLayout
 * dispatches by Kind, and describe flattens a layout into one string so that a whole layout is
 * compared in one expectation. Ready layouts are compared in full, while Refused and Failed ones
 * are compared by result only. The refusal messages are checked separately through captured
 * stderr.
 */
#include "gl/TextureLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Writes v little-endian, low byte first, so 0x03525650 lands as bytes 50 56 52 03. The caller
// keeps at + 4 within b, because operator[] does not check.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Legacy PVR: header of 52 bytes, then dataBytes of image data.
Bytes pvrLegacy(uint32_t w, uint32_t h, uint32_t mipCount, uint8_t format, uint32_t dataLength, uint32_t alphaMask,
                size_t dataBytes) {
    Bytes b(52 + dataBytes);
    // Fields by offset: height at 4, width at 8, mip count at 12, a one-byte pixel format at 16,
    // data length at 20 and alpha mask at 40. The legacy count excludes level 0, so 3 on an 8x8
    // image gives 8x8, 4x4, 2x2 and 1x1. Each of these levels takes 32 bytes in the expected
    // layouts, even the small ones.
    put32(b, 4, h);
    put32(b, 8, w);
    put32(b, 12, mipCount);
    b[16] = format;
    // The data length bounds the chain apart from the file size. In the "chain ends with the data
    // length" case, 64 of the 128 bytes leave two 32-byte levels, and the layout is not marked
    // truncated.
    put32(b, 20, dataLength);
    // With flags 0, mask 1 reads as alpha and mask 0 as opaque. In the first two cases the flags
    // decide alpha against the mask.
    put32(b, 40, alphaMask);
    return b;
}

// PVR3 fields: version word at 0, pixel format at 8, height at 24, width at 28, level count at 44
// and metadata length at 48. Image data starts at 52 plus the metadata, so metadata 8 puts level 0
// at 60. Unlike the legacy count, this one includes level 0: 4 gives 8x8 down to 1x1, and 1 gives
// a single level.
Bytes pvr3(int32_t format, uint32_t w, uint32_t h, uint32_t mipCount, uint32_t metadata, size_t dataBytes) {
    Bytes b(52 + dataBytes);
    put32(b, 0, 0x03525650);
    // A negative format is stored as its 32-bit pattern, so -1 becomes 0xffffffff, and that case
    // expects Failed.
    put32(b, 8, uint32_t(format));
    put32(b, 24, h);
    put32(b, 28, w);
    put32(b, 44, mipCount);
    // Taken in 32 bits, 52 + 0xfffffff0 would be 36, which lies inside the file. The "metadata
    // past the end" case still expects Failed.
    put32(b, 48, metadata);
    return b;
}

// ATITC header is 16 bytes: byte 5 'A' gives alpha, while 'x' gives opaque; width is at 8 and
// height at 12. An alpha block of 4x4 takes 16 bytes and an opaque one takes 8. Levels below 4x4
// still take a whole block, so the alpha 4x4 chain is 16 bytes each at 16, 32 and 48.
Bytes atitc(bool alpha, uint32_t w, uint32_t h, size_t dataBytes) {
    Bytes b(16 + dataBytes);
    b[5] = alpha ? 'A' : 'x';
    put32(b, 8, w);
    put32(b, 12, h);
    return b;
}

// PKM stores its sides as big-endian 16-bit values at 8 and 10. An 8x8 level is four 8-byte
// blocks, or 32 bytes. So 56 data bytes hold 32+8+8+8, a chain down to 1x1, while exactly 32 bytes
// give one level with no mipmaps.
Bytes pkm(uint16_t w, uint16_t h, size_t dataBytes) {
    Bytes b(16 + dataBytes);
    b[8] = uint8_t(w >> 8);
    b[9] = uint8_t(w);
    b[10] = uint8_t(h >> 8);
    b[11] = uint8_t(h);
    return b;
}

// DDS fields: header size at 4 (124 unless given), height at 12, width at 16, mip count at 28 and
// fourcc at 84, with data from 128. Counts 0 and 1 both give one level. DXT1 8x8 is 2x2 blocks of
// 8 bytes, or 32. DXT3 uses 16-byte blocks, so 8x4 is two blocks (32 bytes) and each smaller level
// is one 16-byte block.
Bytes dds(const char* fourcc, uint32_t w, uint32_t h, uint32_t mipCount, size_t dataBytes, uint32_t headerSize = 124) {
    Bytes b(128 + dataBytes);
    put32(b, 4, headerSize);
    // With 0xffffffff sides, rounding up to blocks, (side + 3) / 4, is 0x40000000 in 64-bit
    // arithmetic but 0 in 32-bit. That case expects Failed.
    put32(b, 12, h);
    put32(b, 16, w);
    put32(b, 28, mipCount);
    for (int i = 0; i < 4; ++i) b[84 + i] = uint8_t(fourcc[i]);
    return b;
}

enum Kind { PvrLegacy, Pvr3, Atitc, Pkm, Dds };

// Passes the whole buffer to the reader chosen by kind. The final return is reached only by a
// value outside Kind.
TextureLayout::Result readLayout(TextureLayout& layout, Kind kind, const Bytes& b, uint32_t flags) {
    switch (kind) {
        case PvrLegacy:
            return layout.readPvrLegacy(b.data(), b.size(), flags);
        case Pvr3:
            return layout.readPvr3(b.data(), b.size(), flags);
        case Atitc:
            return layout.readAtitc(b.data(), b.size(), flags);
        case Pkm:
            return layout.readPkm(b.data(), b.size(), flags);
        case Dds:
            return layout.readDds(b.data(), b.size(), flags);
    }
    return TextureLayout::Failed;
}

// Builds "format F alpha|opaque mipmapped|single [truncated]:" and then one level@offset=WxH/size
// entry per level. For example, "0@52=16x16/128" is level 0, starting 52 bytes into the file and
// 128 bytes long.
std::string describe(const TextureLayout& l) {
    std::string s = "format " + std::to_string(l.format) + (l.hasAlpha ? " alpha" : " opaque") +
                    (l.mipmapped ? " mipmapped" : " single") + (l.truncated ? " truncated" : "") + ":";
    for (const TextureLevel& v : l.levels)
        s += " " + std::to_string(v.level) + "@" + std::to_string(v.offset) + "=" + std::to_string(v.width) + "x" +
             std::to_string(v.height) + "/" + std::to_string(v.size);
    return s;
}

struct LayoutCase {
    const char* what;
    Kind kind;
    Bytes file;
    uint32_t flags;
    TextureLayout::Result result;
    // Compared only when result is Ready, so failing cases leave it empty.
    std::string layout;  // describe() of a Ready layout
};

TEST(TextureLayout, ReadsHeadersIntoLevels) {
    // Refused marks a header this reader does not take: a wrong version, another fourcc, or under
    // DDS's 128 bytes. Failed marks a header that was taken but is unusable: an unknown pixel
    // format, a zero side, no data, or sizes past the end. When the file end cuts a chain short,
    // only level 0 is kept and the layout is marked truncated. In the DDS case, levels 0 and 1
    // (32768 + 8192) fit, but 64x64's 2048 bytes do not fit in the remaining 100, yet level 1 is
    // dropped too.
    const LayoutCase cases[] = {
        {"pvr 4bpp forced alpha", PvrLegacy, pvrLegacy(16, 16, 0, 25, 128, 0, 128), 0x40, TextureLayout::Ready,
         "format 35842 alpha single: 0@52=16x16/128"},
        {"pvr 4bpp forced opaque", PvrLegacy, pvrLegacy(16, 16, 0, 25, 128, 0xff, 128), 0x20, TextureLayout::Ready,
         "format 35840 opaque single: 0@52=16x16/128"},
        {"pvr 2bpp alpha from mask", PvrLegacy, pvrLegacy(16, 16, 0, 24, 64, 1, 64), 0, TextureLayout::Ready,
         "format 35843 alpha single: 0@52=16x16/64"},
        {"pvr 4bpp chain to 1x1, 32 bytes each", PvrLegacy, pvrLegacy(8, 8, 3, 25, 128, 0, 128), 0,
         TextureLayout::Ready, "format 35840 opaque mipmapped: 0@52=8x8/32 1@84=4x4/32 2@116=2x2/32 3@148=1x1/32"},
        {"pvr chain ends with the data length", PvrLegacy, pvrLegacy(8, 8, 3, 25, 64, 0, 128), 0, TextureLayout::Ready,
         "format 35840 opaque mipmapped: 0@52=8x8/32 1@84=4x4/32"},
        {"pvr mip mode 1", PvrLegacy, pvrLegacy(8, 8, 3, 25, 128, 0, 128), 1, TextureLayout::Ready,
         "format 35840 opaque single: 0@52=8x8/32"},
        {"pvr3 2bpp rgba", Pvr3, pvr3(1, 16, 16, 1, 0, 64), 0, TextureLayout::Ready,
         "format 35843 alpha single: 0@52=16x16/64"},
        {"pvr3 4bpp chain after metadata", Pvr3, pvr3(2, 8, 8, 4, 8, 136), 0, TextureLayout::Ready,
         "format 35840 opaque mipmapped: 0@60=8x8/32 1@92=4x4/32 2@124=2x2/32 3@156=1x1/32"},
        {"atitc 4x4 alpha chain", Atitc, atitc(true, 4, 4, 48), 0, TextureLayout::Ready,
         "format 35987 alpha mipmapped: 0@16=4x4/16 1@32=2x2/16 2@48=1x1/16"},
        {"atitc 1x1 opaque", Atitc, atitc(false, 1, 1, 8), 1, TextureLayout::Ready,
         "format 35986 opaque single: 0@16=1x1/8"},
        {"pkm exactly one level", Pkm, pkm(8, 8, 32), 0, TextureLayout::Ready,
         "format 36196 opaque single: 0@16=8x8/32"},
        {"pkm chain", Pkm, pkm(8, 8, 56), 0, TextureLayout::Ready,
         "format 36196 opaque mipmapped: 0@16=8x8/32 1@48=4x4/8 2@56=2x2/8 3@64=1x1/8"},
        {"dds dxt1 count 0", Dds, dds("DXT1", 8, 8, 0, 32), 0, TextureLayout::Ready,
         "format 33777 opaque single: 0@128=8x8/32"},
        {"dds dxt3 chain", Dds, dds("DXT3", 8, 4, 4, 80), 0, TextureLayout::Ready,
         "format 33778 opaque mipmapped: 0@128=8x4/32 1@160=4x2/16 2@176=2x1/16 3@192=1x1/16"},
        {"dds count 1 is one level, not a chain", Dds, dds("DXT1", 8, 8, 1, 32), 0, TextureLayout::Ready,
         "format 33777 opaque single: 0@128=8x8/32"},
        // Refusals and failures the header describes.
        {"pvr unknown pixel format", PvrLegacy, pvrLegacy(8, 8, 0, 26, 32, 0, 32), 0, TextureLayout::Failed, ""},
        {"pvr3 wrong version", Pvr3,
         [] {
             // b[3] is the high byte of the little-endian version word 0x03525650. Setting it to 4
             // gives 0x04525650, which readPvr3 refuses.
             Bytes b = pvr3(0, 8, 8, 0, 0, 32);
             b[3] = 4;
             return b;
         }(),
         0, TextureLayout::Refused, ""},
        {"pvr3 negative pixel format", Pvr3, pvr3(-1, 8, 8, 0, 0, 32), 0, TextureLayout::Failed, ""},
        {"dds other fourcc", Dds, dds("ATI2", 8, 8, 0, 32), 0, TextureLayout::Refused, ""},
        {"below the minimum size", Dds, Bytes(127), 0, TextureLayout::Refused, ""},
        // Zero sizes fail rather than succeed with nothing uploaded.
        {"pvr zero width", PvrLegacy, pvrLegacy(0, 8, 0, 25, 32, 0, 32), 0, TextureLayout::Failed, ""},
        {"pvr zero data length", PvrLegacy, pvrLegacy(8, 8, 0, 25, 0, 0, 32), 0, TextureLayout::Failed, ""},
        {"pvr3 zero height", Pvr3, pvr3(2, 8, 0, 0, 0, 32), 0, TextureLayout::Failed, ""},
        {"pvr3 no image data", Pvr3, pvr3(2, 8, 8, 0, 0, 0), 0, TextureLayout::Failed, ""},
        {"atitc zero width", Atitc, atitc(true, 0, 4, 16), 0, TextureLayout::Failed, ""},
        {"pkm zero height", Pkm, pkm(8, 0, 32), 0, TextureLayout::Failed, ""},
        {"pkm no image data", Pkm, pkm(8, 8, 0), 0, TextureLayout::Failed, ""},
        {"dds zero width", Dds, dds("DXT1", 0, 8, 0, 32), 0, TextureLayout::Failed, ""},
        // Header sizes beyond the file.
        {"pvr level 0 past the end", PvrLegacy, pvrLegacy(16, 16, 0, 25, 128, 0, 127), 0, TextureLayout::Failed, ""},
        {"pvr3 metadata past the end", Pvr3, pvr3(2, 8, 8, 0, 0xfffffff0u, 32), 0, TextureLayout::Failed, ""},
        {"atitc level 0 past the end", Atitc, atitc(true, 1024, 1024, 64), 1, TextureLayout::Failed, ""},
        {"pkm level 0 past the end", Pkm, pkm(64, 64, 32), 0, TextureLayout::Failed, ""},
        {"dds huge sides", Dds, dds("DXT1", 0xffffffffu, 0xffffffffu, 0, 32), 0, TextureLayout::Failed, ""},
        {"dds chain cut short keeps level 0", Dds, dds("DXT1", 256, 256, 9, 32768 + 8192 + 100), 0,
         TextureLayout::Ready, "format 33777 opaque single truncated: 0@128=256x256/32768"},
        {"pvr chain cut short by the file", PvrLegacy, pvrLegacy(8, 8, 3, 25, 128, 0, 70), 0, TextureLayout::Ready,
         "format 35840 opaque single truncated: 0@52=8x8/32"},
    };
    for (const LayoutCase& c : cases) {
        // A fresh layout for each case, so no levels carry over from an earlier case.
        TextureLayout layout;
        EXPECT_EQ(readLayout(layout, c.kind, c.file, c.flags), c.result) << c.what;
        if (c.result == TextureLayout::Ready) {
            EXPECT_EQ(describe(layout), c.layout) << c.what;
        }
    }
}

// The DXT1 sizes for sides 256 down to 1 are 32768, 8192, 2048, 512, 128, 32, 8, 8 and 8, a total
// of 43704. Below 4x4 each level still takes one 8-byte block. The last level therefore starts at
// 128 + 43696 and ends exactly at the file's end.
TEST(TextureLayout, DdsChainOfNineLevelsEndsAtOneByOne) {
    size_t bytes = 0;
    for (int side = 256; side >= 1; side /= 2) bytes += size_t(((side + 3) / 4) * ((side + 3) / 4) * 8);
    TextureLayout layout;
    Bytes file = dds("DXT1", 256, 256, 9, bytes);
    ASSERT_EQ(layout.readDds(file.data(), file.size(), 0), TextureLayout::Ready);
    ASSERT_EQ(layout.levels.size(), 9u);
    EXPECT_EQ(layout.levels.last().width, 1);
    EXPECT_EQ(layout.levels.last().size, 8u);
    EXPECT_EQ(layout.levels.last().offset + 8, file.size());
    EXPECT_TRUE(layout.mipmapped);
}

// Each read runs inside its own stderr capture, and its result is ignored. The expected line only
// has to appear somewhere in the capture. The ATI2 fourcc prints as its little-endian word: bytes
// 41 54 49 32 give 0x32495441.
TEST(TextureLayout, RefusalsLogTheirLine) {
    struct Message {
        Kind kind;
        Bytes file;
        const char* line;
    } messages[] = {
        {Pvr3, pvr3(7, 8, 8, 0, 0, 32), "Unknown PVR format 7!"},
        {Dds, dds("DXT1", 8, 8, 0, 32, 100), "Incorrect header size for DDS file (100 should be 124)"},
        {Dds, dds("DXT5", 8, 8, 0, 32), "DXT5 Not supported "},
        {Dds, dds("ATI2", 8, 8, 0, 32), "Unsupported fourcc <0x32495441>"},
    };
    for (const Message& m : messages) {
        kvtest::StderrCapture capture;
        TextureLayout layout;
        readLayout(layout, m.kind, m.file, 0);
        EXPECT_NE(capture.text().find(m.line), std::string::npos) << m.line;
    }
}

// layoutDecodedChain lays out raw pixels from offset 0, with format 0. At 32 bits, 4x4 needs 64 +
// 16 + 4 = 84 bytes. At 24 bits, 4x2 gives 24 and then 6 bytes, and the expected chain ends at 2x1
// even though 100 bytes would hold a 3-byte 1x1. With 70 bytes the 16-byte level 1 would end at
// 80, so only level 0 is kept, marked truncated.
TEST(TextureLayout, DecodedChainIsBoundedByTheData) {
    struct ChainCase {
        int w, h, bpp;
        uint64_t dataSize;
        bool mipmaps;
        bool ok;
        std::string layout;
    } cases[] = {
        {4, 4, 32, 84, true, true, "format 0 opaque mipmapped: 0@0=4x4/64 1@64=2x2/16 2@80=1x1/4"},
        {4, 2, 24, 100, true, true, "format 0 opaque mipmapped: 0@0=4x2/24 1@24=2x1/6"},
        {4, 4, 32, 70, true, true, "format 0 opaque single truncated: 0@0=4x4/64"},
        {4, 4, 32, 64, false, true, "format 0 opaque single: 0@0=4x4/64"},
        {4, 4, 32, 63, false, false, ""},
        {65536, 65536, 32, 1 << 20, false, false, ""},
        {0, 4, 32, 64, false, false, ""},
    };
    for (const ChainCase& c : cases) {
        TextureLayout layout;
        // Without mipmaps, exactly 64 bytes is one untruncated level, and 63 fails. 65536x65536 at
        // 4 bytes is 2^34 bytes against 2^20 of data, and a zero width fails too.
        EXPECT_EQ(layout.layoutDecodedChain(c.w, c.h, c.bpp, c.dataSize, c.mipmaps), c.ok) << c.w << "x" << c.h;
        if (c.ok) {
            EXPECT_EQ(describe(layout), c.layout) << c.w << "x" << c.h;
        }
    }
}

}  // namespace
