/*
 * Finds the level replay's script file, object and state by plain string searches over the raw XML
 * text, not by parsing it. findLevelScript tries the two interface documents in order and takes
 * the first whose levelsInit splits at exactly one colon. Failing both, it reads the opening tag
 * of the first state machine in the levels document. The attribute helper does every lookup.
 */
#include "LevelScript.h"

#include "system/Resource.h"
#include "system/System.h"

namespace kvtest {

namespace {

// The first value of the attribute name in text, or "".
std::string attribute(const std::string& text, const std::string& name) {
    size_t at = text.find(name + "=\"");
    if (at == std::string::npos) return std::string();
    // Skips the name and the two characters =" to land on the value; e.g. levelsInit="hud:play"
    // leaves at on the h and end on the closing quote, giving "hud:play".
    at += name.size() + 2;
    size_t end = text.find('"', at);
    return end == std::string::npos ? std::string() : text.substr(at, end - at);
}

}  // namespace

bool findLevelScript(System* system, LevelScript& out) {
    for (const char* doc : {"scenes/ui_logic.xml", "scenes/ui_graphics.xml"}) {
        RefPtr<Resource> r = system->getResource("world", doc);
        if (!r) continue;
        std::string text(reinterpret_cast<const char*>(r->getData()), size_t(r->getSize()));
        std::string file = attribute(text, "levelsFile");
        std::string init = attribute(text, "levelsInit");
        size_t colon = init.find(':');
        // A document that does not qualify is skipped, not failed: "hud:play:x" has a second
        // colon, so the next document is tried.
        if (file.empty() || colon == std::string::npos || init.find(':', colon + 1) != std::string::npos) continue;
        // A file that already holds a colon is kept as it is; "levels.xml" becomes
        // "world:levels.xml".
        out.file = file.find(':') == std::string::npos ? "world:" + file : file;
        out.object = init.substr(0, colon);
        out.state = init.substr(colon + 1);
        return true;
    }
    // No interface document names one yet: the package's level script from
    // its first state machine, in its start state.
    RefPtr<Resource> r = system->getResource("world", "scenes/levels.xml");
    if (!r) return false;
    std::string text(reinterpret_cast<const char*>(r->getData()), size_t(r->getSize()));
    size_t machine = text.find("<StateMachine");
    if (machine == std::string::npos) return false;
    // The tag ends before the next '>', so name and start are read only from this tag; with no '>'
    // the length wraps and substr takes the rest of the text.
    std::string tag = text.substr(machine, text.find('>', machine) - machine);
    out.file = "world:scenes/levels.xml";
    out.object = attribute(tag, "name");
    out.state = attribute(tag, "start");
    return !out.object.empty() && !out.state.empty();
}

}  // namespace kvtest
