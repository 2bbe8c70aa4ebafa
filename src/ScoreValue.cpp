#include "ScoreValue.h"

#include <climits>
#include <cstdlib>

namespace {

// A decimal number at the start of text, clamped to int; 0 for no number.
int readInt(const char* text) {
    long n = std::strtol(text, nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return int(n);
}

}  // namespace

ScoreValue::ScoreValue(int n) {
    if (n >= 0) {
        mMajor = n / 100;
        mMinor = n % 100;
    }
}

ScoreValue ScoreValue::parse(const String& text) {
    if (text.isEmpty()) return ScoreValue();
    long dash = text.find('-');
    if (dash >= 0) {
        String before = text.substring(0, size_t(dash));
        return ScoreValue(readInt(before.c_str()), readInt(text.c_str() + dash + 1));
    }
    int n = readInt(text.c_str());
    // A negative whole number has no pair: it stays unset like any
    // negative integer form.
    return ScoreValue(n);
}

int ScoreValue::toInt() const {
    long long n = (long long)mMajor * 100 + mMinor;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return int(n);
}

String ScoreValue::toString() const { return String::format("%d-%d", mMajor, mMinor); }
