/*
 * Declares the builder's write state: a stack of entered elements over one borrowed document, plus
 * a root pointer used when the stack is empty. Each TreeBuilder override returns the builder so
 * calls can be chained.
 */
#pragma once
// QuickXmlTreeBuilder: the TreeBuilder that appends elements to a
// QuickXmlDocument. Names and values are copied into the document's arena;
// every typed value is formatted into text first.
#include "Vector"
#include "core/QuickXmlDocument.h"
#include "core/TreeBuilder.h"

class QuickXmlTreeBuilder : public TreeBuilder {
public:
    // One entered element together with the element it was appended to.
    struct Frame {
        QuickXmlNode* parent = nullptr;
        QuickXmlNode* node = nullptr;
    };

    QuickXmlDocument* document;
    // Stack of entered elements; the last one receives attr and value writes, and when the stack
    // is empty enter appends to root.
    Vector<Frame, 10> frames;
    // Taken once at construction, so the document's root node must stay the same object across
    // resets.
    QuickXmlNode* root;

    // Keeps only a pointer, so the document must outlive the builder.
    explicit QuickXmlTreeBuilder(QuickXmlDocument& doc) : document(&doc), root(doc.root()) {}

    bool enter(const char* name) override;
    void leave() override;
    TreeBuilder& self() override { return *this; }

    TreeBuilder& attr(const char* name, const char* text) override;
    TreeBuilder& attr(const char* name, const String& text) override;
    TreeBuilder& attr(const char* name, bool v) override;
    TreeBuilder& attr(const char* name, int v) override;
    TreeBuilder& attr(const char* name, int64_t v) override;
    TreeBuilder& attr(const char* name, unsigned v) override;
    TreeBuilder& attr(const char* name, float v) override;
    TreeBuilder& attr(const char* name, const Vec2f& v) override;
    TreeBuilder& attr(const char* name, const Vec3f& v) override;
    TreeBuilder& attr(const char* name, const Vec4f& v) override;
    TreeBuilder& copyAttr(const char* name, TreeVisitor& from) override;

    TreeBuilder& value(const char* childName, const char* text) override;
    TreeBuilder& value(const char* childName, const String& text) override;
    TreeBuilder& value(const char* childName, bool v) override;
    TreeBuilder& value(const char* childName, int v) override;
    TreeBuilder& value(const char* childName, unsigned v) override;
    TreeBuilder& value(const char* childName, float v) override;
    TreeBuilder& value(const char* childName, const Vec2f& v) override;
    TreeBuilder& value(const char* childName, const Vec3f& v) override;
    TreeBuilder& value(const char* childName, const Vec4f& v) override;
    TreeBuilder& value(const char* childName, const Mat4f& v) override;

private:
    // The open element, or null (logged) when none is open.
    QuickXmlNode* open(const char* what, const char* name);
    void addAttr(QuickXmlNode* node, const char* name, const char* text, size_t length);
    // Appends an unentered child carrying the named texts.
    void addChild(const char* childName, const char* const* names, const String* texts, int count);

    // Copying is disabled; the frames point into one document.
    QuickXmlTreeBuilder(const QuickXmlTreeBuilder&) = delete;
    QuickXmlTreeBuilder& operator=(const QuickXmlTreeBuilder&) = delete;
};
