#pragma once
// Easing curves for animations and blends. Each maps x into [0, 1] by the
// position of x between edge0 and edge1. With edge0 == edge1 an x above the
// edge gives 1 and an x below gives 0; x on the edge gives NaN.

// (x - edge0) / (edge1 - edge0) clamped to [0, 1]; a NaN stays NaN.
inline float linearStep(float edge0, float edge1, float x) {
    float t = (x - edge0) / (edge1 - edge0);
    if (t < 0.0f) return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

inline float squaredStep(float edge0, float edge1, float x) {
    float t = linearStep(edge0, edge1, x);
    return t * t;
}

// t^2 (3 - 2t): the smooth step of the shading languages.
inline float smoothStep(float edge0, float edge1, float x) {
    float t = linearStep(edge0, edge1, x);
    return t * t * (3.0f - 2.0f * t);
}

// Rises from 0 to 1 between a and b, stays 1 up to c and falls back to 0 at d.
inline float bump(float a, float b, float c, float d, float x) {
    return float(double(smoothStep(a, b, x)) * (1.0 - double(smoothStep(c, d, x))));
}
