#include "ScoreValue.h"

#include <cstdlib>

ScoreValue ScoreValue::parse(const String& text) {
    if (text.isEmpty()) return ScoreValue();
    long dash = text.find('-');
    if (dash >= 0) {
        String before = text.substring(0, size_t(dash));
        String after = text.substring(size_t(dash) + 1, text.length());
        return ScoreValue(int(std::strtol(before.c_str(), nullptr, 10)), int(std::strtol(after.c_str(), nullptr, 10)));
    }
    return ScoreValue(int(std::strtol(text.c_str(), nullptr, 10)));
}
