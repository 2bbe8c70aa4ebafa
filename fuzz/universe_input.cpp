// Feeds outside text to the universe: the first line of the input is
// stored as the best score (as a damaged settings file would hold it) and
// read back as a score; every further line is an event posted through
// postEvent, to the interface only, or also to the level when it starts
// with '!', each followed by a frame's update. A level exists from the
// start, so that events reach both boards and every handler of the bridge.
//
// The universe needs a GL context: the harness makes a headless one once.
// It draws nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "KoruvantUniverseImpl.h"
#include "ScoreValue.h"
#include "gl/GLFunctions.h"
#include "platform/linux/HeadlessGLContext.h"
#include "platform/linux/LinuxSystem.h"
#include "system/SystemSettings.h"

namespace {

// A package with an empty interface and level, in a folder of its own.
struct Setup {
    Setup() {
        char pattern[] = "/tmp/kv_fuzz_universeXXXXXX";
        if (mkdtemp(pattern)) folder = pattern;
        std::string scenes = folder + "/scenes";
        mkdir(scenes.c_str(), 0700);
        write(scenes + "/ui_graphics.xml", "<Graphics/>");
        write(scenes + "/ui_logic.xml", "<Logic/>");
        write(scenes + "/music.xml", "<Sounds/>");
        write(scenes + "/testlevel.xml", "<KoruvantLevel/>");
        ok = !folder.empty() && context.create(HeadlessGLContext::CoreProfile, 3, 2) &&
             gl.load(&HeadlessGLContext::procAddress);
    }
    ~Setup() {
        if (folder.empty()) return;
        for (const char* name : kFiles) unlink((folder + "/" + name).c_str());
        rmdir((folder + "/scenes").c_str());
        rmdir(folder.c_str());
    }
    static constexpr const char* kFiles[] = {"scenes/ui_graphics.xml", "scenes/ui_logic.xml", "scenes/music.xml",
                                             "scenes/testlevel.xml", "settings"};
    static void write(const std::string& path, const char* text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fputs(text, f);
        std::fclose(f);
    }
    std::string folder;
    HeadlessGLContext context;
    bool ok = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (!setup.ok) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t end = text.find('\n');
    std::string stored = text.substr(0, end);
    ScoreValue parsed = ScoreValue::parse(String(stored.c_str()));
    (void)parsed.toInt();
    (void)parsed.toString();

    LinuxSystemSources sources;
    sources.settingsPath = (setup.folder + "/settings").c_str();
    KoruvantUniverseImpl universe(new LinuxSystem(sources));
    universe.settings->set("score_best", stored.c_str());
    universe.loadInterface(setup.folder.c_str());
    universe.loadWorld(setup.folder.c_str());
    universe.resize(64, 48, 1.0f);
    universe.postEvent("ui:load-game", false);
    universe.update(1.0f / 60.0f);
    while (end != std::string::npos) {
        size_t next = text.find('\n', end + 1);
        std::string line = text.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
        end = next;
        bool toWorld = !line.empty() && line[0] == '!';
        universe.postEvent(line.c_str() + (toWorld ? 1 : 0), toWorld);
        universe.update(1.0f / 60.0f);
    }
    return 0;
}
