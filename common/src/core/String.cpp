/*
 * A growable byte string whose next counts the characters plus the terminating zero, so an empty
 * string has next 1 and length is next - 1. Construction, append and += grow the buffer through
 * reserve and keep a zero after the last character; formatting, splitting, wildcard matching and
 * searching are built on those copies. Formatted results are capped at 49999 characters.
 */
#include "String"

#include <cstdio>
#include <cstdlib>

String::String(const char* text) {
    if (!text) {
        next = 1;
        return;
    }
    size_t n = std::strlen(text) + 1;
    // A text needing more than 25 bytes with its zero gets a new buffer of at least 50 bytes; a
    // shorter one is copied into the buffer data already points to.
    if (n > 25) {
        size_t c = n > 50 ? n : 50;
        data = new char[c];
        cap = c;
    }
    std::memcpy(data, text, n);
    next = n;
}

String::String(const char* text, size_t offset, size_t count) {
    reserve(count + 1);
    if (count) std::memcpy(data, text + offset, count);
    data[count] = 0;
    next = count + 1;
}

String& String::append(const char* text, size_t count) {
    if (count == 0) return *this;
    size_t n = size_t(next) + count;
    // When the bytes to append lie inside this string's own buffer and it must grow, they are
    // copied out first, since reserve may replace the buffer they point into.
    if (n >= cap && text >= data && text < data + cap) {
        String copy(text, 0, count);
        return *this += copy;
    }
    reserve(n);
    std::memcpy(data + next - 1, text, count);
    data[n - 1] = 0;
    next = n;
    return *this;
}

String& String::operator+=(const String& s) {
    if (&s == this) {
        String copy(s);
        return *this += copy;
    }
    // The new next is the sum minus one shared terminator; the loop copies all s.next bytes, so
    // s's zero lands at the new end.
    size_t n = size_t(next + s.next - 1);
    reserve(n);
    uint64_t start = next - 1;
    next = n;
    for (uint64_t i = 0; i < s.next; ++i) (*this)[size_t(start + i)] = s.data[i];
    return *this;
}

String& String::operator+=(const char* s) {
    if (!s) return *this;
    return append(s, std::strlen(s));
}

String& String::appendGrowing(char c) {
    reserve(next + 1);
    data[next - 1] = c;
    data[next] = 0;
    ++next;
    return *this;
}

String operator+(const String& a, const String& b) {
    String r(a);
    r += b;
    return r;
}

String operator+(const char* a, const String& b) {
    String r(a);
    r += b;
    return r;
}

String operator+(const String& a, const char* b) {
    String r(a);
    r += b;
    return r;
}

String String::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    String r = vformat(fmt, args);
    va_end(args);
    return r;
}

String& String::assignFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    assignVformat(fmt, args);
    va_end(args);
    return *this;
}

String& String::assignVformat(const char* fmt, va_list args) {
    const size_t kMost = 49999;
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(data, size_t(cap), fmt, args);
    // A result that did not fit in cap is formatted again from the copied list into a buffer sized
    // for at most kMost characters: 60000 characters reserve 50000 bytes and keep the first 49999.
    if (n >= 0 && size_t(n) >= cap) {
        size_t want = size_t(n) < kMost ? size_t(n) : kMost;
        reserve(want + 1);
        n = vsnprintf(data, want + 1, fmt, copy);
        if (size_t(n) > want) n = int(want);
    }
    va_end(copy);
    if (n < 0) {
        reserve(1);
        n = 0;
    }
    data[n] = 0;
    next = size_t(n) + 1;
    return *this;
}

String String::vformat(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char buf[100];
    int n = vsnprintf(buf, sizeof buf, fmt, args);
    if (n < 0) {
        // The formatter reported an error: the copied list is not used again.
        va_end(copy);
        return String();
    }
    // Up to 98 characters are taken from the stack buffer; longer output is formatted again into a
    // 50001-byte heap buffer whose vsnprintf limit keeps at most 49999 characters.
    if (unsigned(n) <= 98) {
        va_end(copy);
        return String(buf);
    }
    char* big = static_cast<char*>(std::malloc(50001));
    if (!big) std::abort();
    int m = vsnprintf(big, 50000, fmt, copy);
    va_end(copy);
    if (m < 0) {
        std::free(big);
        return String();
    }
    big[50000] = 0;
    String r(big);
    std::free(big);
    return r;
}

String String::substring(size_t begin, size_t end) const {
    size_t L = length();
    if (end > L) end = L;
    if (begin > L) begin = L;
    if (end < begin) return String();
    return String(data, begin, end - begin);
}

