#pragma once
// The pieces every interface logic object shares: reading the universe's
// "input:touch" value and posting message texts.
//
// "input:touch" carries seven words: 0 phase, 1 and 2 x and y, 3 and 4 the
// screen's width and height in layout units (fixed point, value x 4096),
// 5 a value handed on to the handlers (1 when missing), 6 the pointer (0
// when missing).
#include "String"
#include "Vec2f"

#include "Logic/MessageValue.h"

class MessageBoard;

struct TouchEvent {
    int phase = 0;
    float x = 0.0f;
    float y = 0.0f;
    Vec2f size;
    int value = 1;
    int pointerId = 0;

    // Reads the words the value holds; missing words keep the defaults.
    static TouchEvent read(const MessageValue& v);
};

// Posts a message text ("name" or "name,v1,v2"): the name with the parsed
// value. An empty text posts nothing.
void postMessageText(MessageBoard* board, const String& text);
// Posts a bare message name with an empty value; an empty name posts
// nothing.
void postMessageName(MessageBoard* board, const String& name);
