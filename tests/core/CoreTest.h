#pragma once
// Helpers of the core tests.
#include <clocale>
#include <ostream>
#include <string>

#include "String"

// Test failures print Strings as text.
inline void PrintTo(const String& s, std::ostream* os) {
    *os << '"' << (s.data ? std::string(s.data, s.length()) : std::string("<moved-from>")) << '"';
}

namespace kvtest {

// Puts the character classification in the C locale for a test's duration.
class CLocale {
public:
    CLocale() : saved(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, "C"); }
    ~CLocale() { std::setlocale(LC_CTYPE, saved.c_str()); }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    std::string saved;
};

inline std::string quoteRegex(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// The death-test pattern of a container assertion: the standard assertion
// line naming the source file, the operation and the condition text, with
// every regular-expression character of them quoted.
inline std::string assertionText(const char* file, const char* operation, const char* condition) {
    return quoteRegex(file) + ":[0-9]+: " + quoteRegex(operation) + ": Assertion `" + quoteRegex(condition) +
           "' failed";
}

}  // namespace kvtest
