// Key-frame tracks: looping, key boundaries, both interpolations, missing
// channels, the hold after a channel's last key and the dashboard's star.
#include "TransformTrack.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"

namespace {

TransformKey* key(float time, Vec4f value, int interpolation) {
    TransformKey* k = new TransformKey();
    k->time = time;
    k->value = value;
    k->interpolation = interpolation;
    return k;
}

void addUniform(TransformTrack& t, int channel, float time, float v, int interpolation = 1) {
    t.addKey(channel, key(time, Vec4f(v, v, v, 0), interpolation));
}

// The star of the dashboard: smoothstep keys, 8 s.
void makeStar(TransformTrack& t) {
    const float rot[][2] = {{2.0f, 0}, {3.5f, 360}, {6.0f, 360}, {8.0f, -360}};
    for (auto& r : rot) t.addKey(TransformTrack::kRotation, key(r[0], Vec4f(0, 0, 1, r[1]), 1));
    const float sc[][2] = {{0, 1},    {1.0f, 1.5f}, {2.5f, 1}, {3.0f, 1}, {3.5f, 1.5f},
                           {4.5f, 1}, {5.5f, 1.5f}, {6.5f, 1}, {8.0f, 1}};
    for (auto& s : sc) addUniform(t, TransformTrack::kScale, s[0], s[1]);
}

void expectMatNear(const Mat4f& a, const Mat4f& b, float eps) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], eps) << "element " << i;
}

TEST(TransformTrack, StarTurnsAndPulses) {
    TransformTrack t;
    makeStar(t);
    EXPECT_EQ(t.duration, 8.0f);
    // 2.75 s: half of 2.0..3.5, so 180 degrees; scale 1.
    Mat4f m = t.sample(2.75f);
    EXPECT_NEAR(t.current[TransformTrack::kRotation].w, 180.0f, 1e-3f);
    EXPECT_NEAR(m[0], -1.0f, 1e-5f);
    // 1.0 s: unturned (grows from zero towards the first key at 2.0) at 1.5.
    m = t.sample(1.0f);
    EXPECT_NEAR(t.current[TransformTrack::kRotation].w, 0.0f, 1e-6f);
    EXPECT_NEAR(m[0], 1.5f, 1e-5f);
    EXPECT_NEAR(m[5], 1.5f, 1e-5f);
    // The loop repeats every 8 s.
    for (float s : {0.3f, 2.75f, 5.1f, 7.9f}) {
        SCOPED_TRACE(s);
        Mat4f a = t.sample(s);
        expectMatNear(t.sample(s + 8.0f), a, 1e-3f);
        expectMatNear(t.sample(s - 8.0f), a, 1e-3f);
    }
}

TEST(TransformTrack, KeysAndInterpolations) {
    TransformTrack t;
    t.addKey(TransformTrack::kTranslation, key(1.0f, Vec4f(2, 0, 0, 0), 0));
    t.addKey(TransformTrack::kTranslation, key(3.0f, Vec4f(4, 0, 0, 0), 0));
    t.addKey(TransformTrack::kTranslation, key(5.0f, Vec4f(8, 0, 0, 0), 1));
    t.addKey(TransformTrack::kScale, key(0.0f, Vec4f(2, 2, 2, 0), 0));
    struct Case {
        const char* name;
        float t;
        float x;
    };
    const Case cases[] = {
        {"grows linearly from zero before the first key", 0.5f, 1.0f},
        {"exactly at the first key", 1.0f, 2.0f},
        {"linear between keys", 2.0f, 3.0f},
        {"exactly at a middle key", 3.0f, 4.0f},
        {"smoothstep decided by the later key", 3.5f, 4.0f + 4.0f * 0.15625f},
        {"the loop's end is its start", 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4f m = t.sample(c.t);
        EXPECT_NEAR(m[12], c.x, 1e-5f);
        // A single key at time 0 holds its value everywhere.
        EXPECT_NEAR(m[0], 2.0f, 1e-6f);
        // No rotation keys: no turn.
        EXPECT_NEAR(m[1], 0.0f, 1e-6f);
    }
}

TEST(TransformTrack, ChannelHoldsItsLastKeyAfterItEnds) {
    TransformTrack t;
    addUniform(t, TransformTrack::kScale, 1.0f, 2.0f, 0);
    addUniform(t, TransformTrack::kScale, 2.0f, 3.0f, 0);
    t.addKey(TransformTrack::kTranslation, key(6.0f, Vec4f(1, 0, 0, 0), 0));
    Mat4f m = t.sample(4.0f);
    EXPECT_NEAR(m[0], 3.0f, 1e-6f);
}

TEST(TransformTrack, EmptyAndZeroLengthTracks) {
    TransformTrack empty;
    Mat4f m = empty.sample(3.0f);
    Mat4f id;
    id.identity();
    expectMatNear(m, id, 0);
    TransformTrack zero;
    addUniform(zero, TransformTrack::kScale, 0.0f, 2.0f, 0);
    m = zero.sample(12.5f);
    EXPECT_FALSE(std::isnan(m[0]));
    EXPECT_EQ(m[0], 2.0f);
    // With keys at and before time 0, local time 0 gives the last key's
    // value; a local time that is no number would give the first key's.
    TransformTrack twoKeys;
    addUniform(twoKeys, TransformTrack::kScale, -1.0f, 2.0f, 0);
    addUniform(twoKeys, TransformTrack::kScale, 0.0f, 3.0f, 0);
    ASSERT_EQ(twoKeys.duration, 0.0f);
    for (float t : {0.0f, 12.5f, -3.0f}) EXPECT_EQ(twoKeys.sample(t)[0], 3.0f) << "at " << t;
}

TEST(TransformTrack, UnsupportedInterpolationKeepsTheChannel) {
    TransformTrack t;
    addUniform(t, TransformTrack::kScale, 1.0f, 2.0f, 0);
    addUniform(t, TransformTrack::kScale, 2.0f, 4.0f, 7);
    t.addKey(TransformTrack::kTranslation, key(1.0f, Vec4f(1, 0, 0, 0), 0));
    t.addKey(TransformTrack::kTranslation, key(4.0f, Vec4f(4, 0, 0, 0), 0));
    t.sample(1.0f);
    kvtest::StderrCapture capture;
    Mat4f m = t.sample(1.5f);
    EXPECT_NE(capture.text().find("Unsupported interpolation type: 7"), std::string::npos);
    EXPECT_NEAR(m[0], 2.0f, 1e-6f);   // kept from the last sample
    EXPECT_NEAR(m[12], 1.5f, 1e-6f);  // the other channels still move
}

}  // namespace
