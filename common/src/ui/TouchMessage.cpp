/*
 * Reads touch values word by word and posts message texts. read keeps the defaults for missing
 * trailing words, so a three-word value gives phase, x and y with value 1 and pointer 0.
 */
#include "ui/TouchMessage.h"

#include "Logic/MessageBoard.h"

TouchEvent TouchEvent::read(const MessageValue& v) {
    TouchEvent e;
    size_t n = v.size();
    if (n > 0) e.phase = v.words[0];
    if (n > 1) e.x = v.getFloat(1);
    if (n > 2) e.y = v.getFloat(2);
    if (n > 3) e.size.x = v.getFloat(3);
    if (n > 4) e.size.y = v.getFloat(4);
    if (n > 5) e.value = v.words[5];
    if (n > 6) e.pointerId = v.words[6];
    return e;
}

void postMessageText(MessageBoard* board, const String& text) {
    if (!board || text.isEmpty()) return;
    String name;
    MessageValue value;
    parseMessageSpec(text, name, value);
    board->post(name) = value;
}

void postMessageName(MessageBoard* board, const String& name) {
    if (!board || name.isEmpty()) return;
    board->post(name);
}
