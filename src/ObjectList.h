#pragma once
// ObjectList: the logic element through which a logic document pulls in a
// graphics sub-scene. It reads the "Graphics" section of "scenes/" + its
// "file" from the package "world" into the graphics engine it is handed,
// and owns the graphics objects so created for as long as it lives.
//
// XML: <ObjectList name="..." file="..."/>, no children. It registers with
// no engine and observes no messages.
#include "Logic/LogicBase.h"
#include "String"

class GraphicsBase;
template <class T>
class EngineObjectLoader;

class ObjectList : public LogicBase {
public:
    ObjectList();
    // Destroys the sub-scene's objects, last created first.
    ~ObjectList() override;
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    // Loads the sub-scene through a new loader (dropping any earlier one
    // with its objects). The loader's result: 0, or -1 when an element of
    // the sub-scene document failed (logged with the document and the
    // element).
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    String name;
    String file;
    EngineObjectLoader<GraphicsBase>* loader;
};
