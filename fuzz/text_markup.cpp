// Fuzz harness of the host's text layout: the markup walk, shaping, line
// breaking and drawing. The first four bytes choose the size, the width and
// height limits, the alignment and the shrink flag; the rest is the text
// (markup when it begins with '<'). Both images are drawn, and every glyph
// must stay inside the bitmap (the sanitizers see any write outside it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "TextTestSupport.h"
#include "platform/linux/FreeTypeTextRenderer.h"
#include "platform/linux/LinuxSystem.h"

namespace {

LinuxSystem& system() { return kvtest::sharedSystemWithMainFonts(KV_MAIN_PACKAGE); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    TextRequest q;
    static const char* const names[] = {"SourceSansPro-Regular", "monospace", "Unknown", "Source Sans Pro"};
    q.fontName = names[data[0] & 3];
    q.size = 1 + (data[0] >> 2);
    q.maxWidth = data[1] == 255 ? -1 : data[1] * 4;
    q.maxHeight = data[2] == 255 ? -1 : data[2] * 4;
    q.flags = data[3] & 0x33;
    q.wrap = (data[3] & 0x80) != 0;
    q.scale = (data[3] & 0x40) ? 1.5f : 1.0f;
    String text(reinterpret_cast<const char*>(data + 4), 0, size - 4);
    RefPtr<RenderedText> image = system().textRenderer()->renderText(text, q);
    if (!image) return 0;
    int w = image->width(), h = image->height();
    if (w < 0 || h < 0 || w > 4096 || h > 4096) {
        std::fprintf(stderr, "bitmap %dx%d out of bounds\n", w, h);
        std::abort();
    }
    std::vector<uint8_t> alpha(size_t(w) * size_t(h)), rgba(size_t(w) * size_t(h) * 4);
    if (w && h) {
        image->drawAlpha(alpha.data());
        image->drawRGBA(rgba.data());
    }
    return 0;
}
