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

#include "RefPtr"
#include "String"
#include "Vector"

class System;
class TreeVisitor;
class GraphicsEngine;
class MeshGraphics;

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
    // Appends one activated mesh per element to meshes (a mesh whose file
    // is missing too, without geometry). The meshes are taken out of the
    // engine's draw lists: their owner draws them; they stay on its
    // pre-render list.
    static bool parse(const String& file, System* system, GraphicsEngine* engine, Vector<RefPtr<MeshGraphics>>& meshes);
};
