#include "core/UrlEncode.h"

namespace {

bool isAlphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// value with the bytes that are not alphanumeric and not in kept written as
// %XX; a space as '+' when spaceAsPlus.
String percentEncode(const String& value, const char* kept, bool spaceAsPlus) {
    static const char hex[] = "0123456789ABCDEF";
    String out;
    for (size_t i = 0; i < value.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(value.c_str()[i]);
        bool keep = isAlphanumeric(c);
        for (const char* k = kept; !keep && *k; ++k) keep = c == static_cast<unsigned char>(*k);
        if (keep) {
            out += char(c);
        } else if (c == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

String urlComponentEncode(const String& value) { return percentEncode(value, "-._~", false); }

String formUrlEncode(const String& value) { return percentEncode(value, "-._*", true); }
