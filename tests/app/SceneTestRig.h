#pragma once
// What the scene-loader tests share: a LinuxSystem over packages written by
// the test, probe objects that write what happens to them into a journal,
// and loaders that know the probes besides the factory's names (the
// creation seam of the loaders, never used by the product).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EngineObjectLoaders.h"
#include "KoruvantFactory.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "TarWriter.h"
#include "TestSupport.h"
#include "Vec3f"
#include "audio/SoundEngine.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/GraphicsInfo.h"
#include "platform/linux/LinuxSystem.h"

namespace kvtest {

typedef std::vector<std::string> SceneJournal;

inline LinuxSystemSources sceneSources(const TempDir& dir) {
    LinuxSystemSources s;
    s.dmiDir = (dir.path() + "/dmi").c_str();
    s.powerSupplyDir = (dir.path() + "/power").c_str();
    s.osRelease = (dir.path() + "/os-release").c_str();
    s.settingsPath = (dir.path() + "/config/koruvant/settings").c_str();
    return s;
}

// A logic object that notes "name@package" when it reads itself (the
// System's current package then), "name:ping" for every "name:ping" on the
// board, and "~name" when it goes; fail="true" makes it fail after it
// subscribed.
class ProbeLogic : public LogicBase {
public:
    explicit ProbeLogic(SceneJournal* journal) : journal(journal) {}
    ~ProbeLogic() override { journal->push_back("~" + std::string(name.c_str())); }
    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, LogicEngine* logic, TreeVisitor& v, bool) override {
        bool fail = false;
        v.attr("name", &name).attr("fail", &fail).attr("value", &value);
        journal->push_back(std::string(name.c_str()) + "@" + system->getCurrentPackage().c_str());
        SceneJournal* j = journal;
        std::string pinged = std::string(name.c_str()) + ":ping";
        tokens.push_back(logic->getMessageBoard()->observe(
            String(pinged.c_str()), makeMessageFnCallback([j, pinged](const Message*) { j->push_back(pinged); })));
        return fail ? 1 : 0;
    }

    SceneJournal* journal;
    Vector<RefPtr<Token>> tokens;
    String name;
    String value;
};

// A graphics object that files itself into the engine, then notes
// "name:<file bit in hex>"; fail="true" makes it fail after filing itself.
class ProbeGraphics : public GraphicsBase {
public:
    explicit ProbeGraphics(SceneJournal* journal) : journal(journal) {}
    ~ProbeGraphics() override { journal->push_back("~" + std::string(name.c_str())); }
    void render(RenderInfo&) override {}
    String getName() override { return name; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &info; }
    int initialize(System*, GLContext*, GraphicsEngine* engine, TreeVisitor& v, bool) override {
        bool fail = false;
        v.attr("name", &name).attr("fail", &fail);
        engine->addGraphics(this);
        char bit[16];
        snprintf(bit, sizeof bit, "%x", unsigned(engine->currentFileBit));
        journal->push_back(std::string(name.c_str()) + ":" + bit);
        return fail ? 1 : 0;
    }
    const Vec3f* getPosition() override { return &position; }

    SceneJournal* journal;
    String name;
    GraphicsInfo info;
    Vec3f position;
};

// The factory's objects, and a "Probe" of the loader's kind.
template <class T>
class ProbeSource : public SceneObjectSource<T> {
public:
    explicit ProbeSource(SceneJournal* journal) : journal(journal) {}
    T* create(const String& name) override;

    SceneJournal* journal;
    KoruvantFactory factory;
};

template <>
inline LogicBase* ProbeSource<LogicBase>::create(const String& name) {
    if (name == "Probe") return new ProbeLogic(journal);
    return factory.createLogic(name);
}

template <>
inline GraphicsBase* ProbeSource<GraphicsBase>::create(const String& name) {
    if (name == "Probe") return new ProbeGraphics(journal);
    return factory.createGraphics(name);
}

class ProbeLogicLoader : public EngineObjectLoader<LogicBase> {
public:
    ProbeLogicLoader(System* system, GraphicsEngine* graphics, LogicEngine* logic, SceneJournal* journal)
        : EngineObjectLoader<LogicBase>(system, graphics, logic), journal(journal) {}

protected:
    RefPtr<SceneObjectSource<LogicBase>> openSource() override {
        return RefPtr<SceneObjectSource<LogicBase>>(new ProbeSource<LogicBase>(journal));
    }
    SceneJournal* journal;
};

class ProbeGraphicsLoader : public EngineObjectLoader<GraphicsBase> {
public:
    ProbeGraphicsLoader(System* system, GraphicsEngine* engine, SceneJournal* journal)
        : EngineObjectLoader<GraphicsBase>(system, engine), journal(journal) {}

protected:
    RefPtr<SceneObjectSource<GraphicsBase>> openSource() override {
        return RefPtr<SceneObjectSource<GraphicsBase>>(new ProbeSource<GraphicsBase>(journal));
    }
    SceneJournal* journal;
};

// A LinuxSystem with packages written by the test; "world" is the current
// package.
class SceneSystem {
public:
    SceneSystem() : system(sceneSources(dir)) { system.pushPackage("world"); }

    // Writes a package of the given files and mounts it under name, after
    // the packages mounted there before. Every package gets a file of its
    // own: the store maps them.
    void mount(const char* name, const std::map<std::string, std::string>& files) {
        TarWriter tar;
        for (const auto& f : files) tar.add(f.first, f.second);
        std::string path = dir.write(std::string(name) + std::to_string(++packages) + ".qvpkg", tar.finish());
        system.addResourcePackage(name, path.c_str());
    }
    std::string property(const char* name) { return system.getVariables()->get(name)->value.c_str(); }

    TempDir dir;
    LinuxSystem system;
    int packages = 0;
};

// "id parent path [objects]" of every record of a loader.
template <class T>
std::vector<std::string> records(const EngineLoaderCore<T>& loader) {
    std::vector<std::string> out;
    for (const auto& f : loader.files) {
        std::string line = std::to_string(f->id) + " " + std::to_string(f->parentId) + " " + f->path.c_str() + " [";
        for (size_t i = 0; i < f->objects.size(); ++i) {
            if (i) line += " ";
            line += f->objects[i]->getName().c_str();
        }
        out.push_back(line + "]");
    }
    return out;
}

// How often text occurs in log.
inline int occurrences(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
}

}  // namespace kvtest
