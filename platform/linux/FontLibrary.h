#pragma once
// FontLibrary: the faces the host draws text with. Font files come from the
// System's resources; their bytes stay with the library (FreeType reads the
// face from memory). A face is found by its PostScript name, its family name
// or the base name of its file ("SourceSansPro-Regular"). Sized instances
// (a FreeType face and a HarfBuzz font at one pixel size) and the glyph
// images drawn from them are cached, so that text drawn again costs only
// its shaping and compositing.
#include <cstdint>
#include <memory>

#include "HashMap"
#include "RefPtr"
#include "String"
#include "Vector"
#include "system/Resource.h"

class System;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_StrokerRec_* FT_Stroker;
typedef struct hb_font_t hb_font_t;

// One glyph drawn as 8-bit coverage, placed from the pen position.
struct GlyphImage {
    int left = 0;  // pixels right of the pen
    int top = 0;   // pixels above the baseline
    int width = 0;
    int rows = 0;
    Vector<uint8_t, 1> coverage;
};

// A face at one pixel size.
class SizedFont {
public:
    ~SizedFont();
    int faceIndex = -1;
    int32_t size26 = 0;  // pixels, 26.6 fixed point
    FT_Face face = nullptr;
    hb_font_t* hbFont = nullptr;
    // Line metrics in 26.6 pixels (descender negative).
    int32_t ascender = 0, descender = 0, height = 0;

    // The glyph's image, filled or stroked (strokeRadius26 > 0, the outline
    // only); null when FreeType cannot draw it.
    std::shared_ptr<GlyphImage> glyph(uint32_t glyphIndex, int32_t strokeRadius26, FT_Stroker stroker);

private:
    HashMap<uint64_t, std::shared_ptr<GlyphImage>> glyphs{257};
};

struct FontFace {
    RefPtr<Resource> resource;  // the bytes FreeType reads
    FT_Face face = nullptr;     // unsized, for names and styles
    String postScriptName;
    String familyName;
    String displayName;  // family and style
    String baseName;     // file name without folder and extension
    bool bold = false;
    bool italic = false;
};

class FontLibrary {
public:
    explicit FontLibrary(System* system);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Loads the font file at a resource path; logs "Failed to find font" or
    // "Failed to load font" and returns -1 on failure, else the face index.
    int load(const String& path);
    // The face of that name (PostScript, family or file base name, with or
    // without the file's extension), or -1.
    int find(const String& name) const;
    // The face of the same family with the given styles, or -1.
    int styled(int face, bool bold, bool italic) const;
    // "SourceSansPro-Regular", loaded from "common:res/SourceSansPro-Regular.otf"
    // when no such face was registered; -1 when there is none.
    int defaultFace();
    // "common:res/DejaVuSansMono.ttf", loaded on first use; -1 when missing.
    int monospaceFace();

    const FontFace& face(int index) const { return *faces[size_t(index)]; }
    int faceCount() const { return int(faces.size()); }
    // The face at a pixel size (26.6); null when FreeType refuses it. It
    // stays valid until the next trimSizes.
    SizedFont* sized(int faceIndex, int32_t size26);
    // Starts the cache of sized faces again once it holds many of them;
    // called before a layout, never during one. (Glyph images already
    // placed in a drawn text stay with that text.)
    void trimSizes();
    FT_Stroker stroker() const { return strokerObject; }

private:
    System* system;
    FT_Library library = nullptr;
    FT_Stroker strokerObject = nullptr;
    Vector<FontFace*, 8> faces;
    Vector<SizedFont*, 16> sizes;
    bool triedDefault = false;
    bool triedMonospace = false;
    int monospace = -1;
};
