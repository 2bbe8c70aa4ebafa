// doctool: reads an XML, JSON or key = value document the way the engine
// does, prints its parse state and writes it back as XML or JSON.
//
//   doctool [--format xml|json|kv] [--to xml|json|none] [--keep-text] [--check] FILE
//
// The first output line is "state: Complete", "state: Incomplete" or
// "state: Error"; a document that is not complete has a second line
// "stopped at byte N (line L, column C)" saying where the parser stopped;
// the written document follows. --check also writes the
// document, parses the text again and prints "round trip: same" or
// "round trip: differs". The format is taken from the file name when not
// given (.json: JSON; .prop, .properties, .kv: key = value; else XML).
// Exit status: 0 when the document is Complete (and, with --check, reads
// back the same), 1 otherwise, 2 for a usage error or an unreadable file.
#include <cstdio>
#include <cstring>

#include "String"
#include "core/QuickXmlDocument.h"
#include "core/RegularFile.h"

namespace {

int usage(FILE* out) {
    std::fprintf(out,
                 "usage: doctool [--format xml|json|kv] [--to xml|json|none] [--keep-text] [--check] FILE\n"
                 "Parses an XML, JSON or key = value document as the engine does, prints its\n"
                 "parse state and writes the document back (XML by default for XML files,\n"
                 "JSON for the others). --check parses the written text again and compares.\n");
    return out == stdout ? 0 : 2;
}

const char* stateName(int state) {
    switch (state) {
        case QuickXmlDocument::Complete:
            return "Complete";
        case QuickXmlDocument::Error:
            return "Error";
        default:
            return "Incomplete";
    }
}

// XML: each top-level node in turn (one element for an XML document);
// JSON: the root as one object.
String writeDocument(const QuickXmlDocument& doc, bool asXml) {
    if (!asXml) return doc.toJsonDocument();
    String out;
    for (const QuickXmlNode* c : doc.root()->children) QuickXmlDocument::writeXml(0, c, out);
    return out;
}

// Where the parser stopped in a document that is not complete: the byte
// offset, with the line and column (both from 1, the column in bytes).
void printStop(const QuickXmlDocument& doc, const String& text) {
    const char* t = text.c_str();
    size_t offset = doc.cursor ? size_t(doc.cursor - reinterpret_cast<const uint8_t*>(t)) : 0;
    if (offset > text.length()) offset = text.length();
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (t[i] != '\n') continue;
        ++line;
        lineStart = i + 1;
    }
    std::printf("stopped at byte %zu (line %zu, column %zu)\n", offset, line, offset - lineStart + 1);
}

bool endsWith(const char* s, const char* suffix) {
    size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

}  // namespace

// What one run of the tool does, from its switches.
struct DoctoolOptions {
    int format = 0;  // 0: from the file's name
    int to = -1;     // 1 xml, 0 json, 2 none; -1: the document's own kind
    int flags = 0;
    bool check = false;
    bool help = false;
    const char* path = nullptr;

    // False when a switch or its value is unknown or the file is missing.
    bool parse(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            const char* a = argv[i];
            if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
                help = true;
                return true;
            }
            if (!std::strcmp(a, "--keep-text")) {
                flags |= QuickXmlDocument::KeepText;
            } else if (!std::strcmp(a, "--check")) {
                check = true;
            } else if (!std::strcmp(a, "--format") && i + 1 < argc) {
                const char* f = argv[++i];
                format = !std::strcmp(f, "xml")    ? QuickXmlDocument::Xml
                         : !std::strcmp(f, "json") ? QuickXmlDocument::Json
                         : !std::strcmp(f, "kv")   ? QuickXmlDocument::KeyValue
                                                   : -1;
                if (format < 0) return false;
            } else if (!std::strcmp(a, "--to") && i + 1 < argc) {
                const char* t = argv[++i];
                to = !std::strcmp(t, "xml") ? 1 : !std::strcmp(t, "json") ? 0 : !std::strcmp(t, "none") ? 2 : -2;
                if (to == -2) return false;
            } else if (a[0] == '-' || path) {
                return false;
            } else {
                path = a;
            }
        }
        return path != nullptr;
    }
};

int main(int argc, char** argv) {
    DoctoolOptions options;
    if (!options.parse(argc, argv)) return usage(stderr);
    if (options.help) return usage(stdout);
    int format = options.format;
    int to = options.to;
    int flags = options.flags;
    bool check = options.check;
    const char* path = options.path;
    if (!format) {
        format = endsWith(path, ".json") ? QuickXmlDocument::Json
                 : endsWith(path, ".prop") || endsWith(path, ".properties") || endsWith(path, ".kv")
                     ? QuickXmlDocument::KeyValue
                     : QuickXmlDocument::Xml;
    }
    if (to == -1) to = format == QuickXmlDocument::Xml ? 1 : 0;

    String text;
    if (!readRegularFile(path, text, "doctool")) {
        std::fprintf(stderr, "doctool: cannot read %s\n", path);
        return 2;
    }
    QuickXmlDocument doc(reinterpret_cast<const uint8_t*>(text.c_str()), text.length(), format, flags);
    std::printf("state: %s\n", stateName(doc.state()));
    bool ok = doc.state() == QuickXmlDocument::Complete;
    if (!ok) printStop(doc, text);
    if (to == 2) return ok ? 0 : 1;

    String written = writeDocument(doc, to == 1);
    std::fwrite(written.c_str(), 1, written.length(), stdout);
    if (check) {
        int backFormat = to == 1 ? QuickXmlDocument::Xml : QuickXmlDocument::Json;
        QuickXmlDocument back(reinterpret_cast<const uint8_t*>(written.c_str()), written.length(), backFormat, flags);
        bool same = back.state() == QuickXmlDocument::Complete && sameTree(back.root(), doc.root());
        std::printf("%sround trip: %s\n", written.length() && written.c_str()[written.length() - 1] != '\n' ? "\n" : "",
                    same ? "same" : "differs");
        ok = ok && same;
    }
    return ok ? 0 : 1;
}
