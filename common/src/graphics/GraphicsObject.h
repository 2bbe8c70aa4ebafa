#pragma once
// GraphicsObject: what most scene objects share under GraphicsBase, so that
// each writes only what differs: a name, its filing descriptor, a position
// and a visibility flag, with the interface's accessors over them. The engine
// still sees GraphicsBase only; an object whose place or visibility comes
// from its own state overrides getPosition or isVisible.
#include "Vec3f"

#include "String"
#include "graphics/Animatable.h"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsInfo.h"

class GraphicsObject : public GraphicsBase {
public:
    String getName() override { return name; }
    bool isVisible() override { return visible; }
    GraphicsInfo* getInfo() override { return &info; }
    const Vec3f* getPosition() override { return &position; }

    void setName(const String& value) { name = value; }
    void setVisible(bool value) { visible = value; }
    void setPosition(const Vec3f& value) { position = value; }

    String name;
    GraphicsInfo info;
    Vec3f position{0.0f, 0.0f, 0.0f};
    bool visible = true;
};

// The same for objects that the engine also advances every frame: the one
// name answers both interfaces.
class AnimatedGraphicsObject : public GraphicsObject, public Animatable {
public:
    String getName() override { return name; }
};
