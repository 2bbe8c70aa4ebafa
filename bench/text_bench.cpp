// Text drawn by the host's renderer (HarfBuzz shaping, FreeType glyphs from
// the glyph cache, compositing): a 40-character line and a 10-line markup
// paragraph, each laid out and drawn as coverage. Goal: under 1 ms each.
// The peer: the same line drawn with FreeType alone, every glyph rendered
// anew and placed by its advance, as a renderer without a glyph cache would.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "TextTestSupport.h"
#include "platform/linux/FreeTypeTextRenderer.h"
#include "platform/linux/LinuxSystem.h"

namespace {

const char* const line40 = "Frame time 16.7 ms, score 12345 (level 3)";
const char* const paragraph =
    "<t><center><b>Results</b></center><p>Your device completed the benchmark with a score of "
    "<font color=\"#FFCC00\" size=\"24\">12345</font>. The run took 180 seconds and dropped no frames. "
    "<i>Bloom</i>, <i>reflections</i> and <i>shadows</i> were enabled throughout.</p><p>Compare the result "
    "with other devices in the score list, or run the benchmark again after closing other programs to see "
    "whether the score changes.<br/>Thanks for running it.</p></t>";

LinuxSystem& system() { return kvtest::sharedSystemWithMainFonts(KV_MAIN_PACKAGE); }

void draw(benchmark::State& state, const char* text, int maxWidth) {
    FreeTypeTextRenderer* r = system().textRenderer();
    TextRequest q;
    q.fontName = "SourceSansPro-Regular";
    q.size = 18;
    q.maxWidth = maxWidth;
    q.wrap = true;
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        RefPtr<RenderedText> image = r->renderText(text, q);
        pixels.resize(size_t(image->width()) * size_t(image->height()));
        image->drawAlpha(pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_TextLine40(benchmark::State& state) { draw(state, line40, -1); }
BENCHMARK(BM_TextLine40);

void BM_TextMarkupParagraph10Lines(benchmark::State& state) { draw(state, paragraph, 300); }
BENCHMARK(BM_TextMarkupParagraph10Lines);

void BM_PeerFreeTypeUncachedLine40(benchmark::State& state) {
    RefPtr<Resource> font = system().getResource("common:res/SourceSansPro-Regular.otf");
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Memory_Face(lib, font->getData(), FT_Long(font->getSize()), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, 18);
    const int w = 400, h = 30;
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0);
        long pen = 2 * 64;
        for (const char* c = line40; *c; ++c) {
            if (FT_Load_Char(face, FT_ULong(*c), FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) continue;
            const FT_GlyphSlot g = face->glyph;
            int x0 = int(pen >> 6) + g->bitmap_left, y0 = 22 - g->bitmap_top;
            for (unsigned y = 0; y < g->bitmap.rows; ++y)
                for (unsigned x = 0; x < g->bitmap.width; ++x) {
                    int px = x0 + int(x), py = y0 + int(y);
                    if (px >= 0 && px < w && py >= 0 && py < h)
                        pixels[size_t(py) * w + size_t(px)] |= g->bitmap.buffer[y * unsigned(g->bitmap.pitch) + x];
                }
            pen += g->advance.x;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_PeerFreeTypeUncachedLine40);

}  // namespace
