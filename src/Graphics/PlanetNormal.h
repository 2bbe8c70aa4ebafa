#pragma once
// The direction of the "<name>:PlanetNormal" messages of the objects placed
// on the planet: three decimal numbers separated by colons ("x:y:z"); a
// field that is not a number reads as 0.
#include "String"
#include "Vec3f"

// The normalised direction of text in *out. False, with a log line naming
// who, when text has fewer than three fields or its direction has length 0
// or is not finite; *out is then untouched.
bool parsePlanetNormal(const String& text, const char* who, Vec3f* out);
