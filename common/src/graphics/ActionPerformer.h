#pragma once
// Optional capability of a drawable object: named actions started and
// stopped by scene logic. Objects are never deleted through this interface.
#include <functional>

#include "String"

class ActionPerformer {
public:
    // The int results are statuses of the implementer's choosing.
    virtual int startAction(const String& name) = 0;
    // done is called with a result text when the action ends.
    virtual int startActionForResult(const String& name, std::function<void(const String&)> done) = 0;
    virtual void stopAction(const String& name) = 0;

protected:
    ~ActionPerformer() {}
};
