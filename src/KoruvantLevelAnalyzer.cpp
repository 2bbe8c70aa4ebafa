/*
 * Replays a level sequence without scene, camera or interface. A loader specialised for
 * StateMachine reads the levels file, creating only "StateMachine" elements and deserialising them
 * against a private LogicEngine. analyze finds the named machine, sends it to its initial state,
 * and steps the engine at 60 steps a second while a Replay object answers the messages the scene
 * would have answered. Each "system:gamelevel" value is recorded into the Report as a level and
 * its sublevels with start and end times, until "game:gameover" arrives or the step budget runs
 * out.
 */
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
        // Any other element name gives null, so only state machines are created from the file.
        return elementName == "StateMachine" ? new StateMachine() : nullptr;
    }
};

// The text of name up to its first ':', followed by ":AtNewLevel".
String atNewLevel(const String& name) {
    // Example: "Door:SetLevelForResult" gives "Door:AtNewLevel", and a name without a colon keeps
    // all its text.
    long colon = name.find(':');
    return (colon >= 0 ? name.substring(0, size_t(colon)) : name) + ":AtNewLevel";
}

void recordLevel(KoruvantLevelAnalyzer::Report& report, const Message* m, double time) {
    // A message with no value records nothing and leaves the last sublevel open.
    if (m->value.empty()) return;
    ScoreValue level(int(m->value.words[0]));
    auto& levels = report.levels;
    // The previous sublevel ends when the next level value arrives.
    if (!levels.empty() && !levels.last().subLevels.empty()) levels.last().subLevels.last().end = time;
    // A value whose minor() is 0 opens a new Level; any other value is added as a sublevel of the
    // last one, which exists because analyze starts the report with one empty Level.
    if (level.minor() == 0) {
        KoruvantLevelAnalyzer::Level fresh;
        fresh.major = level.major();
        levels.push_back(fresh);
    }
    KoruvantLevelAnalyzer::SubLevel sub;
    sub.level = level;
    // The index counts every recorded value across all levels, in arrival order.
    sub.index = report.entryCount++;
    sub.start = time;
    sub.end = time;
    levels.last().subLevels.push_back(sub);
}

// The answers the analyzer gives in place of the scene, the camera and the
// interface. "Advancing" is a nested update of the engine from inside the
// dispatch that delivered the request; the answer is delivered by the next
// dispatch pass.
struct Replay {
    Replay(LogicEngine* engine, KoruvantLevelAnalyzer::Report* report)
        : engine(engine), board(engine->getMessageBoard()), report(report) {}

    void onCameraSetup(const Message*) { board->post("ui:run"); }
    void onGameLevel(const Message* m) { recordLevel(*report, m, engine->getTime()); }
    void onLevelForResult(const Message* m) { board->post(atNewLevel(m->name)); }
    void onGeoLevelForResult(const Message* m) {
        // The nested update may reuse the message: answer with a copy.
        String answer = atNewLevel(m->name);
        const KoruvantLevelAnalyzer::Level& last = report->levels.last();
        // The engine is advanced 7.5 seconds while the report's last level is major 1 with exactly
        // one sublevel, and 9.5 seconds otherwise.
        engine->update(true, last.major == 1 && last.subLevels.size() == 1 ? 7.5f : 9.5f);
        board->post(answer);
    }
    void onWalk(const Message*) {
        engine->update(true, 4.0f);
        board->post("SpaceDude:Arrived");
    }
    void onKill(const Message*) { board->post("game:gameover"); }
    void onGameOver(const Message*) { finished = true; }

    LogicEngine* engine;
    MessageBoard* board;
    KoruvantLevelAnalyzer::Report* report;
    bool finished = false;
};

}  // namespace

EngineObjectLoader<StateMachine>::EngineObjectLoader(System* system, LogicEngine* engine)
    : EngineLoaderCore<StateMachine>(system), engine(engine) {}

EngineObjectLoader<StateMachine>::~EngineObjectLoader() { releaseAll(); }

int EngineObjectLoader<StateMachine>::load(const String& package, const String& path, const String& section) {
    // The engine is required because bringToLife passes it to every machine.
    KV_ASSERT_TEXT(engine, "engine", kFile, "load");
    return startLoad(package, path, section, nullptr);
}

RefPtr<SceneObjectSource<StateMachine>> EngineObjectLoader<StateMachine>::openSource() {
    return RefPtr<SceneObjectSource<StateMachine>>(new StateMachineSource());
}

int EngineObjectLoader<StateMachine>::bringToLife(int, StateMachine* object, TreeVisitor& reader) {
    // Each machine is deserialised with only the system and the logic engine; the audio, graphics
    // and physics engines are null.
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
    // One empty Level is always present first, so recordLevel can use levels.last() even if the
    // first value has a nonzero minor.
    report.levels.push_back(Level());
    report.entryCount = 0;

    Replay replay(engine.get(), &report);
    const struct {
        const char* name;
        void (Replay::*answer)(const Message*);
    } observed[] = {
        {"Camera:Setup", &Replay::onCameraSetup},
        {"system:gamelevel", &Replay::onGameLevel},
        {"*:SetLevelForResult", &Replay::onLevelForResult},
        {"*:SetGeoLevelForResult", &Replay::onGeoLevelForResult},
        {"SpaceDude:Goto", &Replay::onWalk},
        {"game:kill", &Replay::onKill},
        {"game:gameover", &Replay::onGameOver},
    };
    // Declared after replay, so these are destroyed before the object their callbacks call.
    Vector<RefPtr<Token>, 10> tokens;
    for (const auto& o : observed)
        tokens.push_back(replay.board->observe(o.name, new MessageMethodCallback<Replay>(&replay, o.answer)));

    if (loader.load(String(), levelsFile, "KoruvantLevel") != 0) {
        logError("Failed to load \"%s\"", levelsFile.c_str());
        return false;
    }
    StateMachine* machine = nullptr;
    // The first object named objectName in file order wins; the outer loop stops once one is
    // found.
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

    LogicEngine* e = engine.get();
    int budget = stepBudget;
    steps = 0;
    // Each step updates the engine by kStep and then runs its late update. With a budget of N of
    // at least 2, at most N − 1 steps run: with N = 3 two steps run, and the third pass drops the
    // budget from 1 to 0 and leaves.
    while (!replay.finished) {
        if (budget < 2) {
            --budget;
            break;
        }
        e->update(true, kStep);
        ++steps;
        --budget;
        e->lateUpdate();
    }
    finished = replay.finished;
    // A budget that reaches 0 means the steps ran out before gameover; analyze still returns true,
    // and finished tells whether gameover was reached.
    if (budget == 0) logError("KoruvantLevelAnalyzer failed, to many iterations without reaching gameover!");
    return true;
}
