#pragma once
// Live variables of a scene: an attribute read with TreeVisitor::varAttr stays
// bound to its object's field, so that logic objects (animations) can write
// the field later through a VariableAccessor.
//
// The registry maps an object name to a Variable; a Variable maps attribute
// name -> element name -> VariableBinding. Entries are only ever added: they
// live as long as the registry (owned by the graphics engine).
#include "HashMap"
#include "RefPtr"
#include "String"
#include "Vector"

class VariableBinding;

// A write handle on a binding. It holds its binding without a reference: an
// accessor is not used once the registry's owner is gone. Releasing the
// binding's token detaches every accessor (binding null, both flags false).
//
// "attached" is set for accessors handed out by getVariableAccessor, which
// enters them in the binding's list; only reading needs it. An accessor made
// with create() alone may still claim and write: the claim clears the
// listed accessors, so the last claimer writes either way.
class VariableAccessor {
public:
    VariableBinding* binding = nullptr;
    bool attached = false;
    bool active = false;

    // A new accessor on binding, neither attached nor active, not entered in
    // the binding's list.
    static RefPtr<VariableAccessor> create(const RefPtr<VariableBinding>& binding);

    // Makes this accessor the one that writes: false when it has no binding
    // or the binding has no target; otherwise every other accessor of the
    // binding stands aside.
    bool claim();
    // Stores v at the target and raises the changed flag, when active and
    // the binding has a target.
    void write(float v);
    // The current value of the target; fallback when detached or unbound.
    float read(float fallback = 0.0f) const;
};

// One live attribute: where writes go and who may write.
class VariableBinding {
public:
    float* target = nullptr;
    bool* changed = nullptr;
    Vector<RefPtr<VariableAccessor>, 10> accessors;
    // Counts the varAttr calls that took this binding; a releasing token
    // detaches the binding only while it is still the last one to take it.
    uint32_t generation = 0;
};

// Every binding of one named object.
class Variable {
public:
    typedef HashMap<String, RefPtr<VariableBinding>> ElementMap;

    String typeName;
    // attribute name -> (element name -> binding)
    HashMap<String, ElementMap> bindings;
};

typedef HashMap<String, RefPtr<Variable>> VariableRegistry;

// Looks up (object, element, attribute) and, when a binding is there, makes
// an attached accessor on it and appends it to the binding's list. Empty
// reference when nothing is bound under that key.
RefPtr<VariableAccessor> getVariableAccessor(VariableRegistry* registry, const String& objectName,
                                             const String& elementName, const String& attributeName);
