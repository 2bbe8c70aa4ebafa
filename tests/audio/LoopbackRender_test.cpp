// What the Linux back end actually plays, rendered through OpenAL Soft's
// loopback device: the test runs the stream back end's refill step itself
// between rendered blocks, so every sample is deterministic. An effect's
// pitch and length, two resources on one buffer, streamed music looping past
// its end and stopping at an end position, music that plays on while the
// worker is held up, pause and resume, volume.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FileMapSystem.h"
#include "LoopbackRig.h"
#include "OggTestFile.h"
#include "WavTestFile.h"
#include "openal/OpenALAudioSystem.h"
#include "openal/StreamAudioSystem.h"

namespace {

const int kRate = 22050;

// A mono 16-bit WAV sine.
std::string wavSine(float hz, float seconds, float level) {
    int frames = int(seconds * float(kRate));
    std::string pcm;
    for (int i = 0; i < frames; ++i)
        pcm += kvtest::le16(
            uint16_t(int16_t(std::lround(level * 32767.0f * std::sin(6.2831853f * hz * float(i) / float(kRate))))));
    std::string fmt = kvtest::le16(1) + kvtest::le16(1) + kvtest::le32(kRate) + kvtest::le32(kRate * 2) +
                      kvtest::le16(2) + kvtest::le16(16);
    std::string body = "WAVEfmt " + kvtest::le32(16) + fmt + "data" + kvtest::le32(uint32_t(pcm.size())) + pcm;
    return "RIFF" + kvtest::le32(uint32_t(body.size())) + body;
}

class LoopbackRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.start(kRate));
        system.files["sounds/a440.wav"] = wavSine(440.0f, 0.5f, 0.5f);
        system.files["music/quarter.ogg"] = kvtest::encodeSine(1, kRate, kRate / 4, 440.0f);  // 0.25 s
        system.files["music/second.ogg"] = kvtest::encodeSine(2, kRate, kRate, 330.0f);       // 1 s
    }
    AudioResource* load(const char* path) {
        resources.emplace_back(rig.audio->getAudioResource(&system, path, 1));
        return resources.back().get();
    }
    void TearDown() override {
        resources.clear();
        rig.stop();
    }
    kvtest::FileMapSystem system;
    kvtest::LoopbackRig rig;
    std::vector<std::unique_ptr<AudioResource>> resources;
};

