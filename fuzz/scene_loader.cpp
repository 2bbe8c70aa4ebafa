// Loads arbitrary logic documents through the level's scene loader: the
// input is cut at lines "%%" into up to four documents of a small package
// in memory ("scenes/level.xml", "scenes/a.xml", "scenes/b.xml" in "world",
// "scenes/c.xml" in "other"), which may include one another, set and test
// properties and pull each other in as graphics sub-scenes through
// "ObjectList". The level is loaded twice through one loader (sections
// "KoruvantLevel" and "Logic"), stepped for a few frames, then unloaded.
//
// There is no GL context here: element names of graphics types that need
// one are defused before the documents are mounted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "EngineObjectLoaders.h"
#include "HashMap"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/RenderCallback.h"
#include "core/PropertyTable.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "system/Profiler.h"
#include "system/System.h"

namespace {

class FuzzResource : public Resource {
public:
    FuzzResource(const String& path, const std::string& bytes) : name(path), bytes(bytes) {}
    const String& getName() const override { return name; }
    const uint8_t* getData() const override { return reinterpret_cast<const uint8_t*>(bytes.data()); }
    uint64_t getSize() const override { return bytes.size(); }
    ResourceOrigin describe() const override { return ResourceOrigin{String("fuzz"), name, 0, bytes.size()}; }

private:
    String name;
    const std::string& bytes;
};

// Documents by "package:path".
class FuzzSystem : public System {
public:
    Profiler profiler{this};
    PropertyTable variables;
    HashMap<String, std::string> files;

    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return &variables; }
    RefPtr<Resource> getResource(const String& package, const String& path) override {
        long colon = path.find(':');
        String key = colon >= 0 ? path : package + ":" + path;
        auto* entry = files.find(key);
        if (!entry) return RefPtr<Resource>();
        return RefPtr<Resource>(new FuzzResource(key, entry->value));
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
};

void defuse(std::string& document) {
    for (const char* name : {"MeshGraphics", "QuadGraphics"})
        for (size_t at = document.find(name); at != std::string::npos; at = document.find(name, at + 1))
            document[at] = char(document[at] + ('a' - 'A'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"world:scenes/level.xml", "world:scenes/a.xml", "world:scenes/b.xml",
                                         "other:scenes/c.xml"};
    FuzzSystem system;
    system.pushPackage("world");
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (const char* name : kNames) {
        if (start > input.size()) break;
        size_t end = input.find("\n%%\n", start);
        std::string document = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        defuse(document);
        system.files.set(String(name), document);
        start = end == std::string::npos ? input.size() + 1 : end + 4;
    }

    LogicEngine logic(&system, "fuzz");
    GraphicsEngine graphics(&system, nullptr, "fuzz");
    {
        EngineObjectLoader<LogicBase> loader(&system, &graphics, &logic);
        loader.load("world", "scenes/level.xml", "KoruvantLevel");
        loader.load("world", "scenes/level.xml", "Logic");
        RenderInfo info;
        info.setScreen(640, 480, 1);
        MessageBoard* board = logic.getMessageBoard();
        for (int frame = 0; frame < 8; ++frame) {
            board->post(frame & 1 ? "go" : "start");
            // What the universe and the level script post during a run: the
            // HUD's fade-in, drop reports, the frame rate, levels, touches.
            if (frame == 0) board->post("dashboard:fadein");
            if (frame == 1) board->post("game:invincible").appendInt(0);
            board->post("system:framedrops").appendInt(frame * 300 - 200);
            board->post("system:framerate").appendFloat(float(frame * 10));
            board->post("system:gamelevel").appendInt(frame * 101 - 100);
            MessageValue& touch = board->post("input:touch");
            touch.appendInt(frame % 3);
            for (float f : {float(frame * 80), float(480 - frame * 60), 640.0f, frame == 5 ? 0.0f : 480.0f})
                touch.appendFloat(f);
            if (frame == 6) board->post("game:kill");
            logic.update(true, 0.016f);
            logic.lateUpdate();
            for (size_t i = 0; i < graphics.renderCallbacks.size(); ++i)
                graphics.renderCallbacks[i]->renderCallback(0, info);
            graphics.animate(0.6f);
        }
    }
    return 0;
}
