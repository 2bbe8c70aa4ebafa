#pragma once
// Where the main package's interface starts its level replay: the
// "levelsFile" and "levelsInit" attributes of the first interface document
// that carries both (the heads-up display's element); failing that,
// "scenes/levels.xml" with its first state machine in its start state.
#include <string>

class System;

namespace kvtest {

struct LevelScript {
    std::string file;    // with the package prefix "world:" when it had none
    std::string object;  // the two halves of "levelsInit"
    std::string state;
};

// Reads "scenes/ui_logic.xml" and "scenes/ui_graphics.xml" of the package
// mounted as "world"; false when there is no level script.
bool findLevelScript(System* system, LevelScript& out);

}  // namespace kvtest
