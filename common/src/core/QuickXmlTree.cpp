/*
 * Writes the root element through the builder, then finds it among the visitor's current children
 * and pushes a frame on it, so reading starts where writing does. reset empties nodes, arena and
 * both frame stacks, then does this again.
 */
#include "core/QuickXmlTree.h"

#include <cstring>

QuickXmlTree::QuickXmlTree(TreeVisitor* parent, const String& name)
    : rootName(name),
      visitor(document, parent ? parent->propertyTable() : nullptr, parent ? parent->variables() : nullptr),
      builder(document) {
    openRoot();
}

void QuickXmlTree::openRoot() {
    builder.enter(rootName.c_str());
    QuickXmlNode* top = visitor.frames.empty() ? document.root() : visitor.frames.last().current;
    size_t n = rootName.length();
    for (size_t i = 0; i < top->children.size(); ++i) {
        QuickXmlNode* c = top->children[i];
        if (c->nameLength == n && (n == 0 || std::memcmp(c->name, rootName.c_str(), n) == 0)) {
            VisitorFrame f;
            f.container = top;
            f.current = c;
            f.index = int32_t(i);
            visitor.pushFrame(f);
            return;
        }
    }
}

void QuickXmlTree::reset() {
    QuickXmlNode* root = document.root();
    root->attributes.clear();
    document.releaseNode(root->children);
    root->children.clear();
    document.arena.rewind();
    builder.frames.clear();
    visitor.frames.clear();
    // Rebuilds the root frame the visitor constructor pushes, so openRoot searches the document
    // root again.
    VisitorFrame top;
    top.current = root;
    top.index = 0;
    visitor.pushFrame(top);
    openRoot();
}
