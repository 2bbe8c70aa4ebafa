#include "core/Property.h"

void Property::set(const String& newValue) {
    // newValue may be one of our own targets: take a copy before writing any.
    String text(newValue);
    value = text;
    for (String* s : stringTargets) *s = text;
    float number = text.toFloat();
    for (float* f : floatTargets) *f = number;
    for (bool* b : changedFlags) *b = true;
}
