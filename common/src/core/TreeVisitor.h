#pragma once
// TreeVisitor: the interface through which every object reads itself from a
// document. A visitor is a cursor with a stack of levels: enter a named child
// or walk all children, read attributes of the element it stands on, read the
// "value" attribute of a named child, leave again.
//
// Readers never fail loudly: a missing attribute, child or value leaves the
// output exactly as it was, so callers set their defaults first and then
// read. Readers return the visitor so that calls chain.
//
// Walking children:
//   if (v.enterFirstChild()) {
//       while (v.next()) { ... v.name(), v.attr(...), v.enter(...)/v.leave() ... }
//       v.leave();
//   }
#include <cstddef>
#include <cstdint>

#include "HashMap"
#include "RefPtr"
#include "String"
#include "core/StringSpan.h"
#include "core/TreeNavigator.h"
#include "core/Variable.h"

struct Vec2f;
struct Vec3f;
struct Vec4f;
struct Mat4f;
class PropertyTable;

class TreeVisitor : public TreeNavigator {
public:
    // Attribute readers: the attribute of that name on the current element,
    // property references expanded. The text form writes both pointer and
    // length, and only when text is not null.
    virtual TreeVisitor& attr(const char* name, const char** text, size_t* length) = 0;
    virtual TreeVisitor& attr(const char* name, String* out) = 0;
    virtual TreeVisitor& attr(const char* name, bool* out) = 0;
    virtual TreeVisitor& attr(const char* name, int* out) = 0;
    virtual TreeVisitor& attr(const char* name, int64_t* out) = 0;
    virtual TreeVisitor& attr(const char* name, unsigned* out) = 0;
    virtual TreeVisitor& attr(const char* name, float* out) = 0;
    virtual TreeVisitor& attr(const char* name, Vec2f* out) = 0;
    virtual TreeVisitor& attr(const char* name, Vec3f* out) = 0;
    virtual TreeVisitor& attr(const char* name, Vec4f* out) = 0;
    // The attribute's text as written, without expansion.
    virtual TreeVisitor& rawAttr(const char* name, StringSpan* out) = 0;

    // Reads like attr and keeps target bound: to the variable registry (by
    // object, element and attribute name) and to the property of a whole
    // property reference. The returned token undoes the binding.
    virtual RegTokenRet varAttr(const char* name, float* target, bool noBind, bool* changed) = 0;
    virtual RegTokenRet varAttr(const char* name, String* target, bool noBind, bool* changed) = 0;

    // The "value" attribute (or, for vectors, the "x" "y" "z" "w" attributes)
    // of the first child named childName, never expanded.
    virtual TreeVisitor& value(const char* childName, String* out) = 0;
    virtual TreeVisitor& value(const char* childName, int* out) = 0;
    virtual TreeVisitor& value(const char* childName, unsigned* out) = 0;
    virtual TreeVisitor& value(const char* childName, float* out) = 0;
    virtual TreeVisitor& value(const char* childName, Vec2f* out) = 0;
    virtual TreeVisitor& value(const char* childName, Vec3f* out) = 0;
    virtual TreeVisitor& value(const char* childName, Vec4f* out) = 0;
    virtual TreeVisitor& value(const char* childName, Mat4f* out) = 0;
    virtual TreeVisitor& value(const char* childName, bool* out) = 0;

    // The current element's tag name.
    virtual String name() = 0;
    // Opens a level over the current element's children (false when it has
    // none); next() then steps onto each child in turn.
    virtual bool enterFirstChild() = 0;
    virtual bool next() = 0;

    virtual VariableRegistry* variables() = 0;
    virtual PropertyTable* propertyTable() = 0;

    // The current element's subtree as XML text; print writes it to stdout.
    virtual void print() = 0;
    virtual String toString() = 0;
};
