#pragma once
// QuickXmlTree: a small tree built in memory and read back at once: an empty
// document, a visitor and a builder over it, and one open root element on
// which both stand. A tree may borrow the property table and variable
// registry of a parent visitor, so that references and bindings in the
// written attributes resolve as they would in the owner's own document.
#include "String"
#include "core/QuickXmlDocument.h"
#include "core/QuickXmlTreeBuilder.h"
#include "core/QuickXmlTreeVisitor.h"

class QuickXmlTree {
public:
    String rootName;
    QuickXmlDocument document;
    QuickXmlTreeVisitor visitor;
    QuickXmlTreeBuilder builder;

    QuickXmlTree(TreeVisitor* parent, const String& rootName);

    // Empties the tree (keeping node blocks and the first arena block for
    // reuse) and opens a fresh root element.
    void reset();

private:
    void openRoot();
    QuickXmlTree(const QuickXmlTree&) = delete;
    QuickXmlTree& operator=(const QuickXmlTree&) = delete;
};
