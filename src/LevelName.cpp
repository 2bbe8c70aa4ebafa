#include "LevelName.h"

#include "core/NumberText.h"

namespace {

const char kLevelPrefix[] = "level-";
// The largest sub-level a skip can name (major x 100 + minor).
const long kLargestLevel = 99999;

}  // namespace

int namedLevel(const String& text) {
    if (!text.startsWith(kLevelPrefix)) return 0;
    const char* digits = text.c_str() + sizeof(kLevelPrefix) - 1;
    long value = 0;
    if (*digits < '0' || *digits > '9' || !parseLongText(digits, value)) return 0;
    return value > 0 && value <= kLargestLevel ? int(value) : 0;
}
