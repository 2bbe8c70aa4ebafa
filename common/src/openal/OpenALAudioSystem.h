#pragma once
// The OpenAL back end: every sound it loads is a WAV file decoded whole,
// once, into one OpenAL buffer, shared by every resource loaded from a file
// of the same name; every resource is one OpenAL source playing such a
// buffer. OpenAL errors are logged as "FILE:LINE:OPERATION failed: CODE
// 0xCODE" and the operation carries on.
#include <cstdint>

#include "String"
#include "Vector"
#include "system/AudioSystem.h"

class OpenALAudioSystem : public AudioSystem {
public:
    // One decoded sound.
    struct SoundBuffer {
        String name;  // the resource name it was decoded from: the key for reuse
        int32_t format = 0;
        int32_t frequency = 0;
        uint32_t size = 0;
        uint32_t alBuffer = 0;
        int channels = 0;
        int bitsPerSample = 0;
    };

    // The most bytes of samples one sound may hold (about 47 s of 16-bit
    // stereo at 22050 Hz): sounds decoded whole are short effects and voice
    // lines, music streams. A larger file is logged and left out.
    static constexpr uint32_t kMaxSoundBytes = 4u << 20;

    OpenALAudioSystem() {}
    // Runs stop.
    ~OpenALAudioSystem() override;
    OpenALAudioSystem(const OpenALAudioSystem&) = delete;
    OpenALAudioSystem& operator=(const OpenALAudioSystem&) = delete;

    // Opens the default device and makes a context on it current; without
    // a device it says so in one line ("no sound device: running without
    // sound"), keeps the sound libraries' own messages off standard error,
    // and runs silent.
    void start() override;
    // Instead of start: a loopback device (ALC_SOFT_loopback) that mixes
    // 16-bit stereo at the given rate only when render asks, so that tests
    // and benchmarks hear exactly what would play. False, logged, when the
    // library lacks the extension.
    bool startLoopback(int frequency);
    // Mixes the next frames of the loopback device into out (2 x frames
    // samples).
    void render(int16_t* out, int frames);
    // Deletes every buffer, destroys the context and closes the device.
    // Sources belong to their resources.
    void stop() override;
    // Position, orientation (direction then up) and the linear clamped
    // distance model.
    void setListener(const Vec3f& position, const Vec3f& direction, const Vec3f& up) override;
    // A resource on the buffer of the file's name, decoding the file the
    // first time; null when the file is missing, not a WAV file of 8- or
    // 16-bit PCM in one or two channels, or holds more than kMaxSoundBytes
    // of samples.
    AudioResource* getAudioResource(System* system, const String& path, int hint) override;

    // Logs the pending OpenAL error, if any, with the place and operation.
    static void check(const char* file, int line, const char* operation);

    // Without a device (start found none): files are still read and
    // resources made, but no OpenAL call is made at all.
    bool silent = false;
    // Opaque OpenAL device and context; null outside start and stop.
    void* device = nullptr;
    void* context = nullptr;
    Vector<SoundBuffer*, 10> buffers;
};

class OpenALAudioResource : public AudioResource {
public:
    // Makes a source on the buffer: pitch and gain 1, rolloff 1, reference
    // distance 0 and maximum distance 2.5, so that a positioned sound falls
    // to silence 2.5 units from the listener.
    OpenALAudioResource(OpenALAudioSystem* system, OpenALAudioSystem::SoundBuffer* buffer);
    // Stops and deletes the source (gone already when the back end has
    // stopped); the buffer stays with the back end.
    ~OpenALAudioResource() override;
    OpenALAudioResource(const OpenALAudioResource&) = delete;
    OpenALAudioResource& operator=(const OpenALAudioResource&) = delete;

    // Looping; other properties are ignored. 0.
    int setPropertyi(int property, int value) override;
    // StartPosition, Volume and Pitch; others (EndPosition too) are ignored.
    // 0.
    int setPropertyf(int property, float value) override;
    // Position and Velocity (0); others -1.
    int setProperty(int property, const Vec3f& value) override;
    // Duration in seconds (-1 when OpenAL cannot tell); other properties
    // are logged and give -1.
    float getPropertyf(int property) override;
    // 0, or -1 (logged) when OpenAL refuses.
    int play() override;
    int stop() override;
    int pause() override;

    OpenALAudioSystem* system;
    OpenALAudioSystem::SoundBuffer* buffer;
    String name;
    uint32_t source = 0;
};
