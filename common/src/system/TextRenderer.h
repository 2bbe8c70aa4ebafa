#pragma once
// TextRenderer: the text service ("coretext") that the System makes through
// its service registry. An empty result from renderText tells the texture
// text path to draw with System::drawRichTextToTexture instead.
#include <cstdint>

#include "RefPtr"
#include "String"

// A text drawn by a renderer, ready for upload.
class RenderedText {
public:
    virtual ~RenderedText() {}
};

// What the texture text path asks a renderer to draw.
struct TextRequest {
    String text;         // XML text markup
    float size = 0.0f;   // point size
    uint32_t colour = 0; // 0xRRGGBBAA
    int alignment = 0;
    int wrapWidth = 0;   // 0: no wrapping
};

class TextRenderer {
public:
    virtual ~TextRenderer() {}
    // Loads the font file at path through the System it was made with; logs
    // and loads nothing when the file is missing or not a font.
    virtual void loadFont(const String& path) = 0;
    virtual RefPtr<RenderedText> renderText(const String& font, const TextRequest& request) = 0;
};
