#pragma once
// KoruvantLevelAnalyzer: replays a level script headless to learn when each
// sub-level starts and ends, for the heads-up display's progress meter and
// playback bar. The script's state machines run in a private logic engine
// at 1/60 s per step; the analyzer answers the few messages that the
// missing scene, camera and interface would answer, with fixed time
// allowances, until the script announces game over or the step budget is
// spent. Every "system:gamelevel" is recorded with the logic time it
// arrived at.
#include "Logic/EngineTools.h"
#include "Logic/StateMachine.h"
#include "ScoreValue.h"
#include "String"
#include "Vector"

class LogicEngine;
class System;

// The analyzer's loader: the logic loader's walk, where only "StateMachine"
// elements create objects (any other element name fails, is skipped and
// makes the result -1) and nothing but the analyzer's engine is handed to
// them.
template <>
class EngineObjectLoader<StateMachine> : public EngineLoaderCore<StateMachine> {
public:
    EngineObjectLoader(System* system, LogicEngine* engine);
    ~EngineObjectLoader() override;

    // 0, or -1 when an element of the document failed.
    int load(const String& package, const String& path, const String& section);

    LogicEngine* engine;

protected:
    RefPtr<SceneObjectSource<StateMachine>> openSource() override;
    int bringToLife(int fileId, StateMachine* object, TreeVisitor& reader) override;
};

class KoruvantLevelAnalyzer {
public:
    struct SubLevel {
        ScoreValue level;
        // Position among all sub-levels of the analysis, from 0.
        int index = 0;
        // Logic times in seconds: when it was reached, and when the next
        // one was (equal to start for the last).
        double start = 0.0;
        double end = 0.0;
    };
    struct Level {
        int major = 0;
        Vector<SubLevel, 10> subLevels;
    };
    struct Report {
        // In the order reached; the first is level 0, the one before any
        // level started.
        Vector<Level, 10> levels;
        int entryCount = 0;
    };

    // Steps allowed are one less than this budget.
    static const int kStepBudget = 100000;

    explicit KoruvantLevelAnalyzer(System* system) : system(system) {}

    // Replays the state machine objectName of levelsFile (a path with an
    // optional "package:" prefix; the section "KoruvantLevel"), started in
    // the state init, and fills report. False when an element of the
    // document failed or the object is not there; true otherwise, also
    // when the budget ran out before game over.
    bool analyze(const String& levelsFile, const String& objectName, const String& init, Report& report);

    // Whether the last analyze reached game over.
    bool reachedGameOver() const { return finished; }
    // The logic steps the last analyze took.
    int stepsTaken() const { return steps; }

    // The budget of the next analyze (the tests set smaller ones).
    int stepBudget = kStepBudget;

private:
    System* system;
    bool finished = false;
    int steps = 0;
};
