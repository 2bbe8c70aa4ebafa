#pragma once
// QuickXmlTreeVisitor: the TreeVisitor over a QuickXmlDocument. It walks the
// tree with a stack of frames (the last frame is the current level), expands
// property references in attribute values against its PropertyTable and
// binds varAttr attributes into its variable registry. It writes no log
// lines: callers check state() and report in their own words.
#include <cstdint>

#include "RefPtr"
#include "String"
#include "Vector"
#include "core/Property.h"
#include "core/QuickXmlDocument.h"
#include "core/TreeVisitor.h"

class PropertyTable;

// One level of the visitor's stack.
struct VisitorFrame {
    QuickXmlNode* container = nullptr;  // whose children this level walks; null on the root frame
    QuickXmlNode* current = nullptr;    // the element this level stands on
    const char* nameText = nullptr;     // the current element's "name" once read
    uint64_t nameLength = 0;            // 0: no name remembered
    int32_t index = -1;                 // position of current among container's children
};

class QuickXmlTreeVisitor : public TreeVisitor {
public:
    QuickXmlDocument* ownedDocument;
    QuickXmlDocument* document;
    PropertyTable* properties;
    VariableRegistry* variableRegistry;
    Vector<VisitorFrame, 10> frames;

    // Visits doc without owning it.
    QuickXmlTreeVisitor(QuickXmlDocument& doc, PropertyTable* properties, VariableRegistry* variables);
    // Parses text as XML (character data not kept) into a document of its
    // own. The text is not copied: the caller keeps it alive.
    QuickXmlTreeVisitor(const uint8_t* text, size_t length, PropertyTable* properties, VariableRegistry* variables);
    ~QuickXmlTreeVisitor() override;

    int state() const { return document->state(); }
    void pushFrame(const VisitorFrame& frame) { frames.push_back(frame); }

    // Expands the property references of a's value into out; returns the
    // property of a whole reference (empty otherwise). numeric picks the
    // value a missing property without default is created with: "0" or "".
    RefPtr<Property> expandValue(const QuickXmlAttribute& a, bool numeric, StringSpan* out);

    bool enter(const char* name) override;
    void leave() override;

    TreeVisitor& attr(const char* name, const char** text, size_t* length) override;
    TreeVisitor& attr(const char* name, String* out) override;
    TreeVisitor& attr(const char* name, bool* out) override;
    TreeVisitor& attr(const char* name, int* out) override;
    TreeVisitor& attr(const char* name, int64_t* out) override;
    TreeVisitor& attr(const char* name, unsigned* out) override;
    TreeVisitor& attr(const char* name, float* out) override;
    TreeVisitor& attr(const char* name, Vec2f* out) override;
    TreeVisitor& attr(const char* name, Vec3f* out) override;
    TreeVisitor& attr(const char* name, Vec4f* out) override;
    TreeVisitor& rawAttr(const char* name, StringSpan* out) override;

    RegTokenRet varAttr(const char* name, float* target, bool noBind, bool* changed) override;
    RegTokenRet varAttr(const char* name, String* target, bool noBind, bool* changed) override;

    TreeVisitor& value(const char* childName, String* out) override;
    TreeVisitor& value(const char* childName, int* out) override;
    TreeVisitor& value(const char* childName, unsigned* out) override;
    TreeVisitor& value(const char* childName, float* out) override;
    TreeVisitor& value(const char* childName, Vec2f* out) override;
    TreeVisitor& value(const char* childName, Vec3f* out) override;
    TreeVisitor& value(const char* childName, Vec4f* out) override;
    TreeVisitor& value(const char* childName, Mat4f* out) override;
    TreeVisitor& value(const char* childName, bool* out) override;

    String name() override;
    bool enterFirstChild() override;
    bool next() override;

    VariableRegistry* variables() override { return variableRegistry; }
    PropertyTable* propertyTable() override { return properties; }

    void print() override;
    String toString() override;

    // The number rules of attribute texts (only the first n bytes count; a
    // blank is the space character only).
    static bool toBool(const char* s, size_t n);
    static int32_t toInt(const char* s, size_t n);
    static int64_t toInt64(const char* s, size_t n);
    // Reads one number; *used (when given) receives the bytes it took.
    static float toFloat(const char* s, size_t n, size_t* used = nullptr);
    // Reads count numbers, each followed by one separator byte.
    static void toFloats(const char* s, size_t n, float* out, int count);

private:
    QuickXmlNode* currentNode() const { return frames.empty() ? nullptr : frames.last().current; }
    // The current element's attribute of that name (remembering "name").
    const QuickXmlAttribute* findAttr(const char* name);
    // The "value" attribute of the first child named childName.
    const QuickXmlAttribute* findChildValue(const char* childName, QuickXmlNode** child);
    // An expanded attribute text, or false when the attribute is missing.
    bool expanded(const char* name, bool numeric, StringSpan* out);
    template <int N>
    void vectorValue(const char* childName, float* components);
    // The remembered name of a frame, or its element's "name" attribute.
    StringSpan frameName(VisitorFrame& f);
    // Object and element name under which the current element binds.
    bool bindingKeys(String* objectName, String* elementName);

    QuickXmlTreeVisitor(const QuickXmlTreeVisitor&) = delete;
    QuickXmlTreeVisitor& operator=(const QuickXmlTreeVisitor&) = delete;
};
