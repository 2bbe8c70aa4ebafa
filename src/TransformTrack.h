#pragma once
// TransformTrack: a looping key-frame animation of a transform: a rotation
// about an axis, a scale and a translation, each blended between its keys,
// sampled at a time as one matrix (translation x rotation x scaling).
//
// Within a channel the keys must be added in ascending time. Before a
// channel's first key the value grows from zero to that key; after its last
// key it holds that key. A track of duration 0 samples at local time 0.
#include "Mat4f"
#include "Vec4f"
#include "Vector"

struct TransformKey {
    int tag = 0;
    // Rotation: axis x, y, z and the angle in degrees; scale and
    // translation: x, y, z and a blended but unused fourth value.
    Vec4f value;
    float time = 0.0f;
    // 0 linear, 1 smoothstep; the later key of a pair decides.
    int interpolation = 0;
};

class TransformTrack {
public:
    enum Channel { kRotation = 0, kScale = 1, kTranslation = 2 };

    TransformTrack();
    ~TransformTrack();
    TransformTrack(const TransformTrack&) = delete;
    TransformTrack& operator=(const TransformTrack&) = delete;

    // Takes over the key; a channel outside the three is logged and the key
    // freed.
    void addKey(int channel, TransformKey* key);
    Mat4f sample(float t);

    float duration = 0.0f;
    Vector<TransformKey*> channels[3];
    Vec4f current[3];

private:
    void sampleChannel(int channel, float local);
};
