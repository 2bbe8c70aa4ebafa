#pragma once
// Property: one named text value of a PropertyTable, shared through RefPtr.
// Besides its value it keeps the fields of scene objects that follow it:
// every Property::set copies the new value into the bound strings, its
// number into the bound floats, and raises the bound changed flags. The
// targets belong to their objects; whoever adds one removes it before the
// target goes away (the binding tokens of the tree visitor do this).
#include "String"
#include "Vector"

class Property {
public:
    String value;
    Vector<String*, 10> stringTargets;
    Vector<float*, 10> floatTargets;
    Vector<bool*, 10> changedFlags;

    Property() {}
    explicit Property(const String& initial) : value(initial) {}

    // Stores newValue and tells every target, even when the value is unchanged.
    void set(const String& newValue);

    void addStringTarget(String* target) { stringTargets.push_back(target); }
    void addFloatTarget(float* target) { floatTargets.push_back(target); }
    void addChangedFlag(bool* flag) { changedFlags.push_back(flag); }

    // Each removes the first equal pointer only; an absent one is ignored.
    void removeStringTarget(String* target) { stringTargets.removeFirst(target); }
    void removeFloatTarget(float* target) { floatTargets.removeFirst(target); }
    void removeChangedFlag(bool* flag) { changedFlags.removeFirst(flag); }

private:
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
};
