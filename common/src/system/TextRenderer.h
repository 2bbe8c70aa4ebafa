#pragma once
// TextRenderer: the host's text service (on Linux "freetype") that the
// System makes through its service registry. An empty result from renderText
// tells the texture text path to draw with System::drawRichTextToTexture
// instead.
#include <cstdint>

#include "RefPtr"
#include "String"

// A text drawn by a renderer, ready for upload.
class RenderedText {
public:
    virtual ~RenderedText() {}
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Writes width x height coverage bytes into dst.
    virtual void drawAlpha(uint8_t* dst) const = 0;
    // Writes width x height RGBA pixels (4 bytes each) into dst.
    virtual void drawRGBA(uint8_t* dst) const = 0;
};

// What the texture text path asks a renderer to draw; the arguments after
// the text pass through unchanged from the caller.
struct TextRequest {
    String fontName;
    int size = 16;
    uint32_t colour = 0xffffffffu;
    float offsets[2] = {0.0f, 0.0f};
    float scale = 1.0f;
    int flags = 0;
    bool wrap = false;
    int maxWidth = -1;
    int maxHeight = -1;

    TextRequest() {}
    // The request of a text-into-texture call; offsets may be null (none).
    TextRequest(const String& font, int fontSize, float textScale, uint32_t textColour, const float* textOffsets,
                int textFlags, bool wrapText, int widthLimit, int heightLimit)
        : fontName(font),
          size(fontSize),
          colour(textColour),
          scale(textScale),
          flags(textFlags),
          wrap(wrapText),
          maxWidth(widthLimit),
          maxHeight(heightLimit) {
        if (textOffsets) {
            offsets[0] = textOffsets[0];
            offsets[1] = textOffsets[1];
        }
    }
};

class TextRenderer {
public:
    virtual ~TextRenderer() {}
    // Loads the font file at path through the System it was made with; logs
    // and loads nothing when the file is missing or not a font.
    virtual void loadFont(const String& path) = 0;
    // Draws text (markup) with the font and options of the request; an empty
    // result sends the caller to System::drawRichTextToTexture.
    virtual RefPtr<RenderedText> renderText(const String& text, const TextRequest& request) = 0;
};
