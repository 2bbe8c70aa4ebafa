/*
 * Splits the text on colons, reads the first three fields and scales them to unit length; extra
 * fields are ignored. "0:3:4" has length 5 and gives (0, 0.6, 0.8).
 */
#include "Graphics/PlanetNormal.h"

#include <cmath>

#include "Vector"
#include "core/Log.h"

bool parsePlanetNormal(const String& text, const char* who, Vec3f* out) {
    Vector<String> fields = text.split(':');
    if (fields.size() < 3) {
        logError("%s: PlanetNormal needs x:y:z, got \"%s\"", who, text.c_str());
        return false;
    }
    Vec3f d(fields[0].toFloat(), fields[1].toFloat(), fields[2].toFloat());
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero, NaN or infinite length is rejected.
    if (!std::isfinite(length) || length <= 0.0f) {
        logError("%s: PlanetNormal \"%s\" has no direction", who, text.c_str());
        return false;
    }
    *out = d * (1.0f / length);
    return true;
}
