#pragma once
// The layout of a texture file's image data: which GL format, which levels
// at which byte ranges, with which sizes. The compressed texture readers
// (legacy PVR, PVR 3, ATITC, PKM, DDS) work out a layout from the header
// first and upload only what it lists, so that no header field is trusted
// beyond the bytes the file really holds; the decoded-image path lays out
// its mip chain the same way.
#include <cstdint>

#include "Vector"

struct TextureLevel {
    int level = 0;
    int width = 0;
    int height = 0;
    uint64_t offset = 0;  // from the start of the file (or of the decoded data)
    uint32_t size = 0;    // bytes of this level
};

class TextureLayout {
public:
    // What a reader's header check came to.
    enum Result {
        // Layout made; upload the levels.
        Ready = 0,
        // Refused while checking the header: a wrong version word, header
        // size or four-character code. No upload section was entered.
        Refused = 1,
        // The header was read but describes nothing uploadable (unknown
        // pixel format, zero sizes, image data past the end of the file).
        Failed = 2,
    };

    uint32_t format = 0;  // GL internal format
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    // The filters are chosen for a mip chain: more than one level is listed.
    bool mipmapped = false;
    // A level the header asked for ran past the end of the file; only
    // level 0 is kept and the texture is filtered as a single level.
    bool truncated = false;
    Vector<TextureLevel, 16> levels;

    // Smallest file each reader accepts; shorter files are refused before
    // anything else is read.
    static constexpr uint64_t PvrHeaderSize = 52;
    static constexpr uint64_t AtitcHeaderSize = 16;
    static constexpr uint64_t PkmHeaderSize = 16;
    static constexpr uint64_t DdsHeaderSize = 128;

    // The header checks of the five compressed file kinds. flags are the
    // caller's TextureFlags (mip mode in bits 0-3; the legacy PVR reader
    // also reads 0x40 force alpha and 0x20 force opaque). The file must be
    // at least the kind's header size.
    Result readPvrLegacy(const uint8_t* data, uint64_t size, uint32_t flags);
    Result readPvr3(const uint8_t* data, uint64_t size, uint32_t flags);
    Result readAtitc(const uint8_t* data, uint64_t size, uint32_t flags);
    Result readPkm(const uint8_t* data, uint64_t size, uint32_t flags);
    Result readDds(const uint8_t* data, uint64_t size, uint32_t flags);

    // The mip chain of a decoded image: level 0 of width x height, then
    // each smaller level (sides halved) down to a width of 1, every level
    // width * height * bitsPerPixel / 8 bytes, computed in 64 bits. The
    // chain ends where the decoded data ends; false when not even level 0
    // fits or the sizes are not positive.
    bool layoutDecodedChain(int imageWidth, int imageHeight, int bitsPerPixel, uint64_t dataSize, bool withMipmaps);

private:
    void reset();
    // Appends a level when size bytes at offset lie within limit; false
    // (and marks the chain truncated) when they do not.
    bool addLevel(int level, uint64_t w, uint64_t h, uint64_t offset, uint64_t levelSize, uint64_t limit);
    // Settles mipmapped and truncated once the levels are listed; Failed
    // when not even level 0 fits.
    Result finish(bool wantMipmaps);
    // How a chain ends: at 1x1 with each side kept at 1 or more, or as soon
    // as either side would halve to 0.
    enum ChainEnd { EndAtOneByOne, EndAtAnySideOne };
    // Lays the levels of a block-compressed chain out one after the other
    // from start, sizes from levelSize(w, h); the first level only when
    // mipmaps are not wanted, and no level once dataLength bytes are placed.
    template <class LevelSize>
    void addChain(uint64_t w, uint64_t h, uint64_t start, uint64_t size, uint64_t dataLength, bool mipmaps,
                  ChainEnd end, LevelSize levelSize);
};
