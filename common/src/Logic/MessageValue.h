#pragma once
// Message values: a short run of 32-bit words with a type tag that says how
// the words are read, and the text form "name,v1,v2" / "name,'text'" through
// which documents and the host write messages.
#include <cstdint>

#include "String"
#include "Vector"

class MessageValue {
public:
    enum Type : uint32_t {
        Empty = 0,
        Text = 1,
        Int = 2,
        UInt = 3,
        Int64Low = 4,
        Int64High = 5,
        Fixed = 6,
        Mixed = 8,
    };

    // One fixed-point step: a word holds the number x 4096.
    static constexpr float kFixedScale = 4096.0f;

    Vector<int32_t, 10> words;
    uint32_t type;

    MessageValue() : type(Empty) {}
    explicit MessageValue(uint32_t u) : type(UInt) { words.push_back(int32_t(u)); }

    void appendString(const String& s);
    // Marks the value as text whatever it held; earlier words stay in front.
    void setString(const String& s);
    void appendInt(int32_t v);
    void appendUInt(uint32_t v);
    void appendFloat(float x);

    float getFloat(int index) const { return float(words[size_t(index)]) * (1.0f / kFixedScale); }
    // The low byte of every word from first on.
    String toString(int first = 0) const;
    // The debug text shown by the board's dump.
    String toText() const;

    size_t size() const { return words.size(); }
    bool empty() const { return words.empty(); }
    // Back to a new value: no words (inline storage again), type 0.
    void reset() {
        words.clear();
        type = Empty;
    }

    // The fixed-point word of x: x x 4096 truncated towards zero. Numbers
    // beyond the encoding saturate at the largest word of their sign; NaN
    // reads as 0.
    static int32_t toFixed(float x);

private:
    void mark(uint32_t t) {
        if (type != t) type = type == Empty ? t : uint32_t(Mixed);
    }
};

// A named message; records live in the board that posted them.
struct Message {
    String name;
    MessageValue value;
};

// Splits the text form into a name and appends its values to value (which
// is not cleared first). Never fails.
void parseMessageSpec(const String& text, String& name, MessageValue& value);
