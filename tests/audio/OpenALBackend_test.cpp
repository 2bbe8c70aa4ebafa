// The OpenAL back end on OpenAL Soft's null driver (ALSOFT_DRIVERS=null):
// start and stop, buffers shared by name, the properties and their results,
// a sound played to its end, the listener, and the logged failures.
#include "openal/OpenALAudioSystem.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "FileMapSystem.h"
#include "TestSupport.h"
#include "WavTestFile.h"

namespace {

using kvtest::FileMapSystem;
using kvtest::wav;

// SetUp sets ALSOFT_DRIVERS, overwriting any value, before audio.start() so that OpenAL Soft opens
// its null device. wav() takes channels, rate, bits and a byte count: one.wav is 176,400 bytes of
// 16-bit stereo at 44,100 Hz, short.wav is 400 bytes of 8-bit mono at 8,000 Hz, and bad.wav has a
// RIFF header but no WAVE. Starting must log nothing.
class OpenALBackend : public ::testing::Test {
protected:
    void SetUp() override {
        // The null device, also when the program runs outside ctest.
        setenv("ALSOFT_DRIVERS", "null", 1);
        system.files["sounds/one.wav"] = wav(2, 44100, 16, 176400);
        system.files["sounds/short.wav"] = wav(1, 8000, 8, 400);
        system.files["sounds/bad.wav"] = "RIFF....AVI ";
        kvtest::StderrCapture log;
        audio.start();
        EXPECT_EQ(log.text(), "");
    }
    // The raw resource is wrapped so that each test frees it when the pointer goes out of scope.
    std::unique_ptr<AudioResource> load(const char* path) {
        return std::unique_ptr<AudioResource>(audio.getAudioResource(&system, path, 1));
    }
    // The state is read from OpenAL itself, not from the resource.
    static ALint state(AudioResource* r) {
        ALint s = 0;
        alGetSourcei(static_cast<OpenALAudioResource*>(r)->source, AL_SOURCE_STATE, &s);
        return s;
    }

