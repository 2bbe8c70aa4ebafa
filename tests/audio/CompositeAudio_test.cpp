// The Linux composite audio system on OpenAL Soft's null driver: the
// routing by extension, which back end each operation reaches, the stop
// that drains the worker, and the silent mode of a machine without a
// sound device.
#include "openal/LinuxAudioSystem.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FileMapSystem.h"
#include "OggTestFile.h"
#include "TarWriter.h"
#include "TestSupport.h"
#include "WavTestFile.h"
#include "openal/OpenALAudioSystem.h"
#include "openal/SoundWorker.h"
#include "openal/StreamAudioSystem.h"

namespace {

// The route depends on the text after the last point, with case mattering. Lower-case ogg or mp3
// goes to the stream back end. Any other text after a point goes to OpenAL, including an empty one
// or one running across a folder name, as in "sounds.d/noext". A path with no point at all has no
// route.
TEST(CompositeAudio, RoutesByTheTextAfterTheLastPoint) {
    struct Case {
        const char* path;
        LinuxAudioSystem::Route route;
    };
    const Case cases[] = {
        {"music/menu.ogg", LinuxAudioSystem::Stream},
        {"sounds/a.mp3", LinuxAudioSystem::Stream},
        {"sounds/a.MP3", LinuxAudioSystem::OpenAL},
        {"sounds/a.OGG", LinuxAudioSystem::OpenAL},
        {"sounds/a.wav", LinuxAudioSystem::OpenAL},
        {"sounds/a.", LinuxAudioSystem::OpenAL},
        {"sounds.d/noext", LinuxAudioSystem::OpenAL},
        {"noext", LinuxAudioSystem::None},
        {"", LinuxAudioSystem::None},
        {"a.ogg.wav", LinuxAudioSystem::OpenAL},
    };
    for (const Case& c : cases) EXPECT_EQ(LinuxAudioSystem::route(c.path), c.route) << c.path;
}

class CompositeAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // OpenAL Soft's null driver opens a device with no sound hardware, so start succeeds on
        // any machine.
        setenv("ALSOFT_DRIVERS", "null", 1);
        system.files["sounds/one.wav"] = kvtest::wav(1, 8000, 16, 16000);
        system.files["music/menu.ogg"] = kvtest::encodeSine(1, 8000, 8000, 300.0f);
    }
    kvtest::FileMapSystem system;
};

TEST_F(CompositeAudioTest, EachOperationReachesItsBackEnd) {
    // createLinuxAudioSystem returns an AudioSystem; the cast gives access to the back ends.
    std::unique_ptr<LinuxAudioSystem> audio(static_cast<LinuxAudioSystem*>(createLinuxAudioSystem()));
    kvtest::StderrCapture log;
    audio->start();
    std::unique_ptr<AudioResource> effect(audio->getAudioResource(&system, "sounds/one.wav", 1));
    std::unique_ptr<AudioResource> music(audio->getAudioResource(&system, "music/menu.ogg", 3));
    EXPECT_TRUE(dynamic_cast<OpenALAudioResource*>(effect.get()));
    EXPECT_TRUE(dynamic_cast<StreamAudioResource*>(music.get()));
    // A path with no route yields no resource.
    EXPECT_EQ(audio->getAudioResource(&system, "noext", 1), nullptr);
    audio->update();
    audio->update();
    // Each update reaches the stream back end, which counts its frames.
    EXPECT_EQ(audio->stream->frameCounter, 2u);
    audio->setListener(Vec3f(4, 5, 6), Vec3f(0, 0, -1), Vec3f(0, 1, 0));
    ALfloat x = 0, y = 0, z = 0;
    alGetListener3f(AL_POSITION, &x, &y, &z);
    // The listener goes to the OpenAL context; it is read back from OpenAL itself.
    EXPECT_EQ(z, 6.0f);
    // Stop returns when the worker has run every command before it.
    music->play();
    bool ran = false;
    // This is queued before stop, which must not return until the worker has run it. After stop,
    // the OpenAL context is gone.
    audio->worker->async([&ran] { ran = true; });
    audio->stop();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(audio->openAL->context);
    // sync runs on the worker, so the stream's list of playing resources is read where it is kept.
    // It is empty after stop even though the music was playing.
    audio->worker->sync([&] { EXPECT_TRUE(audio->stream->active.empty()); });
    effect.reset();
    music.reset();
    // The whole sequence writes nothing to stderr.
    EXPECT_EQ(log.text(), "");
}

