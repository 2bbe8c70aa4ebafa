#pragma once
// The options of a texture load: an unsigned 32-bit set of single bits and
// small fields (each field with its shift and mask).
#include <cstdint>

typedef uint32_t TextureFlags;

// Mip mode (field): 1 uploads one level only.
constexpr TextureFlags kTextureMipMask = 0xF;
constexpr TextureFlags kTextureMipOneLevel = 0x1;

// Format of decoded images (field): follow the image, RGB, RGBA or alpha
// only; any other value gives RGB.
constexpr TextureFlags kTextureFormatMask = 0xF0;
constexpr TextureFlags kTextureFormatAsImage = 0x10;
constexpr TextureFlags kTextureFormatRGB = 0x20;
constexpr TextureFlags kTextureFormatRGBA = 0x40;
constexpr TextureFlags kTextureFormatAlpha = 0x80;

// Compressed files that may be used in place of a decoded image.
constexpr TextureFlags kTextureAllowPvrtc = 0x100;  // ".pvr", ".pvrtv"
constexpr TextureFlags kTextureAllowAtitc = 0x200;  // ".atitc"
constexpr TextureFlags kTextureAllowEtc1 = 0x400;   // ".pkm"
constexpr TextureFlags kTextureAllowDxt = 0x800;    // ".dds"

// Filtering.
constexpr TextureFlags kTextureNearest = 0x1000;         // nearest filtering
constexpr TextureFlags kTextureNoMipBlend = 0x2000;      // linear, no blending between levels
constexpr TextureFlags kTextureMagnifyNearest = 0x4000;  // magnification nearest

// Anisotropy 1 to 15 (field; 0 leaves it off).
constexpr int kTextureAnisotropyShift = 16;
constexpr TextureFlags kTextureAnisotropyMask = 0xFu << kTextureAnisotropyShift;

// Wrapping (field): 1 clamp to edge, 3 mirrored repeat, else repeat.
constexpr int kTextureWrapShift = 20;
constexpr TextureFlags kTextureWrapMask = 0x3u << kTextureWrapShift;
constexpr TextureFlags kTextureWrapClamp = 1;
constexpr TextureFlags kTextureWrapMirrored = 3;

// The name is the base name of a cube map.
constexpr TextureFlags kTextureCubeMap = 0x4000000;

// The value of a field of the set.
constexpr TextureFlags textureField(TextureFlags flags, TextureFlags mask, int shift) {
    return (flags & mask) >> shift;
}
