/*
 * Keeps a list of font faces read from System resources and a flat cache of sized FreeType and
 * HarfBuzz instances, and draws glyphs from those instances into cached 8-bit coverage images.
 * load registers a face and returns its index. find, styled, defaultFace and monospaceFace turn
 * names and styles into such indices. sized turns an index and a 26.6 pixel size into a SizedFont,
 * whose glyph() draws images. Face indices stay valid for the library's life, SizedFont pointers
 * only until trimSizes empties the cache, while glyph images are shared and outlive it.
 */
#include "platform/linux/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <hb-ft.h>

#include <cstring>

#include "core/Log.h"
#include "system/System.h"

namespace {

// More sized instances than a screen's text uses at once; beyond it the
// cache starts again.
const size_t maxSizedFonts = 48;
const char* const defaultFaceName = "SourceSansPro-Regular";
const char* const defaultFacePath = "common:res/SourceSansPro-Regular.otf";
const char* const monospacePath = "common:res/DejaVuSansMono.ttf";

// Drops the folder, which ends at the last '/' or, without a slash, at the last ':', and the
// extension, which starts at the last '.' of what remains: "common:res/SourceSansPro-Regular.otf"
// gives "SourceSansPro-Regular", "common:Mono.ttf" gives "Mono", and "a.b.otf" gives "a.b".
String baseNameOf(const String& path) {
    const char* s = path.c_str();
    const char* slash = std::strrchr(s, '/');
    const char* colon = std::strrchr(s, ':');
    const char* start = slash ? slash + 1 : (colon ? colon + 1 : s);
    const char* dot = std::strrchr(start, '.');
    size_t n = dot ? size_t(dot - start) : std::strlen(start);
    return String(start, 0, n);
}

}  // namespace

SizedFont::~SizedFont() {
    if (hbFont) hb_font_destroy(hbFont);
    if (face) FT_Done_Face(face);
}

std::shared_ptr<GlyphImage> SizedFont::glyph(uint32_t glyphIndex, int32_t strokeRadius26, FT_Stroker stroker) {
    // The glyph index fills the low 32 bits and the stroke radius the high 32, so the filled form
    // and each stroked form of a glyph are cached apart: glyph 42 filled is key 42, while stroked
    // at 64 (one pixel in 26.6) it is (64 << 32) | 42.
    uint64_t key = (uint64_t(uint32_t(strokeRadius26)) << 32) | glyphIndex;
    if (auto* e = glyphs.find(key)) return e->value;
    std::shared_ptr<GlyphImage> out;
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        FT_Glyph g = nullptr;
        if (FT_Get_Glyph(face->glyph, &g) == 0) {
            bool ok = true;
            if (strokeRadius26 > 0) {
                FT_Stroker_Set(stroker, strokeRadius26, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
                // With its last argument set, the stroke replaces g with the outline and frees the
                // old glyph, and To_Bitmap below does the same, so only the final g needs
                // FT_Done_Glyph.
                ok = FT_Glyph_Stroke(&g, stroker, 1) == 0;
            }
            if (ok && FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                FT_BitmapGlyph bg = reinterpret_cast<FT_BitmapGlyph>(g);
                const FT_Bitmap& b = bg->bitmap;
                out = std::make_shared<GlyphImage>();
                out->left = bg->left;
                out->top = bg->top;
                out->width = int(b.width);
                out->rows = int(b.rows);
                out->coverage.resize(size_t(out->width) * size_t(out->rows));
                for (int y = 0; y < out->rows; ++y) {
                    // A negative pitch stores rows bottom-up, so row rows-1-y is read to copy the
                    // top row first; coverage is packed at exactly width bytes per row.
                    const uint8_t* src = b.buffer + (b.pitch >= 0 ? y : (out->rows - 1 - y)) * std::abs(b.pitch);
                    if (out->width)
                        std::memcpy(&out->coverage[size_t(y) * size_t(out->width)], src, size_t(out->width));
                }
            }
            FT_Done_Glyph(g);
        }
    }
    // A failed glyph is cached as null too, so FreeType is not asked for it again.
    glyphs.set(key, out);
    return out;
}

FontLibrary::FontLibrary(System* s) : system(s) {
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        logError("FontLibrary: FreeType did not start");
        return;
    }
    FT_Stroker_New(library, &strokerObject);
}

FontLibrary::~FontLibrary() {
    for (SizedFont* s : sizes) delete s;
    for (FontFace* f : faces) {
        FT_Done_Face(f->face);
        delete f;
    }
    if (strokerObject) FT_Stroker_Done(strokerObject);
    if (library) FT_Done_FreeType(library);
}

