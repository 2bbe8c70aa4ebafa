#pragma once
// ScoreValue: the benchmark score, a pair (major, minor) written "%d-%d";
// -1 in either part means unset. Its integer form is major x 100 + minor.
#include "String"

class ScoreValue {
public:
    ScoreValue() : major_(-1), minor_(-1) {}
    ScoreValue(int majorPart, int minorPart) : major_(majorPart), minor_(minorPart) {}
    // (n / 100, n % 100) for n >= 0; unset for a negative n.
    explicit ScoreValue(int n) : major_(n >= 0 ? n / 100 : -1), minor_(n >= 0 ? n % 100 : -1) {}

    // Empty text: unset. Text with a '-': the numbers before and after the
    // first '-' (text that is not a number reads as 0). Otherwise the whole
    // text as one integer in the integer form.
    static ScoreValue parse(const String& text);

    bool isValid() const { return major_ != -1 && minor_ != -1; }
    int toInt() const { return major_ * 100 + minor_; }
    String toString() const { return String::format("%d-%d", major_, minor_); }
    int getMajor() const { return major_; }
    int getMinor() const { return minor_; }

    bool operator==(const ScoreValue& o) const { return major_ == o.major_ && minor_ == o.minor_; }
    bool operator!=(const ScoreValue& o) const { return !(*this == o); }

private:
    int major_;
    int minor_;
};
