#include "KoruvantLevelAnalyzer.h"

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "core/Log.h"

namespace {

const char* const kFile = "src/KoruvantLevelAnalyzer.cpp";

// One logic step of the replay.
const float kStep = 1.0f / 60.0f;

// Creates a StateMachine for "StateMachine" and nothing else.
class StateMachineSource : public SceneObjectSource<StateMachine> {
public:
    StateMachine* create(const String& elementName) override {
        return elementName == "StateMachine" ? new StateMachine() : nullptr;
    }
};

// The text of name up to its first ':', followed by ":AtNewLevel".
String atNewLevel(const String& name) {
    long colon = name.find(':');
    return (colon >= 0 ? name.substring(0, size_t(colon)) : name) + ":AtNewLevel";
}

void recordLevel(KoruvantLevelAnalyzer::Report& report, const Message* m, double time) {
    if (m->value.empty()) return;
    ScoreValue level(int(m->value.words[0]));
    auto& levels = report.levels;
    if (!levels.empty() && !levels.last().subLevels.empty()) levels.last().subLevels.last().end = time;
    if (level.minor() == 0) {
        KoruvantLevelAnalyzer::Level fresh;
        fresh.major = level.major();
        levels.push_back(fresh);
    }
    KoruvantLevelAnalyzer::SubLevel sub;
    sub.level = level;
    sub.index = report.entryCount++;
    sub.start = time;
    sub.end = time;
    levels.last().subLevels.push_back(sub);
}

}  // namespace

EngineObjectLoader<StateMachine>::EngineObjectLoader(System* system, LogicEngine* engine)
    : EngineLoaderCore<StateMachine>(system), engine(engine) {}

EngineObjectLoader<StateMachine>::~EngineObjectLoader() { releaseAll(); }

int EngineObjectLoader<StateMachine>::load(const String& package, const String& path, const String& section) {
    KV_ASSERT_TEXT(engine, "engine", kFile, "load");
    return startLoad(package, path, section, nullptr);
}

RefPtr<SceneObjectSource<StateMachine>> EngineObjectLoader<StateMachine>::openSource() {
    return RefPtr<SceneObjectSource<StateMachine>>(new StateMachineSource());
}

int EngineObjectLoader<StateMachine>::bringToLife(int, StateMachine* object, TreeVisitor& reader) {
    return static_cast<LogicBase*>(object)->deSerialize(system, nullptr, nullptr, nullptr, engine, reader, false);
}

bool KoruvantLevelAnalyzer::analyze(const String& levelsFile, const String& objectName, const String& init,
                                    Report& report) {
    finished = false;
    // Released in reverse: the registrations, the loader with its state
    // machines, then the engine.
    RefPtr<LogicEngine> engine(new LogicEngine(system, "test"));
    EngineObjectLoader<StateMachine> loader(system, engine.get());
    report.levels.clear();
    report.levels.push_back(Level());
    report.entryCount = 0;

    LogicEngine* e = engine.get();
    MessageBoard* board = e->getMessageBoard();
    bool* done = &finished;
    Vector<RefPtr<Token>, 10> tokens;
    tokens.push_back(board->observe("Camera:Setup", makeMessageFnCallback([board](const Message*) {
        board->post("ui:run");
    })));
    tokens.push_back(board->observe("system:gamelevel", makeMessageFnCallback([&report, e](const Message* m) {
        recordLevel(report, m, e->getTime());
    })));
    tokens.push_back(board->observe("*:SetLevelForResult", makeMessageFnCallback([board](const Message* m) {
        board->post(atNewLevel(m->name));
    })));
    tokens.push_back(board->observe("*:SetGeoLevelForResult", makeMessageFnCallback([board, e, &report](const Message* m) {
        // The name may be replaced by the nested update: answer with a copy.
        String reply = atNewLevel(m->name);
        const Level& last = report.levels.last();
        e->update(true, last.major == 1 && last.subLevels.size() == 1 ? 7.5f : 9.5f);
        board->post(reply);
    })));
    tokens.push_back(board->observe("SpaceDude:Goto", makeMessageFnCallback([board, e](const Message*) {
        e->update(true, 4.0f);
        board->post("SpaceDude:Arrived");
    })));
    tokens.push_back(board->observe("game:kill", makeMessageFnCallback([board](const Message*) {
        board->post("game:gameover");
    })));
    tokens.push_back(board->observe("game:gameover", makeMessageFnCallback([done](const Message*) { *done = true; })));

    if (loader.load(String(), levelsFile, "KoruvantLevel") != 0) {
        logError("Failed to load \"%s\"", levelsFile.c_str());
        return false;
    }
    StateMachine* machine = nullptr;
    for (size_t f = 0; f < loader.files.size() && !machine; ++f) {
        const auto& objects = loader.files[f]->objects;
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->getName() == objectName) {
                machine = objects[i].get();
                break;
            }
        }
    }
    if (!machine) {
        logError("KoruvantLevelAnalyzer: Cannot find \"%s\"", objectName.c_str());
        return false;
    }
    machine->requestGoto(init, 2);

    int budget = kStepBudget;
    while (!finished) {
        if (budget < 2) {
            --budget;
            break;
        }
        e->update(true, kStep);
        --budget;
        e->lateUpdate();
    }
    if (budget == 0) logError("KoruvantLevelAnalyzer failed, to many iterations without reaching gameover!");
    return true;
}
