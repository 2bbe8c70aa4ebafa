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
    loader = nullptr;
    if (!graphics) {
        logError("ObjectList %s: no graphics engine to load \"%s\" into", name.c_str(), file.c_str());
        return -1;
    }
    loader = new EngineObjectLoader<GraphicsBase>(system, graphics);
    return loader->load("world", joinPath("scenes/", file));
}
