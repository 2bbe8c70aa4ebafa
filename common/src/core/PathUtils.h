#pragma once
// Resolving resource paths relative to one another.
#include "String"

// Resolves relative against base. A resource path is an optional mount
// prefix ("name:") followed by '/'-separated components. The base is a file
// path (its last component is dropped) or a directory ending in '/' (its
// empty last component is dropped). A prefix on relative wins over one on
// base; base's directory is used in both cases. Each ".." cancels the
// component before it in one left-to-right pass; nothing else is normalised
// ("." and empty components stay, and relative is never absolute). An empty
// base gives relative unchanged.
String joinPath(const String& base, const String& relative);
