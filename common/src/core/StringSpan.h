#pragma once
// StringSpan: a view of text that is not necessarily NUL-terminated, such as
// a name or value inside a parsed document.
#include <cstddef>
#include <cstring>

struct StringSpan {
    const char* text;
    size_t length;

    StringSpan() : text(nullptr), length(0) {}
    StringSpan(const char* t, size_t n) : text(t), length(n) {}

    bool isEmpty() const { return length == 0; }
    // Same length and same bytes as the NUL-terminated s.
    bool equals(const char* s) const {
        size_t n = std::strlen(s);
        return n == length && (n == 0 || std::memcmp(text, s, n) == 0);
    }
};
