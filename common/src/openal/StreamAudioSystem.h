#pragma once
// The stream back end: music files stay compressed in memory and play
// through one OpenAL streaming source each, whose queue of buffers (two
// seconds of sound in all) the sound worker refills with decoded Ogg Vorbis
// between its commands, each buffer as soon as it has played: a worker held
// up for a second or more by a busy machine leaves no gap. The main
// thread only records settings and queues commands; a command carries the
// settings as they were when it was queued. A sound that plays to its end
// posts a notice to the main queue; unless it is commanded again, its
// player is released 100 updates later. The OpenAL back end's device and
// context must be current while players exist.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "RefPtr"
#include "String"
#include "Vector"
#include "openal/VorbisStream.h"
#include "system/AudioSystem.h"

class Resource;
class SoundWorker;
class StreamAudioResource;

// The playback state of one resource; touched on the worker only.
struct StreamPlayer {
    // Buffers queued on the source, each a quarter of a second of sound.
    static constexpr int kQueuedBuffers = 8;
    static constexpr int kBuffersPerSecond = 4;

    VorbisStream stream;
    String name;
    bool valid = false;  // the file opened as Ogg Vorbis
    uint32_t source = 0;
    uint32_t buffers[kQueuedBuffers] = {};  // made once, reused by every start
    uint32_t bufferBytes = 0;               // whole frames of a quarter second
    int32_t format = 0;
    int frameBytes = 0;
    int64_t currentFrame = 0;  // the next frame to decode
    int64_t startFrame = 0;
    int64_t endFrame = -1;  // -1: the end of the file
    int64_t resumeFrame = -1;
    bool looping = false;
    bool done = true;
    bool drained = false;  // the file gave its last buffer
    bool paused = false;
    int32_t generation = 0;  // of the start that runs
    std::shared_ptr<StreamAudioResource*> handle;
    std::vector<uint8_t> pcm;
};

class StreamAudioSystem : public AudioSystem {
public:
    // A call that waits for a frame.
    struct DeferredCall {
        uint64_t due = 0;
        StreamAudioResource* owner = nullptr;  // null: a free entry
        std::function<void()> call;
    };

    // The worker must outlive the back end and every resource it made.
    explicit StreamAudioSystem(SoundWorker* worker);
    ~StreamAudioSystem() override;

    // Drops every waiting call.
    void stop() override;
    // Advances the frame clock and runs the calls that fell due.
    void update() override;
    // A resource over the file's bytes, also when they are not Ogg Vorbis
    // (its playback then logs); null when the file is missing.
    AudioResource* getAudioResource(System* system, const String& path, int hint) override;

    // Puts a call due 100 frames from now for the owner, reusing its
    // entry or a free one.
    void defer(StreamAudioResource* owner, std::function<void()> call);
    // Drops the calls of an owner that goes away.
    void dropCalls(StreamAudioResource* owner);
    // One refill pass over the playing players; the worker runs it, tests
    // may run it through the worker by hand.
    void refill();

    // Stops every playing player and waits for it on the worker.
    void stopPlayers();

    SoundWorker* worker;
    // Without a device: resources are made, but nothing plays and no
    // player is ever made.
    bool silent = false;
    uint64_t frameCounter = 0;
    Vector<DeferredCall, 10> deferredCalls;
    // Players being fed; touched on the worker only.
    Vector<StreamPlayer*, 10> active;
};

class StreamAudioResource : public AudioResource {
public:
    StreamAudioResource(StreamAudioSystem* system, const RefPtr<Resource>& file);
    // Drops its waiting calls, then releases its player on the worker and
    // waits for that.
    ~StreamAudioResource() override;
    StreamAudioResource(const StreamAudioResource&) = delete;
    StreamAudioResource& operator=(const StreamAudioResource&) = delete;

    int setPropertyi(int property, int value) override;
    int setPropertyf(int property, float value) override;
    int setProperty(int property, const Vec3f& value) override;
    float getPropertyf(int property) override;
    int play() override;
    int stop() override;
    int pause() override;

    // Main-thread settings.
    float volume = 1.0f;
    bool looping = false;
    float startPosition = -1.0f;
    float endPosition = -1.0f;
    int32_t generation = 0;

    StreamAudioSystem* system;
    RefPtr<Resource> file;
    StreamPlayer* player = nullptr;
    // Emptied when the resource goes away, so that a late end notice finds
    // nothing.
    std::shared_ptr<StreamAudioResource*> handle;

    // The end notice, on the main thread: unless the resource was commanded
    // since, its player is released 100 updates later.
    void onEnded(int32_t endedGeneration);
};
