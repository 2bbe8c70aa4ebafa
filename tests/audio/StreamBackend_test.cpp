// The stream back end on OpenAL Soft's null driver, with its own sound
// worker: results before a player exists, music played to its end and the
// delayed release of its player, looping, end positions, pause and resume
// at the next undecoded frame, volume, and files that are not Ogg Vorbis.
#include "openal/StreamAudioSystem.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "FileMapSystem.h"
#include "OggTestFile.h"
#include "TestSupport.h"
#include "core/TaskQueue.h"
#include "openal/OpenALAudioSystem.h"
#include "openal/SoundWorker.h"

namespace {

class StreamBackend : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        openAL.start();
        ASSERT_TRUE(openAL.context);
        system.files["music/short.ogg"] = kvtest::encodeSine(1, 8000, 800, 440.0f);    // 0.1 s
        system.files["music/long.ogg"] = kvtest::encodeSine(2, 22050, 44100, 330.0f);  // 2 s
        // Longer than the queue of buffers.
        system.files["music/longer.ogg"] = kvtest::encodeSine(2, 22050, 6 * 22050, 330.0f);
        system.files["music/wrong.mp3"] = "ID3 not a vorbis stream";
        mainQueue().drain();
    }
    void TearDown() override {
        resource.reset();
        stream.reset();
        openAL.stop();
    }
    AudioResource* load(const char* path) {
        resource.reset(stream->getAudioResource(&system, path, 3));
        return resource.get();
    }
    StreamAudioResource* loaded() { return static_cast<StreamAudioResource*>(resource.get()); }
    // Runs a step on the worker and waits for it.
    template <class F>
    void onWorker(F f) {
        worker.sync(f);
    }
    // Drains the main queue until the resource's player has ended (at most
    // a few seconds).
    bool waitForEnd() {
        for (int i = 0; i < 600; ++i) {
            mainQueue().drain();
            for (const auto& d : stream->deferredCalls)
                if (d.owner == loaded()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    kvtest::FileMapSystem system;
    OpenALAudioSystem openAL;
    SoundWorker worker{1};
    std::unique_ptr<StreamAudioSystem> stream{new StreamAudioSystem(&worker)};
    std::unique_ptr<AudioResource> resource;
};

TEST_F(StreamBackend, ResultsBeforeAPlayerAndUnsupportedProperties) {
    EXPECT_EQ(stream->getAudioResource(&system, "music/none.ogg", 3), nullptr);
    AudioResource* r = load("music/short.ogg");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stop(), 1);
    EXPECT_EQ(r->pause(), 1);
    EXPECT_EQ(loaded()->generation, 0);
    kvtest::StderrCapture log;
    EXPECT_EQ(r->getPropertyf(AudioProperty::Duration), 0.0f);
    EXPECT_EQ(r->setPropertyf(AudioProperty::Pitch, 2.0f), 0);
    EXPECT_EQ(r->setPropertyi(AudioProperty::Volume, 1), 0);
    EXPECT_EQ(r->setProperty(AudioProperty::Position, Vec3f()), -1);
    std::string text = log.text();
    EXPECT_NE(text.find("CoreAudioResource::getPropertyf unknown property: 5"), std::string::npos) << text;
    EXPECT_NE(text.find("CoreAudioResource::setPropertyf does not support property 4"), std::string::npos);
    EXPECT_NE(text.find("CoreAudioResource::setPropertyi does not support property 3"), std::string::npos);
}

TEST_F(StreamBackend, PlaysToItsEndAndReleasesThePlayer101UpdatesLater) {
    AudioResource* r = load("music/short.ogg");
    EXPECT_EQ(r->play(), 0);
    EXPECT_EQ(loaded()->generation, 1);
    ASSERT_TRUE(loaded()->player);
    ASSERT_TRUE(waitForEnd());
    StreamPlayer* first = loaded()->player;
    onWorker([&] { EXPECT_EQ(first->currentFrame, 800); });
    for (int i = 0; i < 100; ++i) stream->update();
    EXPECT_EQ(loaded()->player, first);
    stream->update();
    EXPECT_EQ(loaded()->player, nullptr);
    // Afterwards stop answers 1 until a play makes a new player.
    EXPECT_EQ(r->stop(), 1);
    EXPECT_EQ(r->play(), 0);
    EXPECT_TRUE(loaded()->player);
    ASSERT_TRUE(waitForEnd());
}

TEST_F(StreamBackend, ACommandAfterTheEndKeepsThePlayer) {
    AudioResource* r = load("music/short.ogg");
    r->play();
    ASSERT_TRUE(waitForEnd());
    r->setPropertyf(AudioProperty::Volume, 0.5f);
    r->stop();
    for (int i = 0; i < 200; ++i) stream->update();
    EXPECT_TRUE(loaded()->player);
}

TEST_F(StreamBackend, DestroyedWhileItsReleaseWaits) {
    AudioResource* r = load("music/short.ogg");
    r->play();
    ASSERT_TRUE(waitForEnd());
    resource.reset();
    for (const auto& d : stream->deferredCalls) EXPECT_EQ(d.owner, nullptr);
    for (int i = 0; i < 200; ++i) stream->update();
}

TEST_F(StreamBackend, LoopsPastTheEndAndStopsAtAnEndPosition) {
    AudioResource* r = load("music/short.ogg");
    r->setPropertyi(AudioProperty::Looping, 1);
    r->play();
    // Four times the file's length: still playing, the file decoded again.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    mainQueue().drain();
    EXPECT_TRUE(stream->deferredCalls.empty());
    ALint state = 0;
    onWorker([&] { alGetSourcei(loaded()->player->source, AL_SOURCE_STATE, &state); });
    EXPECT_EQ(state, AL_PLAYING);
    r->stop();

    // An end position ends a long file early.
    AudioResource* l = load("music/long.ogg");
    l->setPropertyf(AudioProperty::EndPosition, 0.05f);
    l->play();
    ASSERT_TRUE(waitForEnd());
    onWorker([&] { EXPECT_EQ(loaded()->player->currentFrame, int64_t(0.05 * 22050)); });
}

TEST_F(StreamBackend, PauseResumesAtTheNextUndecodedFrame) {
    AudioResource* r = load("music/longer.ogg");
    r->play();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r->pause();
    int64_t paused = 0;
    StreamPlayer* p = loaded()->player;
    onWorker([&] {
        paused = p->resumeFrame;
        EXPECT_EQ(paused, p->currentFrame);
        EXPECT_TRUE(p->paused);
    });
    EXPECT_GT(paused, 0);
    r->play();
    onWorker([&] {
        // The whole queue decoded from the pause position on.
        EXPECT_EQ(p->currentFrame, paused + StreamPlayer::kQueuedBuffers * (22050 / StreamPlayer::kBuffersPerSecond));
        EXPECT_FALSE(p->paused);
    });
    r->setPropertyf(AudioProperty::Volume, 0.25f);
    ALfloat gain = 0;
    onWorker([&] { alGetSourcef(p->source, AL_GAIN, &gain); });
    EXPECT_FLOAT_EQ(gain, 0.25f);
}

TEST_F(StreamBackend, AnEndBeforeThePositionEndsAtOnceAndBuffersAreKept) {
    AudioResource* r = load("music/longer.ogg");
    r->play();
    StreamPlayer* p = loaded()->player;
    uint32_t buffers[StreamPlayer::kQueuedBuffers] = {};
    onWorker([&] { std::copy(p->buffers, p->buffers + StreamPlayer::kQueuedBuffers, buffers); });
    // A restart plays on the buffers made at the first start.
    r->play();
    onWorker([&] {
        for (int i = 0; i < StreamPlayer::kQueuedBuffers; ++i) EXPECT_EQ(p->buffers[i], buffers[i]);
    });
    // The frames left are negative: the end is reached, not wrapped into
    // a long run to the end of the file.
    r->setPropertyf(AudioProperty::EndPosition, 0.01f);
    ASSERT_TRUE(waitForEnd());
    onWorker([&] { EXPECT_LT(p->currentFrame, 3 * 22050); });
}

TEST_F(StreamBackend, AFileThatIsNotVorbisLogsWhenPlayed) {
    AudioResource* r = load("music/wrong.mp3");
    ASSERT_TRUE(r);
    kvtest::StderrCapture log;
    EXPECT_EQ(r->play(), 0);
    worker.sync();
    std::string text = log.text();
    EXPECT_NE(text.find("VorbisStream: music/wrong.mp3: not an Ogg Vorbis file"), std::string::npos) << text;
    EXPECT_NE(text.find("Unable to play 'music/wrong.mp3'"), std::string::npos) << text;
}

}  // namespace
