/*
 * Joins resource paths. Prefixes are split off, base's directory components and relative's
 * components are gathered into one list, each ".." pair is dropped, and the chosen prefix is put
 * back in front.
 */
#include "core/PathUtils.h"

#include "Vector"

String joinPath(const String& base, const String& relative) {
    if (base.isEmpty()) return relative;

    String prefix;
    String rest = relative;
    long colon = relative.find(':');
    if (colon >= 0) {
        prefix = relative.substring(0, size_t(colon) + 1);
        rest = relative.substring(size_t(colon) + 1, relative.length());
    }

    String dir = base;
    colon = base.find(':');
    if (colon >= 0) {
        dir = base.substring(size_t(colon) + 1, base.length());
        if (prefix.isEmpty()) prefix = base.substring(0, size_t(colon) + 1);
    }

    Vector<String> parts;
    dir.split('/', parts);
    if (!parts.empty()) parts.removeAt(parts.size() - 1);
    // Base "res:ui/menu.xml" with "../img/a.png" gives ui, .., img, a.png. The loop then leaves
    // img, a.png, so the result is "res:img/a.png".
    rest.split('/', parts);

    // One pass: a ".." right after component i removes both; the index
    // never steps back.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        while (i + 1 < parts.size() && parts[i + 1] == "..") {
            parts.removeAt(i);
            parts.removeAt(i);
        }
    }
    return prefix + String::join(parts, '/');
}
