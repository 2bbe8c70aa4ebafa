#include "Vec3f"

#include <cstdio>

int Vec3f::parse(const char* text) {
    x = y = z = -1.0f;
    if (!text) return 0;
    int n = std::sscanf(text, "%f %f %f", &x, &y, &z);
    return n > 0 ? n : 0;  // sscanf says EOF for a text without any field
}
