#pragma once
// TreeBuilder: the writing counterpart of TreeVisitor. An object writes
// itself as elements with typed attributes; every value is stored as text.
// enter() opens a child of the current element, leave() closes it; attr(),
// copyAttr() and value() need an open element.
#include <cstdint>

#include "String"
#include "core/TreeNavigator.h"

struct Vec2f;
struct Vec3f;
struct Vec4f;
struct Mat4f;
class TreeVisitor;

class TreeBuilder : public TreeNavigator {
public:
    virtual TreeBuilder& self() = 0;

    // Appends an attribute to the current element (a repeated name gives a
    // second attribute).
    virtual TreeBuilder& attr(const char* name, const char* text) = 0;
    virtual TreeBuilder& attr(const char* name, const String& text) = 0;
    virtual TreeBuilder& attr(const char* name, bool v) = 0;
    virtual TreeBuilder& attr(const char* name, int v) = 0;
    virtual TreeBuilder& attr(const char* name, int64_t v) = 0;
    virtual TreeBuilder& attr(const char* name, unsigned v) = 0;
    virtual TreeBuilder& attr(const char* name, float v) = 0;
    virtual TreeBuilder& attr(const char* name, const Vec2f& v) = 0;
    virtual TreeBuilder& attr(const char* name, const Vec3f& v) = 0;
    virtual TreeBuilder& attr(const char* name, const Vec4f& v) = 0;
    // Copies the raw text of the visitor's attribute name, when it is there
    // and not empty.
    virtual TreeBuilder& copyAttr(const char* name, TreeVisitor& from) = 0;

    // Appends a child element childName carrying the value (the child is not
    // entered).
    virtual TreeBuilder& value(const char* childName, const char* text) = 0;
    virtual TreeBuilder& value(const char* childName, const String& text) = 0;
    virtual TreeBuilder& value(const char* childName, bool v) = 0;
    virtual TreeBuilder& value(const char* childName, int v) = 0;
    virtual TreeBuilder& value(const char* childName, unsigned v) = 0;
    virtual TreeBuilder& value(const char* childName, float v) = 0;
    virtual TreeBuilder& value(const char* childName, const Vec2f& v) = 0;
    virtual TreeBuilder& value(const char* childName, const Vec3f& v) = 0;
    virtual TreeBuilder& value(const char* childName, const Vec4f& v) = 0;
    virtual TreeBuilder& value(const char* childName, const Mat4f& v) = 0;
};
