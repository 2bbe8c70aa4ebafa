#pragma once
// The host's System for benchmarks that play the main package: sounds load
// from any path and play silently, so that no audio device is needed.
#include "platform/linux/LinuxSystem.h"

namespace kvbench {

class SilentSound : public AudioResource {
public:
    int setPropertyi(int, int) override { return 0; }
    int setPropertyf(int, float) override { return 0; }
    int setProperty(int, const Vec3f&) override { return 0; }
    float getPropertyf(int) override { return 1.0f; }
    int play() override { return 0; }
    int stop() override { return 0; }
    int pause() override { return 0; }
};

class SilentSounds : public AudioSystem {
public:
    AudioResource* getAudioResource(System*, const String&, int) override { return new SilentSound(); }
};

class BenchSystem : public LinuxSystem {
public:
    explicit BenchSystem(const LinuxSystemSources& sources) : LinuxSystem(sources), audio(new SilentSounds()) {}
    RefPtr<AudioSystem> getAudioSystem() override { return audio; }
    RefPtr<AudioSystem> audio;
};

}  // namespace kvbench
