/*
 * Fakes the text renderer with one process-wide script. Each renderText call records its text and
 * request in the script and returns a rendered text sized by the script, or null when the script's
 * width is 0. Drawing fills the buffer with 0xff and notes which form was drawn.
 */
#include "ScriptedText.h"

#include <cstring>

namespace kvtest {

TextServiceScript& textScript() {
    static TextServiceScript script;
    return script;
}

namespace {

class ScriptedRenderedText : public RenderedText {
public:
    int width() const override { return textScript().width; }
    int height() const override { return textScript().height; }
    void drawAlpha(uint8_t* dst) const override {
        textScript().drewAlpha = true;
        // The size is read from the script when drawing, not when rendering, so a script changed
        // in between changes how much is filled: one byte a pixel here, four for RGBA.
        memset(dst, 0xff, size_t(textScript().width * textScript().height));
    }
    void drawRGBA(uint8_t* dst) const override {
        textScript().drewRGBA = true;
        memset(dst, 0xff, size_t(textScript().width * textScript().height * 4));
    }
};

class ScriptedTextService : public TextRenderer {
public:
    void loadFont(const String&) override {}
    RefPtr<RenderedText> renderText(const String& text, const TextRequest& request) override {
        TextServiceScript& s = textScript();
        ++s.calls;
        s.lastText = text.c_str();
        s.texts.push_back(s.lastText);
        s.lastRequest = request;
        if (s.width == 0) return RefPtr<RenderedText>();
        return RefPtr<RenderedText>(new ScriptedRenderedText());
    }
};

}  // namespace

TextRenderer* makeScriptedTextService(System*) { return new ScriptedTextService(); }

}  // namespace kvtest
