#pragma once
// FreeTypeTextRenderer: the host's text renderer service. It keeps the font
// files the universe loads, lays text out with HarfBuzz and draws it with
// FreeType (TextLayout), and answers the texture text path with the drawn
// image, which the GL layer uploads. The System's own text operations draw
// through the same renderer.
//
// Faces: the empty name and names no registered face has give
// "SourceSansPro-Regular"; "monospace" gives "common:res/DejaVuSansMono.ttf",
// loaded on first use.
#include "platform/linux/FontLibrary.h"
#include "platform/linux/TextLayout.h"
#include "system/TextRenderer.h"

class System;

class FreeTypeTextRenderer : public TextRenderer {
public:
    explicit FreeTypeTextRenderer(System* system);
    ~FreeTypeTextRenderer() override;

    void loadFont(const String& path) override;
    RefPtr<RenderedText> renderText(const String& text, const TextRequest& request) override;

    // Text or markup laid out in its bitmap: margins of 2 pixels, the width
    // and height limits of the request (-1: none; the shrink flag `wrap`
    // fits the width to the text), the alignment in `flags` (bits 0-3
    // horizontal: 0 left, 1 centre, 2 right; bits 4-7 vertical: 0 bottom,
    // 1 centre, 2 top) and the offsets (x right, y up). A bitmap side over
    // 4096 pixels is cut, with a log line. Null when no face can draw.
    RefPtr<TextImage> drawRichText(const String& text, const TextRequest& request);
    // One plain line at (0, 0) without margins, at most maxWidth x maxHeight
    // (negative: no limit); null when the named face is unknown (logged by
    // the caller) or nothing can draw.
    RefPtr<TextImage> drawLine(const String& text, int face, float size, uint32_t colour, int64_t maxWidth,
                               int64_t maxHeight);

    FontLibrary& fontLibrary() { return fonts; }
    // The face of a request's name: see above.
    int faceFor(const String& name);

private:
    FontLibrary fonts;
    TextLayout layout;
};

// The service factory the Linux system registers.
TextRenderer* createFreeTypeTextRenderer(System* system);
