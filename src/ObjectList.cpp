/*
 * Loads a graphics sub-scene for a logic document. deSerialize reads the name and file attributes
 * and replaces any earlier loader with a new one bound to the given graphics engine; that loader
 * reads "scenes/" plus the file from "world". The destructor deletes the loader along with its
 * objects.
 */
#include "ObjectList.h"

#include "EngineObjectLoaders.h"
#include "core/Log.h"
#include "core/PathUtils.h"
#include "core/TreeVisitor.h"

ObjectList::ObjectList() : loader(nullptr) {}

ObjectList::~ObjectList() { delete loader; }

int ObjectList::deSerialize(System* system, GraphicsEngine* graphics, LogicEngine*, TreeVisitor& visitor, bool) {
    visitor.attr("name", &name).attr("file", &file);
    delete loader;
    // The pointer is reset so that a missing graphics engine leaves no deleted pointer behind for
    // the destructor.
    loader = nullptr;
    if (!graphics) {
        logError("ObjectList %s: no graphics engine to load \"%s\" into", name.c_str(), file.c_str());
        return -1;
    }
    loader = new EngineObjectLoader<GraphicsBase>(system, graphics);
    String path = joinPath("scenes/", file);
    int result = loader->load("world", path);
    // The list fails with its document: the level's loader drops it and
    // with it every object the document made.
    if (result != 0)
        logError("ObjectList %s: the document \"%s\" failed at its element %s; the level goes without it", name.c_str(),
                 path.c_str(), loader->firstFailure.c_str());
    return result;
}
