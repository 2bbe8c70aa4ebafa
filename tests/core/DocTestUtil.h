#pragma once
// Test helpers for documents: parse from a std::string that the helper keeps
// alive, and a compact text form of a tree for strong assertions:
//   name{attr=value;...}(child child ...)
#include <string>

#include "core/QuickXmlDocument.h"

struct ParsedDoc {
    std::string source;
    QuickXmlDocument doc;
    ParsedDoc(std::string text, int format, int flags = 0)
        : source(std::move(text)), doc(reinterpret_cast<const uint8_t*>(source.data()), source.size(), format, flags) {}
};

inline std::string dumpTree(const QuickXmlNode* n) {
    std::string s(n->name ? std::string(n->name, n->nameLength) : std::string());
    if (!n->attributes.empty()) {
        s += "{";
        for (size_t i = 0; i < n->attributes.size(); ++i) {
            const QuickXmlAttribute& a = n->attributes[i];
            if (i) s += ";";
            s += std::string(a.name ? a.name : "", a.nameLength) + "=" +
                 std::string(a.value ? a.value : "", a.valueLength);
        }
        s += "}";
    }
    if (!n->children.empty()) {
        s += "(";
        for (size_t i = 0; i < n->children.size(); ++i) {
            if (i) s += " ";
            s += dumpTree(n->children[i]);
        }
        s += ")";
    }
    return s;
}

inline std::string str(const String& s) { return std::string(s.c_str(), s.length()); }