bool String::matchWildcard(const char* pattern, size_t patternNext, String* matched) const {
    const char* star = std::strchr(pattern, '*');
    if (!star) {
        // Without a star, patternNext follows the same length-plus-one rule as next, so lengths
        // and bytes must match exactly.
        return next == patternNext && std::memcmp(data, pattern, patternNext ? patternNext - 1 : 0) == 0;
    }
    int L = int(length());
    int n = int(star - pattern);
    if (L < n) return false;
    if (std::memcmp(data, pattern, size_t(n)) != 0) return false;
    // Only the first '*' counts; the text before it must begin the string and the text after it
    // must end it, without overlapping. Pattern "ab*.x" on "abcd.x" gives n = 2, S = 2 and matched
    // "cd".
    if (star[1] == 0) {
        if (matched) *matched = String(data, size_t(n), size_t(L - n));
        return true;
    }
    int S = int(std::strlen(star + 1));
    if (S > L - n) return false;
    if (std::memcmp(data + (L - S), star + 1, size_t(S)) != 0) return false;
    if (matched) *matched = String(data, size_t(n), size_t(L - S - n));
    return true;
}

void String::split(char sep, Vector<String>& out) const {
    int L = int(length());
    // An empty string yields no pieces; otherwise each separator ends a piece, so "a," gives "a"
    // and an empty piece. Pieces are appended to whatever out already holds.
    if (L == 0) return;
    int start = 0;
    for (;;) {
        int end = start;
        while (end < L && data[end] != sep) ++end;
        out.push_back(String(data, size_t(start), size_t(end - start)));
        if (end >= L) break;
        start = end + 1;
    }
}

Vector<String> String::split(char sep) const {
    Vector<String> out;
    split(sep, out);
    return out;
}

Vector<String> String::split(const String& sep) const {
    Vector<String> out;
    size_t L = length();
    size_t S = sep.length();
    // Unlike the char version, an empty string here yields one empty piece; an empty separator
    // returns the whole string as its only piece.
    if (S == 0) {
        out.push_back(*this);
        return out;
    }
    size_t pos = 0;
    for (;;) {
        long at = findBytes(sep.c_str(), S, pos);
        if (at < 0) {
            out.push_back(String(data, pos, L - pos));
            break;
        }
        out.push_back(String(data, pos, size_t(at) - pos));
        pos = size_t(at) + S;
    }
    return out;
}

Vector<String> String::tokenize(char sep) const {
    Vector<String> out;
    int L = int(length());
    int i = 0;
    // Runs of separators are skipped, so no piece is empty: "  a  b " gives "a" and "b".
    while (i < L) {
        while (i < L && data[i] == sep) ++i;
        int start = i;
        while (i < L && data[i] != sep) ++i;
        if (i > start) out.push_back(String(data, size_t(start), size_t(i - start)));
    }
    return out;
}

String String::join(const Vector<String>& parts, char sep) {
    String r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) r += sep;
        r += parts[i];
    }
    return r;
}

long String::toInt(int base) const { return std::strtol(c_str(), nullptr, base); }

float String::toFloat() const { return std::strtof(c_str(), nullptr); }

void String::toIntList(Vector<int>& out, char sep) const {
    Vector<String> pieces;
    split(sep, pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
        char* end = nullptr;
        long v = std::strtol(pieces[i].c_str(), &end, 10);
        // The list ends at the first piece from which strtol reads no number, so "1,2,x,4" gives 1
        // and 2.
        if (end == pieces[i].c_str()) break;
        out.push_back(int32_t(uint32_t(v)));  // cut to 32 bits
    }
}

void String::toFloatList(Vector<float>& out) const {
    Vector<String> pieces;
    // Pieces are split on single spaces, so two spaces in a row make an empty piece that ends the
    // list: "1  2" gives only 1.
    split(' ', pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
        char* end = nullptr;
        float v = std::strtof(pieces[i].c_str(), &end);
        if (end == pieces[i].c_str()) break;
        out.push_back(v);
    }
}

long String::find(char c, size_t from) const {
    for (size_t i = from; i < length(); ++i)
        if (data[i] == c) return long(i);
    return -1;
}

long String::find(const char* text, size_t from) const { return findBytes(text, std::strlen(text), from); }

long String::findBytes(const char* text, size_t n, size_t from) const {
    size_t L = length();
    if (n > L) return -1;
    for (size_t i = from; i + n <= L; ++i)
        if (std::memcmp(data + i, text, n) == 0) return long(i);
    return -1;
}

bool String::startsWith(const char* prefix) const {
    size_t n = std::strlen(prefix);
    return n <= length() && std::memcmp(data, prefix, n) == 0;
}

bool String::endsWith(const char* suffix) const {
    size_t n = std::strlen(suffix);
    return n <= length() && std::memcmp(data + length() - n, suffix, n) == 0;
}

uint32_t hashString(const void* bytes, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    uint32_t h = 5381;
    size_t i = 0;
    // Whole four-byte groups are assembled as little-endian words, so the hash does not depend on
    // the host's byte order; the remaining zero to three bytes are mixed in one at a time.
    for (; i + 4 <= length; i += 4) {
        uint32_t w = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
        h = h * 8193u + w;
    }
    for (; i < length; ++i) h = h * 33u + p[i];
    return h;
}
