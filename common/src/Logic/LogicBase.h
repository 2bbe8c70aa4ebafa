#pragma once
// The interface of every logic object a scene document creates by element
// name. An object reads itself through a chain of deSerialize forms of
// decreasing width: each form passes the call on to the next narrower one,
// so a class overrides only the form whose arguments it needs. 0 means
// success; the narrowest default fails with -1.
#include "String"

class System;
class AudioSystem;
class GraphicsEngine;
class PhysicsEngine;
class LogicEngine;
class TreeVisitor;

class LogicBase {
public:
    virtual ~LogicBase() {}
    virtual String getName() = 0;
    virtual int deSerialize(System* system, AudioSystem*, GraphicsEngine* graphics, PhysicsEngine* physics,
                            LogicEngine* logic, TreeVisitor& visitor, bool flag) {
        return deSerialize(system, graphics, physics, logic, visitor, flag);
    }
    virtual int deSerialize(System* system, GraphicsEngine* graphics, PhysicsEngine*, LogicEngine* logic,
                            TreeVisitor& visitor, bool flag) {
        return deSerialize(system, graphics, logic, visitor, flag);
    }
    virtual int deSerialize(System* system, GraphicsEngine*, LogicEngine* logic, TreeVisitor& visitor, bool flag) {
        return deSerialize(system, logic, visitor, flag);
    }
    virtual int deSerialize(System*, LogicEngine*, TreeVisitor&, bool) { return -1; }
    virtual void lateUpdate() {}
};
