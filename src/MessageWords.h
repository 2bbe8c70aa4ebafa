#pragma once
// The words of a message's value as the universe's handlers read them:
// handlers that read the first word ignore a message that has none.
#include "Logic/MessageValue.h"

inline bool hasFirstWord(const Message* m) { return !m->value.empty(); }

inline int firstWord(const Message* m) { return m->value.words[0]; }

inline bool isIntType(const MessageValue& v) { return v.type == MessageValue::Int || v.type == MessageValue::UInt; }
