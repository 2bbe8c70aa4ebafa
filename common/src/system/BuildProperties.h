#pragma once
// Build properties: the key = value lines of a package's "res/build.prop",
// copied into the root system's PropertyTable.
#include "String"

class System;

// Copies the build properties of package into the root system's property
// table. Entries with an empty value are skipped; existing properties get the
// new value without their bound targets being told. A missing file changes
// nothing.
void loadBuildProperties(System* system, const String& package);
