/*
 * Appends elements and attributes to a QuickXmlDocument. enter allocates a node, copies its name
 * into the document arena, hangs it under the innermost entered element (or the document root when
 * none is entered) and pushes a frame; leave pops it. attr writes onto the innermost entered
 * element, and value adds a leaf child to it without entering it. Typed overloads first turn their
 * value into text, which the visitor parses back.
 */
#include "core/QuickXmlTreeBuilder.h"

#include <cstring>

#include "Mat4f"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "core/Log.h"
#include "core/TreeVisitor.h"

namespace {

// Fixed five decimals: 1.0f gives "1.00000" and 0.333333f gives "0.33333"; smaller digits are
// lost.
String floatText(float v) { return String::format("%.5f", double(v)); }

}  // namespace

bool QuickXmlTreeBuilder::enter(const char* name) {
    // With no frame open the node goes under the document root, so enter never fails.
    QuickXmlNode* parent = frames.empty() ? root : frames.last().node;
    QuickXmlNode* node = document->allocNode();
    size_t n = std::strlen(name);
    node->name = document->copyText(name, n);
    node->nameLength = uint32_t(n);
    parent->children.push_back(document->arena, node);
    Frame f;
    f.parent = parent;
    f.node = node;
    frames.push_back(f);
    return true;
}

void QuickXmlTreeBuilder::leave() {
    // Popping an empty stack does nothing, so extra leave calls do not underflow.
    if (!frames.empty()) frames.pop();
}

QuickXmlNode* QuickXmlTreeBuilder::open(const char* what, const char* name) {
    // The document root is never returned here, because it is only a parent when the stack is
    // empty; writes in that state are logged and dropped.
    if (frames.empty()) {
        logError("QuickXmlTreeBuilder: %s \"%s\" written with no open element", what, name);
        return nullptr;
    }
    return frames.last().node;
}

void QuickXmlTreeBuilder::addAttr(QuickXmlNode* node, const char* name, const char* text, size_t length) {
    size_t n = std::strlen(name);
    // Name and text are copied with explicit lengths, so the caller's buffers may go away
    // afterwards.
    QuickXmlAttribute a{document->copyText(name, n), n, document->copyText(text, length), length};
    node->attributes.push_back(document->arena, a);
}

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, const char* text) {
    if (QuickXmlNode* node = open("attribute", name))
        addAttr(node, name, text ? text : "", text ? std::strlen(text) : 0);
    return *this;
}

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, const String& text) { return attr(name, text.c_str()); }

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, bool v) { return attr(name, v ? "true" : "false"); }

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, int v) { return attr(name, String::format("%d", v)); }

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, int64_t v) {
    // Cast to long long so the argument matches %lld whatever type int64_t is.
    return attr(name, String::format("%lld", static_cast<long long>(v)));
}

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, unsigned v) { return attr(name, String::format("%u", v)); }

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, float v) { return attr(name, floatText(v)); }

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, const Vec2f& v) {
    // Components are space-separated, e.g. (1, 2) becomes "1.00000 2.00000", the form the
    // visitor's toFloats reads back.
    return attr(name, String::format("%.5f %.5f", double(v.x), double(v.y)));
}

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, const Vec3f& v) {
    return attr(name, String::format("%.5f %.5f %.5f", double(v.x), double(v.y), double(v.z)));
}

TreeBuilder& QuickXmlTreeBuilder::attr(const char* name, const Vec4f& v) {
    return attr(name, String::format("%.5f %.5f %.5f %.5f", double(v.x), double(v.y), double(v.z), double(v.w)));
}

TreeBuilder& QuickXmlTreeBuilder::copyAttr(const char* name, TreeVisitor& from) {
    StringSpan raw;
    from.rawAttr(name, &raw);
    // An empty source value adds nothing; otherwise the text rawAttr gives is copied as is.
    if (raw.length == 0) return *this;
    if (QuickXmlNode* node = open("attribute", name)) addAttr(node, name, raw.text, raw.length);
    return *this;
}

void QuickXmlTreeBuilder::addChild(const char* childName, const char* const* names, const String* texts, int count) {
    QuickXmlNode* parent = open("value", childName);
    if (!parent) return;
    // The child is filled before it is appended and is never pushed as a frame, so later attr
    // calls still land on the parent.
    QuickXmlNode* child = document->allocNode();
    size_t n = std::strlen(childName);
    child->name = document->copyText(childName, n);
    child->nameLength = uint32_t(n);
    for (int k = 0; k < count; ++k) addAttr(child, names[k], texts[k].c_str(), texts[k].length());
    parent->children.push_back(document->arena, child);
}

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, const char* text) {
    // Single texts go into a "value" attribute, the name the visitor's child reads look for.
    static const char* const names[] = {"value"};
    String t(text ? text : "");
    addChild(childName, names, &t, 1);
    return *this;
}

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, const String& text) {
    return value(childName, text.c_str());
}

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, bool v) {
    return value(childName, v ? "true" : "false");
}

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, int v) {
    return value(childName, String::format("%d", v));
}

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, unsigned v) {
    return value(childName, String::format("%u", v));
}

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, float v) { return value(childName, floatText(v)); }

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, const Vec2f& v) {
    // One attribute per component, e.g. x="1.00000" y="2.00000", so the reader can take them one
    // by one.
    static const char* const names[] = {"x", "y"};
    String t[] = {floatText(v.x), floatText(v.y)};
    addChild(childName, names, t, 2);
    return *this;
}

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, const Vec3f& v) {
    static const char* const names[] = {"x", "y", "z"};
    String t[] = {floatText(v.x), floatText(v.y), floatText(v.z)};
    addChild(childName, names, t, 3);
    return *this;
}

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, const Vec4f& v) {
    static const char* const names[] = {"x", "y", "z", "w"};
    String t[] = {floatText(v.x), floatText(v.y), floatText(v.z), floatText(v.w)};
    addChild(childName, names, t, 4);
    return *this;
}

TreeBuilder& QuickXmlTreeBuilder::value(const char* childName, const Mat4f& v) {
    String t;
    // All 16 entries in m order are comma-joined into one value text; the reader skips one
    // separator byte of any kind, so the commas parse back.
    for (int i = 0; i < 16; ++i) {
        if (i) t += ',';
        t += floatText(v.m[i]);
    }
    return value(childName, t);
}
