#pragma once
// Strict reading of numbers written as text (command-line switches, stored
// settings): the whole text must be the number, in range and finite, or
// nothing is read. atoi/atof read "12abc" as 12 and "x" as 0; these refuse
// both, so that a program can name the switch that was wrong.

// A decimal integer that fits a long ("-12", "300"); no sign-only, empty or
// overflowing text.
bool parseLongText(const char* text, long& out);
// A finite decimal number ("0.1", "1e-3"); no "inf", "nan" or overflow.
bool parseFiniteText(const char* text, double& out);
// "WxH" with both sides in 1..maxSide.
bool parseSizeText(const char* text, int maxSide, int& width, int& height);
