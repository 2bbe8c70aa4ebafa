#pragma once
// MeshParseHelper: reads a mesh description document, "scenes/" + file,
// whose root "Graphics" lists "Include" elements; each names (attribute
// "file", relative to "scenes/") a document whose root "Graphics" lists
// "MeshGraphics" elements. Other children are ignored at both levels, so
// meshes directly in the named document are not read and includes do not
// nest. Attribute values resolve against the System's variable table.
//
// Document file names are checked like every resource name: absolute names
// and names that climb out of "scenes/" are not found.
#include <functional>

#include "String"

class System;
class TreeVisitor;

class MeshParseHelper {
public:
    // Called with the visitor standing on one "MeshGraphics" element, in
    // document order (includes in order, elements in order inside each);
    // false stops the walk.
    typedef std::function<bool(TreeVisitor&)> MeshReader;

    // Walks the named document and its includes. False, with one log line,
    // when a document is missing or a mesh could not be read; meshes read
    // before stay read.
    static bool parse(const String& file, System* system, const MeshReader& readMesh);
};