int FontLibrary::load(const String& path) {
    RefPtr<Resource> res = system ? system->getResource(path) : RefPtr<Resource>();
    if (!res) {
        logError("Failed to find font \"%s\"", path.c_str());
        return -1;
    }
    FT_Face face = nullptr;
    if (!library || FT_New_Memory_Face(library, static_cast<const FT_Byte*>(res->getData()), FT_Long(res->getSize()), 0,
                                       &face) != 0) {
        logError("Failed to load font");
        return -1;
    }
    FontFace* f = new FontFace();
    f->resource = res;
    f->face = face;
    const char* ps = FT_Get_Postscript_Name(face);
    f->postScriptName = ps ? ps : "";
    f->familyName = face->family_name ? face->family_name : "";
    f->displayName = f->familyName;
    if (face->style_name) f->displayName = f->familyName + " " + face->style_name;
    f->baseName = baseNameOf(path);
    f->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    f->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    faces.push_back(f);
    return int(faces.size()) - 1;
}

int FontLibrary::find(const String& name) const {
    if (name.isEmpty()) return -1;
    String base = baseNameOf(name);
    // Three passes in priority order, so a PostScript name anywhere beats a family match earlier
    // in the list, and the family pass takes only an upright regular face; the last pass takes the
    // file base name with or without extension, so "SourceSansPro-Regular.otf" matches
    // "SourceSansPro-Regular".
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t i = 0; i < faces.size(); ++i) {
            const FontFace& f = *faces[i];
            bool match = pass == 0   ? f.postScriptName == name
                         : pass == 1 ? f.familyName == name && !f.bold && !f.italic
                                     : f.baseName == name || f.baseName == base;
            if (match) return int(i);
        }
    }
    // A family whose faces are all styled: its first face.
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i]->familyName == name) return int(i);
    return -1;
}

int FontLibrary::styled(int index, bool bold, bool italic) const {
    const FontFace& from = face(index);
    for (size_t i = 0; i < faces.size(); ++i) {
        const FontFace& f = *faces[i];
        if (f.familyName == from.familyName && f.bold == bold && f.italic == italic) return int(i);
    }
    return -1;
}

int FontLibrary::defaultFace() {
    int f = find(defaultFaceName);
    // The load is tried once: after it fails, each call returns find's -1; after it succeeds, find
    // matches the loaded file's base name.
    if (f >= 0 || triedDefault) return f;
    triedDefault = true;
    return load(defaultFacePath);
}

int FontLibrary::monospaceFace() {
    if (!triedMonospace) {
        triedMonospace = true;
        monospace = load(monospacePath);
    }
    return monospace;
}

void FontLibrary::trimSizes() {
    // All or nothing: at 48 instances each one is deleted, so a SizedFont pointer a caller still
    // holds dangles.
    if (sizes.size() < maxSizedFonts) return;
    for (SizedFont* s : sizes) delete s;
    sizes.clear();
}

SizedFont* FontLibrary::sized(int faceIndex, int32_t size26) {
    for (SizedFont* s : sizes)
        if (s->faceIndex == faceIndex && s->size26 == size26) return s;
    const FontFace& f = face(faceIndex);
    FT_Face ft = nullptr;
    // Each size gets its own FT_Face over the same bytes, because a FreeType face carries one
    // current size at a time.
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(f.resource->getData()), FT_Long(f.resource->getSize()),
                           0, &ft) != 0)
        return nullptr;
    // A width of 0 means the same as the height, and at 72 dpi a point is a pixel, so size26 is
    // pixels in 26.6: 16 pixels is 1024.
    if (FT_Set_Char_Size(ft, 0, size26, 72, 72) != 0) {
        FT_Done_Face(ft);
        return nullptr;
    }
    SizedFont* s = new SizedFont();
    s->faceIndex = faceIndex;
    s->size26 = size26;
    s->face = ft;
    s->hbFont = hb_ft_font_create_referenced(ft);
    // The same load flags as glyph() uses, so HarfBuzz measures advances on the same unhinted
    // outlines that are drawn.
    hb_ft_font_set_load_flags(s->hbFont, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    s->ascender = int32_t(ft->size->metrics.ascender);
    s->descender = int32_t(ft->size->metrics.descender);
    s->height = int32_t(ft->size->metrics.height);
    sizes.push_back(s);
    return s;
}