TEST_F(CompositeAudioTest, WithoutADeviceItRunsSilentButTimesItsSounds) {
    // As start leaves it when no device opens.
    std::unique_ptr<LinuxAudioSystem> audio(new LinuxAudioSystem());
    audio->openAL->silent = true;
    audio->stream->silent = true;
    kvtest::StderrCapture log;
    std::unique_ptr<AudioResource> effect(audio->getAudioResource(&system, "sounds/one.wav", 1));
    std::unique_ptr<AudioResource> music(audio->getAudioResource(&system, "music/menu.ogg", 3));
    ASSERT_TRUE(effect && music);
    // The duration is still read from the file, even when silent.
    EXPECT_FLOAT_EQ(effect->getPropertyf(AudioProperty::Duration), 1.0f);
    for (AudioResource* r : {effect.get(), music.get()}) {
        // Every operation reports success even with nothing to play.
        EXPECT_EQ(r->setPropertyf(AudioProperty::Volume, 0.5f), 0);
        EXPECT_EQ(r->setPropertyi(AudioProperty::Looping, 1), 0);
        EXPECT_EQ(r->play(), 0);
    }
    EXPECT_EQ(effect->setProperty(AudioProperty::Position, Vec3f()), 0);
    EXPECT_EQ(effect->stop(), 0);
    audio->setListener(Vec3f(), Vec3f(), Vec3f());
    audio->update();
    // A silent stream resource gets no player, even after play and update.
    EXPECT_EQ(static_cast<StreamAudioResource*>(music.get())->player, nullptr);
    effect.reset();
    music.reset();
    audio->stop();
    EXPECT_EQ(log.text(), "");
}

// No sound device, in a process of its own for each case, since OpenAL
// reads its drivers and settings once: start says so in one line of its own
// (none of the libraries' messages) and everything after it is silent, with
// files still read and sounds still timed.
TEST_F(CompositeAudioTest, WithoutASoundDeviceOneLineAndSilence) {
    // The threadsafe style runs each child as a new run of the test binary, so OpenAL reads the
    // environment and settings set in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kvtest::TempDir dir;
    // This points ALSA at a card name that does not exist, used by the "alsa" case.
    dir.write("alsoft.conf", "[alsa]\ndevice = hw:CARD=NoSuchCard\n");
    const std::string conf = dir.path() + "/alsoft.conf";
    const struct {
        const char* name;
        const char* drivers;
    } cases[] = {
        {"a driver list that opens nothing", "nosuchdriver"},
        {"ALSA without its card", "alsa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The child captures stderr around a full start-play-stop sequence, then prints the
        // capture again so the parent can match it. It exits 0 only if both back ends went silent,
        // both resources loaded, the effect kept its one-second duration, and exactly one line was
        // written. The parent requires that line to be the "no sound device" message.
        EXPECT_EXIT(
            {
                setenv("ALSOFT_DRIVERS", c.drivers, 1);
                setenv("ALSOFT_CONF", conf.c_str(), 1);
                unsetenv("ALSOFT_LOGLEVEL");
                std::string text;
                bool silentAndTimed = false;
                {
                    kvtest::StderrCapture log;
                    std::unique_ptr<LinuxAudioSystem> audio(static_cast<LinuxAudioSystem*>(createLinuxAudioSystem()));
                    audio->start();
                    std::unique_ptr<AudioResource> effect(audio->getAudioResource(&system, "sounds/one.wav", 1));
                    std::unique_ptr<AudioResource> music(audio->getAudioResource(&system, "music/menu.ogg", 3));
                    silentAndTimed = audio->openAL->silent && audio->stream->silent && effect && music &&
                                     effect->getPropertyf(AudioProperty::Duration) == 1.0f;
                    effect->play();
                    music->play();
                    audio->setListener(Vec3f(), Vec3f(0, 0, -1), Vec3f(0, 1, 0));
                    audio->update();
                    effect.reset();
                    music.reset();
                    audio->stop();
                    text = log.text();
                }
                std::fprintf(stderr, "%s", text.c_str());
                std::exit(silentAndTimed && std::count(text.begin(), text.end(), '\n') == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "^\\[t/dt +[0-9]+ +[0-9]+\\] no sound device: running without sound\n$");
    }
}

}  // namespace
