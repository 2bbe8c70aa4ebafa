/*
 * Splits "object:element" text: "hud:menu/play" gives object "hud" and element "play", "hud:play"
 * gives "play", and text without ':' sets only the object.
 */
#include "ui/TargetText.h"

void splitTargetText(const String& text, String& object, String& element) {
    if (text.isEmpty()) return;
    long colon = text.find(':');
    if (colon < 0) {
        object = text;
        return;
    }
    object = text.substring(0, size_t(colon));
    long slash = -1;
    for (size_t i = 0; i < text.length(); ++i)
        if (text.c_str()[i] == '/') slash = long(i);
    size_t from = slash >= 0 ? size_t(slash) + 1 : size_t(colon) + 1;
    element = text.substring(from, text.length());
}
