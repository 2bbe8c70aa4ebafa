#pragma once
// ScoreValue: the benchmark's score, the level reached as a pair (major,
// minor) worth major x 100 + minor and written "%d-%d". -1 in either part
// means unset; an unset score is worth -101 and reads "-1--1".
#include "String"

class ScoreValue {
public:
    ScoreValue() {}
    ScoreValue(int major, int minor) : mMajor(major), mMinor(minor) {}
    // The integer form n: (n / 100, n % 100); unset for a negative n.
    explicit ScoreValue(int n);

    // The text form "major-minor", each part read as a decimal number
    // (text that is not a number reads as 0), or an integer form without a
    // '-'. The empty text is unset.
    static ScoreValue parse(const String& text);

    bool isValid() const { return mMajor != -1 && mMinor != -1; }
    // major x 100 + minor, held within int for parts read from damaged
    // stored text.
    int toInt() const;
    String toString() const;
    int major() const { return mMajor; }
    int minor() const { return mMinor; }

private:
    int mMajor = -1;
    int mMinor = -1;
};