TEST_F(LoopbackRender, AnEffectsPitchChangesItsToneAndLength) {
    const struct {
        const char* name;
        float pitch;
    } cases[] = {{"as recorded", 1.0f}, {"an octave up", 2.0f}, {"a fifth down", 2.0f / 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioResource* r = load("sounds/a440.wav");
        ASSERT_TRUE(r);
        r->setPropertyf(AudioProperty::Pitch, c.pitch);
        r->play();
        kvtest::Pcm out = rig.render(1.0f);
        EXPECT_NEAR(out.audibleSeconds(), 0.5f / c.pitch, 0.02f);
        EXPECT_NEAR(out.frequency(0, int(0.2f * float(kRate))), 440.0f * c.pitch, 8.0f * c.pitch);
        resources.clear();
    }
}

TEST_F(LoopbackRender, TwoResourcesShareOneBufferAndAdd) {
    AudioResource* one = load("sounds/a440.wav");
    AudioResource* two = load("sounds/a440.wav");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(rig.audio->openAL->buffers.size(), 1u);
    one->play();
    float single = rig.render(0.2f).rms(0, int(0.2f * float(kRate)));
    one->stop();
    rig.render(0.1f);
    one->play();
    two->play();
    float both = rig.render(0.2f).rms(0, int(0.2f * float(kRate)));
    EXPECT_GT(single, 0.1f);
    EXPECT_NEAR(both / single, 2.0f, 0.1f);
}

TEST_F(LoopbackRender, MusicLoopsPastItsEndAndStopsAtAnEndPosition) {
    AudioResource* loop = load("music/quarter.ogg");
    loop->setPropertyi(AudioProperty::Looping, 1);
    loop->play();
    // Four times the file's length, never a gap at the seams.
    kvtest::Pcm looped = rig.render(1.0f);
    for (int block = 0; block < 10; ++block) {
        int from = block * kRate / 10;
        EXPECT_GT(looped.rms(from, from + kRate / 10), 0.2f) << "block " << block;
    }
    EXPECT_NEAR(looped.frequency(0, kRate), 440.0f, 5.0f);
    loop->stop();
    rig.render(0.1f);

    AudioResource* ended = load("music/second.ogg");
    ended->setPropertyf(AudioProperty::EndPosition, 0.3f);
    ended->play();
    EXPECT_NEAR(rig.render(1.0f).audibleSeconds(), 0.3f, 0.02f);
}

TEST_F(LoopbackRender, MusicPlaysOnWhileTheWorkerIsHeldUpForHalfASecond) {
    // CD-rate stereo, the most bytes a second of the music formats, mixed
    // at the rig's rate.
    system.files["music/cd.ogg"] = kvtest::encodeSine(2, 44100, 44100, 330.0f);
    AudioResource* music = load("music/cd.ogg");
    music->setPropertyi(AudioProperty::Looping, 1);
    music->play();
    rig.render(0.3f);
    kvtest::Pcm stalled = rig.renderStalled(0.5f);
    // Every 20 ms of the held-up half second is heard.
    const int block = kRate / 50;
    for (int from = 0; from + block <= stalled.frames(); from += block)
        EXPECT_GT(stalled.rms(from, from + block), 0.1f) << "at " << from << " frames";
    // And the music goes on when the worker comes back.
    EXPECT_GT(rig.render(0.3f).rms(0, kRate * 3 / 10), 0.1f);
}

TEST_F(LoopbackRender, PauseHoldsAndResumeGoesOnFromTheNextUndecodedFrame) {
    // Longer than the queue, so that something is left to resume.
    system.files["music/four.ogg"] = kvtest::encodeSine(2, kRate, 4 * kRate, 330.0f);
    AudioResource* r = load("music/four.ogg");
    r->play();
    float before = rig.render(0.2f).audibleSeconds();
    EXPECT_NEAR(before, 0.2f, 0.01f);
    r->pause();
    // Silent but for the mixer's few milliseconds of fade-out.
    EXPECT_LT(rig.render(0.3f).audibleSeconds(), 0.005f);
    int64_t resume = 0;
    StreamAudioResource* s = static_cast<StreamAudioResource*>(r);
    rig.audio->worker->sync([&] { resume = s->player->resumeFrame; });
    // Queued but unplayed audio is dropped: the rest starts where decoding
    // stopped, not where the ear stopped.
    EXPECT_GT(resume, int64_t(0.2f * float(kRate)));
    r->play();
    kvtest::Pcm rest = rig.render(4.0f);
    EXPECT_NEAR(rest.audibleSeconds(), float(4 * kRate - resume) / float(kRate), 0.02f);
    EXPECT_NEAR(rest.frequency(0, kRate / 10), 330.0f, 15.0f);
}

TEST_F(LoopbackRender, VolumeScalesWhatIsHeard) {
    AudioResource* music = load("music/second.ogg");
    AudioResource* effect = load("sounds/a440.wav");
    music->setPropertyi(AudioProperty::Looping, 1);
    music->play();
    float full = rig.render(0.2f).rms(kRate / 20, kRate / 5);
    music->setPropertyf(AudioProperty::Volume, 0.25f);
    rig.render(0.2f);  // the queued buffers take the new gain with the source
    float quarter = rig.render(0.2f).rms(0, kRate / 5);
    EXPECT_NEAR(quarter / full, 0.25f, 0.02f);
    music->stop();
    rig.render(0.1f);
    effect->setPropertyf(AudioProperty::Volume, 0.5f);
    effect->play();
    float half = rig.render(0.2f).rms(0, kRate / 5);
    effect->setPropertyf(AudioProperty::Volume, 1.0f);
    effect->stop();
    effect->play();
    EXPECT_NEAR(half / rig.render(0.2f).rms(0, kRate / 5), 0.5f, 0.02f);
}

}  // namespace
