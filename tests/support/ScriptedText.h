#pragma once
// A text service ("coretext") whose answer the test chooses: every request
// is counted and kept, and the image it answers is width x height fully
// covered pixels (an empty answer while width is 0, which sends the
// texture's text path to the System's own drawing).
#include <string>
#include <vector>

#include "system/TextRenderer.h"

class System;

namespace kvtest {

struct TextServiceScript {
    int width = 0, height = 0;
    int calls = 0;
    std::string lastText;
    TextRequest lastRequest;
    std::vector<std::string> texts;
    bool drewAlpha = false, drewRGBA = false;
};

// The script the service follows; tests reset it.
TextServiceScript& textScript();

// The factory to register under "coretext".
TextRenderer* makeScriptedTextService(System* system);

}  // namespace kvtest
