/*
 * Formats one entry: time with three decimals, frame time converted to milliseconds with one
 * decimal, then the value when present.
 */
#include "RunTrace.h"

String RunTraceEvent::toString() const {
    float milliseconds = frameTime * 1000.0f;
    String text = String::format("{%s,%.3f,%.1f", name.c_str(), double(time), double(milliseconds));
    if (!value.isEmpty()) {
        text += ",";
        text += value;
    }
    text += "}";
    return text;
}