    FileMapSystem system;
    OpenALAudioSystem audio;
};

// The resource is freed before stop(). After stop() the device and context are cleared and every
// shared buffer is gone, with nothing logged.
TEST_F(OpenALBackend, StartsOnTheNullDeviceAndStopsCleanly) {
    EXPECT_TRUE(audio.device);
    EXPECT_TRUE(audio.context);
    auto r = load("sounds/one.wav");
    r.reset();
    kvtest::StderrCapture log;
    audio.stop();
    EXPECT_FALSE(audio.device);
    EXPECT_FALSE(audio.context);
    EXPECT_TRUE(audio.buffers.empty());
    EXPECT_EQ(log.text(), "");
}

// A failed call's line names the source file, not the folders it was built
// in.
TEST_F(OpenALBackend, AFailedCallNamesTheSourceFileOnly) {
    // The three paths are this test's own path, an absolute build path, and a name with no slash.
    // For each, the expected name is what follows the last slash, or the whole string.
    for (const char* file : {__FILE__, "/home/builder/tree/common/src/openal/OpenALAudioSystem.cpp", "Plain.cpp"}) {
        SCOPED_TRACE(file);
        const char* slash = std::strrchr(file, '/');
        const std::string name = slash ? slash + 1 : file;
        // Using a source name OpenAL never handed out leaves an AL error pending for check() to
        // report.
        alSourcei(0x7fffffff, AL_LOOPING, AL_TRUE);  // no such source
        kvtest::StderrCapture log;
        OpenALAudioSystem::check(file, 42, "alSourcei");
        const std::string text = log.text();
        // The message starts after the log prefix's "] ", and no slash may appear from there on.
        const size_t message = text.find("] ");
        ASSERT_NE(message, std::string::npos) << text;
        const std::string expected = name + ":42:alSourcei failed: ";
        EXPECT_EQ(text.compare(message + 2, expected.size(), expected), 0) << text;
        EXPECT_EQ(text.find('/', message), std::string::npos) << text;
    }
}

// Two loads of one path share one buffer entry but get separate sources.
TEST_F(OpenALBackend, OneBufferPerFileNameSharedBySources) {
    auto a = load("sounds/one.wav");
    auto b = load("sounds/one.wav");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(audio.buffers.size(), 1u);
    auto* ra = static_cast<OpenALAudioResource*>(a.get());
    auto* rb = static_cast<OpenALAudioResource*>(b.get());
    EXPECT_EQ(ra->buffer, rb->buffer);
    EXPECT_NE(ra->source, rb->source);
    EXPECT_EQ(ra->buffer->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(ra->buffer->frequency, 44100);
    EXPECT_EQ(ra->buffer->size, 176400u);
    // 176,400 bytes of 16-bit stereo at 44,100 Hz last one second.
    EXPECT_FLOAT_EQ(a->getPropertyf(AudioProperty::Duration), 1.0f);
    // Once a is freed, b still plays from the shared buffer with nothing logged.
    a.reset();
    kvtest::StderrCapture log;
    EXPECT_EQ(b->play(), 0);
    EXPECT_EQ(state(b.get()), AL_PLAYING);
    EXPECT_EQ(log.text(), "");
}

// A missing file returns no resource and logs nothing. A file that fails to parse is logged by the
// WAV reader, and no buffer is kept for it.
TEST_F(OpenALBackend, MissingOrUnreadableFilesGiveNoResource) {
    {
        kvtest::StderrCapture log;
        EXPECT_FALSE(load("sounds/none.wav"));
        EXPECT_EQ(log.text(), "");
    }
    kvtest::StderrCapture log;
    EXPECT_FALSE(load("sounds/bad.wav"));
    EXPECT_NE(log.text().find("WavReader: sounds/bad.wav: not a RIFF/WAVE file"), std::string::npos);
    EXPECT_TRUE(audio.buffers.empty());
}

// All the setters on a known source return 0, including integer volume and the unknown property
// 99. setProperty with a vector returns -1 for Duration and for 8. Reading volume back returns -1
// and logs the property by its number.
TEST_F(OpenALBackend, PropertiesAndTheirResults) {
    auto r = load("sounds/one.wav");
    ASSERT_TRUE(r);
    ALuint source = static_cast<OpenALAudioResource*>(r.get())->source;
    std::unique_ptr<kvtest::StderrCapture> log(new kvtest::StderrCapture());
    EXPECT_EQ(r->setPropertyi(AudioProperty::Looping, 1), 0);
    EXPECT_EQ(r->setPropertyi(AudioProperty::Volume, 1), 0);
    EXPECT_EQ(r->setPropertyf(AudioProperty::Volume, 0.5f), 0);
    EXPECT_EQ(r->setPropertyf(AudioProperty::Pitch, 1.5f), 0);
    EXPECT_EQ(r->setPropertyf(AudioProperty::EndPosition, 0.5f), 0);
    EXPECT_EQ(r->setPropertyf(99, 0.5f), 0);
    EXPECT_EQ(r->setProperty(AudioProperty::Position, Vec3f(1, 2, 3)), 0);
    EXPECT_EQ(r->setProperty(AudioProperty::Velocity, Vec3f(0, 0, 1)), 0);
    EXPECT_EQ(r->setProperty(AudioProperty::Duration, Vec3f()), -1);
    EXPECT_EQ(r->setProperty(8, Vec3f()), -1);
    EXPECT_EQ(log->text(), "");
    ALint looping = 0;
    ALfloat gain = 0, pitch = 0, x = 0, y = 0, z = 0;
    alGetSourcei(source, AL_LOOPING, &looping);
    alGetSourcef(source, AL_GAIN, &gain);
    alGetSourcef(source, AL_PITCH, &pitch);
    alGetSource3f(source, AL_POSITION, &x, &y, &z);
    EXPECT_EQ(looping, 1);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(z, 3.0f);
    log.reset(new kvtest::StderrCapture());
    EXPECT_FLOAT_EQ(r->getPropertyf(AudioProperty::Volume), -1.0f);
    EXPECT_NE(log->text().find("OpenALAudioResource::getPropertyf, property 3 not supported"), std::string::npos);
    EXPECT_EQ(r->stop(), 0);
    EXPECT_EQ(r->pause(), 0);
}

// 400 bytes of 8-bit mono at 8,000 Hz last 0.05 s. The loop polls for at most 200 x 10 ms = 2 s
// before the final state check.
TEST_F(OpenALBackend, AShortSoundPlaysToItsEnd) {
    auto r = load("sounds/short.wav");
    ASSERT_TRUE(r);
    EXPECT_EQ(static_cast<OpenALAudioResource*>(r.get())->buffer->format, AL_FORMAT_MONO8);
    EXPECT_FLOAT_EQ(r->getPropertyf(AudioProperty::Duration), 0.05f);
    EXPECT_EQ(r->play(), 0);
    for (int i = 0; i < 200 && state(r.get()) == AL_PLAYING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(state(r.get()), AL_STOPPED);
}

// Setting the listener logs nothing. Position, orientation and the distance model are then read
// back from OpenAL.
TEST_F(OpenALBackend, ListenerPlacedWithALinearClampedModel) {
    kvtest::StderrCapture log;
    audio.setListener(Vec3f(1, 2, 3), Vec3f(0, 0, -1), Vec3f(0, 1, 0));
    EXPECT_EQ(log.text(), "");
    ALfloat x = 0, y = 0, z = 0;
    ALfloat orientation[6] = {};
    alGetListener3f(AL_POSITION, &x, &y, &z);
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(orientation[2], -1.0f);
    EXPECT_EQ(orientation[4], 1.0f);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE_CLAMPED);
}

// play on an unknown source returns -1, but setPropertyf still returns 0. Both are logged with the
// AL error code, shown as 40961 and, in the setPropertyf line, also as 0xa001. The real source
// name is put back before r is destroyed.
TEST_F(OpenALBackend, FailuresAreLoggedAndTheOperationCarriesOn) {
    auto r = load("sounds/one.wav");
    ASSERT_TRUE(r);
    auto* resource = static_cast<OpenALAudioResource*>(r.get());
    ALuint source = resource->source;
    // A source OpenAL does not know.
    resource->source = 0xdead;
    kvtest::StderrCapture log;
    EXPECT_EQ(r->play(), -1);
    EXPECT_EQ(r->setPropertyf(AudioProperty::Volume, 0.5f), 0);
    std::string text = log.text();
    EXPECT_NE(text.find("OpenALAudioResource::play failed: 40961"), std::string::npos) << text;
    EXPECT_NE(text.find("OpenALAudioSystem.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find(":setPropertyf failed: 40961 0xa001"), std::string::npos) << text;
    resource->source = source;
}

// Exactly kMaxSoundBytes loads silently, while two bytes more, one more 16-bit mono frame, is
// logged with both sizes and refused. The at-cap buffer stays in buffers after its resource is
// freed, so only that one is listed.
TEST_F(OpenALBackend, ASoundLargerThanTheCapIsLoggedAndLeftOut) {
    const uint32_t cap = OpenALAudioSystem::kMaxSoundBytes;
    system.files["sounds/at-cap.wav"] = wav(1, 22050, 16, cap);
    system.files["sounds/huge.wav"] = wav(1, 22050, 16, cap + 2);
    {
        kvtest::StderrCapture quiet;
        EXPECT_TRUE(load("sounds/at-cap.wav"));
        EXPECT_EQ(quiet.text(), "");
    }
    kvtest::StderrCapture log;
    EXPECT_FALSE(load("sounds/huge.wav"));
    EXPECT_NE(log.text().find("sounds/huge.wav: " + std::to_string(cap + 2) + " bytes of samples, more than the " +
                              std::to_string(cap) + " a sound may hold; left out"),
              std::string::npos)
        << log.text();
    ASSERT_EQ(audio.buffers.size(), 1u);
    EXPECT_EQ(audio.buffers[0]->name, "sounds/at-cap.wav");
}

}  // namespace
