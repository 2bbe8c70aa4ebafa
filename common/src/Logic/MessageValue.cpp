/*
 * Builds and reads message values. The appenders push one 32-bit word per character, integer or
 * fixed-point number, and fold each kind into the type tag through mark, so a value built from two
 * kinds ends up Mixed. toString and toText turn the words back into text; toText picks a goto
 * form, plain text, fixed-point numbers or hex. parseMessageSpec reads the text form. It only
 * appends, so a caller reusing a value must reset it first.
 */
#include "Logic/MessageValue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Works in double so the product and the range tests are exact. For example, 1.5f gives 6144,
// -0.3f gives about -1228.8 and truncates to -1228, and 1e6f (4.096e9) saturates at INT32_MAX.
int32_t MessageValue::toFixed(float x) {
    if (std::isnan(x)) return 0;
    double d = double(x) * double(kFixedScale);
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return int32_t(d);
}

void MessageValue::appendString(const String& s) {
    mark(Text);
    size_t n = s.length();
    words.reserve(words.size() + n);
    // Each char goes through int8_t, so bytes above 127 are stored as negative words. The 0xff
    // mask in toString gives the same byte back.
    for (size_t i = 0; i < n; ++i) words.push_back(int32_t(int8_t(s.c_str()[i])));
}

void MessageValue::setString(const String& s) {
    type = Text;
    size_t n = s.length();
    words.reserve(words.size() + n);
    for (size_t i = 0; i < n; ++i) words.push_back(int32_t(int8_t(s.c_str()[i])));
}

void MessageValue::appendInt(int32_t v) {
    words.push_back(v);
    mark(Int);
}

void MessageValue::appendUInt(uint32_t v) {
    words.push_back(int32_t(v));
    mark(UInt);
}

void MessageValue::appendFloat(float x) {
    words.push_back(toFixed(x));
    mark(Fixed);
}

String MessageValue::toString(int first) const {
    String out;
    if (first < 0) first = 0;
    size_t n = words.size();
    if (size_t(first) >= n) return out;
    out.reserve(n - size_t(first) + 1);
    for (size_t i = size_t(first); i < n; ++i) out += char(words.data[i] & 0xff);
    return out;
}

namespace {

bool printable(int32_t w) {
    int c = w & 0xff;
    return c >= 32 && c <= 126;
}

}  // namespace

String MessageValue::toText() const {
    size_t n = words.size();
    if (n == 0) return String();
    bool tailPrintable = true;
    for (size_t i = 1; i < n; ++i)
        if (!printable(words.data[i])) tailPrintable = false;
    // A state-machine goto: a small priority word, then the target's text.
    if (uint32_t(words.data[0]) < 3 && tailPrintable && n >= 4) {
        String target = toString(1);
        if (words.data[0] == 1) return target;
        return String::format("%s [prio %d]", target.c_str(), words.data[0]);
    }
    // Text is chosen over the tag only when every word is printable and there are at least five,
    // so a few small ints still print in their tag's form. The prefix always shows the real tag
    // number.
    uint32_t mode = tailPrintable && printable(words.data[0]) && n >= 5 ? uint32_t(Text) : type;
    String out = String::format("%d:", int(type));
    if (mode == Text) {
        out += ' ';
        out += toString(0);
    } else if (mode == Fixed) {
        for (size_t i = 0; i < n; ++i) {
            float f = float(words.data[i]) * (1.0f / kFixedScale);
            out += String::format(" %f", double(f));
        }
    } else {
        // %04x pads to four digits but prints the whole word, so -1 shows as ffffffff.
        for (size_t i = 0; i < n; ++i) out += String::format(" %04x", unsigned(words.data[i]));
    }
    return out;
}

void parseMessageSpec(const String& text, String& name, MessageValue& value) {
    long comma = text.find(',');
    if (comma < 0) {
        name = text;
        return;
    }
    size_t c = size_t(comma);
    size_t len = text.length();
    name = text.substring(0, c);
    // A quote right after the first comma makes the rest a single string, even if it holds more
    // commas.
    if (c + 1 < len && text.c_str()[c + 1] == '\'') {
        // One quoted string: everything after the quote but the last
        // character, which closes it.
        String s = text.substring(c + 2, len - 1);
        // A state machine's goto message carries a priority word before the state name. 1 is the
        // normal priority, which toText shows as just the name.
        if (name.startsWith("SM:") && name.endsWith(":goto")) value.appendInt(1);
        value.appendString(s);
        return;
    }
    String rest = text.substring(c + 1, len);
    Vector<String> pieces;
    rest.split(',', pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
        String& p = pieces[i];
        // A dot marks a float. "2" appends Int 2, while "2.0f" drops the trailing f and appends
        // Fixed 8192. Mixing both kinds in one spec leaves the value Mixed, and text that is not a
        // number reads as 0.
        if (p.find('.') >= 0) {
            if (p.length() > 0 && p.c_str()[p.length() - 1] == 'f') p = p.substring(0, p.length() - 1);
            value.appendFloat(std::strtof(p.c_str(), nullptr));
        } else {
            value.appendInt(int32_t(std::strtol(p.c_str(), nullptr, 10)));
        }
    }
}
