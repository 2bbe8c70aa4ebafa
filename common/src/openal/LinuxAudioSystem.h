#pragma once
// The audio back end of the Linux host, made by the application when the
// System supplies none: a composite of the OpenAL back end, which plays
// sounds decoded whole, and the stream back end, which streams Ogg Vorbis
// music on the sound worker's thread. Each load goes to one of them by the
// file's extension. Without a sound device it runs silent: files are still
// read and resources made, and nothing floods the log.
#include <memory>

#include "system/AudioSystem.h"

class OpenALAudioSystem;
class SoundWorker;
class StreamAudioSystem;

class LinuxAudioSystem : public AudioSystem {
public:
    // Which back end loads a path.
    enum Route { None, Stream, OpenAL };

    LinuxAudioSystem();
    // Deletes the stream back end, then the OpenAL back end, then the worker.
    ~LinuxAudioSystem() override;

    // OpenAL's device and context, which the stream back end plays on too.
    void start() override;
    // Stops the streamed players and drains the worker before OpenAL's
    // context goes, so that no refill reaches a destroyed context; then
    // the OpenAL back end and the stream back end's waiting calls.
    void stop() override;
    // The stream back end's frame clock only.
    void update() override;
    // The OpenAL back end only.
    void setListener(const Vec3f& position, const Vec3f& direction, const Vec3f& up) override;
    AudioResource* getAudioResource(System* system, const String& path, int hint) override;

    // By the text after the path's last '.': exactly "ogg" or "mp3" streams,
    // no '.' loads nothing, any other goes to OpenAL.
    static Route route(const String& path);

    std::unique_ptr<SoundWorker> worker;
    std::unique_ptr<OpenALAudioSystem> openAL;
    std::unique_ptr<StreamAudioSystem> stream;
};

// A new back end, owned by the caller; never null.
AudioSystem* createLinuxAudioSystem();
