/*
 * Samples a looping key-frame animation of three channels into one matrix. sample wraps the time
 * into one period, then sampleChannel refreshes current for rotation, scale and translation, and
 * the matrix is built from those three values. Once addKey accepts a key, the track owns it and
 * the destructor frees it. addKey also grows duration to the latest key time of any channel, so
 * all channels share one loop length.
 */
#include "TransformTrack.h"

#include <cmath>

#include "core/Easing.h"
#include "core/Log.h"

namespace {

Vec4f scaled(const Vec4f& v, float f) { return Vec4f(v.x * f, v.y * f, v.z * f, v.w * f); }

Vec4f mix(const Vec4f& a, const Vec4f& b, float f) {
    return Vec4f(a.x * (1.0f - f) + b.x * f, a.y * (1.0f - f) + b.y * f, a.z * (1.0f - f) + b.z * f,
                 a.w * (1.0f - f) + b.w * f);
}

}  // namespace

TransformTrack::TransformTrack() {
    for (Vec4f& v : current) v = Vec4f(0, 0, 0, 0);
}

TransformTrack::~TransformTrack() {
    for (Vector<TransformKey*>& c : channels)
        for (TransformKey* k : c) delete k;
}

void TransformTrack::addKey(int channel, TransformKey* key) {
    if (!key) return;
    if (channel < 0 || channel > 2) {
        logError("TransformTrack: no channel %d", channel);
        delete key;
        return;
    }
    channels[channel].push_back(key);
    // Duration is the largest key time over all three channels, not a per-channel length.
    if (key->time > duration) duration = key->time;
}

void TransformTrack::sampleChannel(int channel, float local) {
    Vector<TransformKey*>& keys = channels[channel];
    Vec4f& value = current[channel];
    if (keys.empty()) {
        if (channel == kRotation) value = Vec4f(0, 0, 1, 0);
        if (channel == kScale) value = Vec4f(1, 1, 1, 0);
        return;
    }
    const TransformKey& first = *keys[0];
    const TransformKey& last = *keys.last();
    // With a single key this branch is skipped, and the grow-from-zero branch below gives f = 1
    // from that key's time on.
    if (local >= last.time && keys.size() > 1) {
        value = last.value;
        return;
    }
    size_t i = 0;
    while (i < keys.size() && keys[i]->time <= local) ++i;
    float f;
    if (i >= 1 && i < keys.size() && local > first.time) {
        const TransformKey& p = *keys[i - 1];
        const TransformKey& n = *keys[i];
        if (n.interpolation == 0)
            f = (local - p.time) / (n.time - p.time);
        else if (n.interpolation == 1)
            f = smoothStep(p.time, n.time, local);
        else {
            logError("Unsupported interpolation type: %d", n.interpolation);
            return;
        }
        value = mix(p.value, n.value, f);
        return;
    }
    // At or before the first key (or a single key): grow from zero.
    if (first.time <= 0.0f || local >= first.time)
        f = 1.0f;
    else if (first.interpolation == 0)
        f = local / first.time;
    else if (first.interpolation == 1)
        f = smoothStep(0.0f, first.time, local);
    else {
        logError("Unsupported interpolation type: %d", first.interpolation);
        return;
    }
    // A linear first key at time 2 sampled at local 0.5 gives f = 0.25, a quarter of its value.
    value = scaled(first.value, f);
}

Mat4f TransformTrack::sample(float t) {
    float local = 0.0f;
    if (duration > 0.0f && std::isfinite(t)) {
        float q = t / duration;
        // Wraps t into [0, duration). Duration 2 with t 5 gives q 2.5 and local 1; t -0.5 gives q
        // -0.25, floor -1 and local 1.5.
        local = (q - std::floor(q)) * duration;
    }
    for (int c = 0; c < 3; ++c) sampleChannel(c, local);
    const Vec4f& r = current[kRotation];
    const Vec4f& s = current[kScale];
    const Vec4f& tr = current[kTranslation];
    return Mat4f::translation(Vec3f(tr.x, tr.y, tr.z)) * Mat4f::rotation(Vec3f(r.x, r.y, r.z), r.w) *
           Mat4f::scaling(Vec3f(s.x, s.y, s.z));
}
