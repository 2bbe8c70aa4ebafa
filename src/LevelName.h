#pragma once
// The names the playback bar gives a level skip: "level-300" stands for the
// first sub-level of level 3 (major x 100 + minor), the level the universe
// makes the next level at and the dial shows while that level sets up.
#include "String"

// The sub-level a level name stands for ("level-300" is 300), or 0 when the
// text is not such a name: "level-" and decimal digits alone, 1 to 99999.
int namedLevel(const String& text);
