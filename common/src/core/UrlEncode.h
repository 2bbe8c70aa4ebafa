#pragma once
// Percent-encoding of text for web addresses and forms: every byte outside
// the characters kept is written %XX with upper-case hexadecimal digits.
// One encoder for the score server's pages and the submission's form.
#include "String"

// One component of an address (a path segment, a query value): letters,
// digits and "-._~" stay.
String urlComponentEncode(const String& value);

// One application/x-www-form-urlencoded value: letters, digits and "-._*"
// stay, a space becomes '+'.
String formUrlEncode(const String& value);
