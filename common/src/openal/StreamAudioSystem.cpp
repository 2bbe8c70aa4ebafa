/*
 * Splits each music resource in two: a StreamAudioResource on the main thread that records
 * settings and queues commands, and a StreamPlayer that the worker creates, starts, refills and
 * releases once play has made it. Commands carry copies of the values they need rather than
 * reading the resource's fields. Each play, stop and pause bumps the resource's generation; start
 * stores it in the player and the end notice from notifyEnd carries it back, so onEnded can ignore
 * notices from an earlier command. A player that ended is released through defer and update unless
 * a newer command came first.
 */
#include "openal/StreamAudioSystem.h"

#include <AL/al.h>

#include <algorithm>

#include "core/Log.h"
#include "core/TaskQueue.h"
#include "openal/SoundWorker.h"
#include "system/Resource.h"
#include "system/System.h"

namespace {

// Counted in update calls, not in time.
const uint64_t kReleaseDelay = 100;

// The settings a command carries, as they were when it was queued.
struct Settings {
    bool looping;
    float volume;
    float start;
    float end;
};

// Truncates: 1.5 s at 44100 Hz is frame 66150.
int64_t toFrame(const StreamPlayer* p, float seconds) { return int64_t(double(seconds) * p->stream.frequency()); }

void removeActive(StreamAudioSystem* sys, StreamPlayer* p) {
    for (size_t i = 0; i < sys->active.size(); ++i)
        if (sys->active[i] == p) {
            sys->active.removeAt(i);
            return;
        }
}

void create(StreamPlayer* p, const uint8_t* bytes, uint64_t size, const Settings& s) {
    // A file that is not Ogg Vorbis stops here with no source or buffers, and every later step
    // checks valid first.
    p->valid = p->stream.open(p->name, bytes, size);
    if (!p->valid) return;
    ALuint source = 0;
    alGenSources(1, &source);
    p->source = source;
    alGenBuffers(StreamPlayer::kQueuedBuffers, p->buffers);
    p->format = p->stream.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    p->frameBytes = 2 * p->stream.channels();
    int frames = p->stream.frequency() / StreamPlayer::kBuffersPerSecond;
    // A quarter second of whole frames: 44100 Hz stereo gives 11025 frames x 4 bytes = 44100
    // bytes.
    p->bufferBytes = uint32_t(frames > 0 ? frames : 1) * uint32_t(p->frameBytes);
    p->pcm.resize(p->bufferBytes);
    p->looping = s.looping;
    alSourcef(source, AL_GAIN, s.volume);
    // Negative settings mean unset and keep the defaults; an end of 0 means the end of the file.
    if (s.start >= 0.0f) p->startFrame = toFrame(p, s.start);
    if (s.end >= 0.0f) p->endFrame = s.end > 0.0f ? toFrame(p, s.end) : -1;
}

// Decodes the next piece into an OpenAL buffer; false at the end.
bool fill(StreamPlayer* p, ALuint buffer) {
    // At most one wrap per call: if the range still gives nothing after seeking back, the answer
    // is false, so an empty loop cannot spin.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int64_t want = p->bufferBytes / uint32_t(p->frameBytes);
        if (p->endFrame >= 0) {
            // Signed: a position past the end leaves nothing to play.
            int64_t left = p->endFrame - p->currentFrame;
            if (left <= 0) {
                if (!p->looping) return false;
                p->stream.seek(p->startFrame);
                p->currentFrame = p->startFrame;
                continue;
            }
            // For example endFrame 1000 and currentFrame 900 cut a request of 11025 frames to 100.
            if (left < want) want = left;
        }
        uint32_t got = p->stream.decode(p->pcm.data(), uint32_t(want) * uint32_t(p->frameBytes));
        if (got == 0) {
            // Nothing decoded right at startFrame means the range is empty, so looping would find
            // nothing either.
            if (!p->looping || p->currentFrame == p->startFrame) return false;
            p->stream.seek(p->startFrame);
            p->currentFrame = p->startFrame;
            continue;
        }
        alBufferData(buffer, p->format, p->pcm.data(), ALsizei(got), p->stream.frequency());
        p->currentFrame += got / uint32_t(p->frameBytes);
        return true;
    }
    return false;
}

void clearQueue(StreamPlayer* p) {
    alSourceStop(p->source);
    // Detaching the buffer from a stopped source unqueues every buffer, so start and refill begin
    // with an empty queue.
    alSourcei(p->source, AL_BUFFER, 0);
}

void notifyEnd(StreamAudioSystem* sys, StreamPlayer* p) {
    p->done = true;
    removeActive(sys, p);
    // The handle and generation are copied into the notice; once the resource is gone *handle is
    // null and the notice does nothing.
    std::shared_ptr<StreamAudioResource*> handle = p->handle;
    int32_t generation = p->generation;
    mainQueue().post([handle, generation] {
        if (*handle) (*handle)->onEnded(generation);
    });
}

void start(StreamAudioSystem* sys, StreamPlayer* p, int32_t generation) {
    p->generation = generation;
    if (!p->valid) {
        logError("Unable to play '%s': not an Ogg Vorbis file", p->name.c_str());
        return;
    }
    clearQueue(p);
    // A paused position wins over the start and is used once.
    p->currentFrame = p->resumeFrame >= 0 ? p->resumeFrame : p->startFrame;
    p->resumeFrame = -1;
    p->stream.seek(p->currentFrame);
    p->done = false;
    p->drained = false;
    p->paused = false;
    int queued = 0;
    // A short file may fill fewer than kQueuedBuffers; it is then marked drained and plays what it
    // has.
    for (ALuint buffer : p->buffers) {
        if (!fill(p, buffer)) {
            p->drained = true;
            break;
        }
        alSourceQueueBuffers(p->source, 1, &buffer);
        ++queued;
    }
    // Nothing to play: the end notice goes out at once.
    if (queued == 0) {
        notifyEnd(sys, p);
        return;
    }
    alSourcePlay(p->source);
    // Removed first so a restarted player is listed once.
    removeActive(sys, p);
    sys->active.push_back(p);
}

void stopPlayer(StreamAudioSystem* sys, StreamPlayer* p) {
    // No end notice is posted for a stop.
    p->done = true;
    p->paused = false;
    removeActive(sys, p);
    if (p->valid) clearQueue(p);
    p->resumeFrame = -1;
}

void pausePlayer(StreamAudioSystem* sys, StreamPlayer* p) {
    if (p->done || p->paused || !p->valid) return;
    // The next frame not yet decoded: what is queued already is skipped.
    p->resumeFrame = p->currentFrame;
    p->paused = true;
    // Off the active list so refill does not restart the paused source.
    removeActive(sys, p);
    alSourcePause(p->source);
}

void release(StreamAudioSystem* sys, StreamPlayer* p) {
    removeActive(sys, p);
    if (p->valid) {
        clearQueue(p);
        ALuint source = p->source;
        alDeleteSources(1, &source);
        alDeleteBuffers(StreamPlayer::kQueuedBuffers, p->buffers);
    }
    // The resource has already dropped its pointer to the player before queueing this.
    delete p;
}

}  // namespace

// System

StreamAudioSystem::StreamAudioSystem(SoundWorker* w) : worker(w) {
    worker->setRefill([this] { refill(); });
}

StreamAudioSystem::~StreamAudioSystem() {
    // Cleared first so the worker stops calling refill on this object.
    worker->setRefill(SoundWorker::Command());
    // A refill pass in progress ends before the back end goes.
    worker->sync();
}

// Players are left as they are.
void StreamAudioSystem::stop() { deferredCalls.clear(); }

void StreamAudioSystem::stopPlayers() {
    // stopPlayer removes active[0] each time, so the loop ends when the list is empty.
    worker->sync([this] {
        while (!active.empty()) stopPlayer(this, active[0]);
    });
}

void StreamAudioSystem::update() {
    ++frameCounter;
    for (size_t i = 0; i < deferredCalls.size(); ++i) {
        DeferredCall& d = deferredCalls[i];
        // A call runs on the first update where the counter passes due: deferred at counter 5, due
        // is 105, and it runs when the counter reaches 106.
        if (!d.owner || d.due >= frameCounter) continue;
        // The entry is freed before the call runs, so the call may defer again, even into this
        // slot.
        std::function<void()> call = std::move(d.call);
        d.owner = nullptr;
        d.due = 0;
        d.call = nullptr;
        call();
    }
    // Every 1000 updates the free entries are squeezed out, keeping live ones in order.
    if (frameCounter % 1000 == 0) {
        size_t kept = 0;
        for (size_t i = 0; i < deferredCalls.size(); ++i)
            if (deferredCalls[i].owner) {
                if (kept != i) deferredCalls[kept] = std::move(deferredCalls[i]);
                ++kept;
            }
        while (deferredCalls.size() > kept) deferredCalls.removeAt(deferredCalls.size() - 1);
    }
}

void StreamAudioSystem::defer(StreamAudioResource* owner, std::function<void()> call) {
    for (size_t i = 0; i < deferredCalls.size(); ++i) {
        DeferredCall& d = deferredCalls[i];
        // The first entry that is the owner's or free is taken, its call and due replaced.
        if (d.owner == owner || !d.owner) {
            d.owner = owner;
            d.due = frameCounter + kReleaseDelay;
            d.call = std::move(call);
            return;
        }
    }
    DeferredCall d;
    d.owner = owner;
    d.due = frameCounter + kReleaseDelay;
    d.call = std::move(call);
    deferredCalls.push_back(std::move(d));
}

void StreamAudioSystem::dropCalls(StreamAudioResource* owner) {
    for (size_t i = 0; i < deferredCalls.size(); ++i)
        if (deferredCalls[i].owner == owner) {
            // Entries are freed in place, not removed, so indices stay put until update compacts
            // them.
            deferredCalls[i].owner = nullptr;
            deferredCalls[i].due = 0;
            deferredCalls[i].call = nullptr;
        }
}

void StreamAudioSystem::refill() {
    for (size_t i = 0; i < active.size();) {
        StreamPlayer* p = active[i];
        ALint processed = 0;
        // Each processed buffer is refilled and queued again, or dropped once the file gives no
        // more.
        alGetSourcei(p->source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(p->source, 1, &buffer);
            if (!p->drained && fill(p, buffer))
                alSourceQueueBuffers(p->source, 1, &buffer);
            else
                p->drained = true;
        }
        ALint queued = 0, state = 0;
        alGetSourcei(p->source, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(p->source, AL_SOURCE_STATE, &state);
        if (queued == 0 || (p->drained && state == AL_STOPPED)) {
            // No ++i: notifyEnd removed this player from active, so the next one now sits at i.
            notifyEnd(this, p);
            continue;
        }
        // A source that ran dry before its refill plays on.
        if (state != AL_PLAYING) alSourcePlay(p->source);
        ++i;
    }
}

AudioResource* StreamAudioSystem::getAudioResource(System* system, const String& path, int) {
    RefPtr<Resource> file = system ? system->getResource(path) : RefPtr<Resource>();
    if (!file) return nullptr;
    // The file is not decoded here; the resource keeps the RefPtr whose bytes the player later
    // reads.
    return new StreamAudioResource(this, file);
}

// Resource

StreamAudioResource::StreamAudioResource(StreamAudioSystem* owner, const RefPtr<Resource>& f)
    : system(owner), file(f), handle(std::make_shared<StreamAudioResource*>(this)) {}

StreamAudioResource::~StreamAudioResource() {
    generation += 2;
    *handle = nullptr;
    // Dropped before the player is released, so a deferred release holding this pointer never
    // runs.
    system->dropCalls(this);
    if (player) {
        StreamAudioSystem* sys = system;
        StreamPlayer* p = player;
        // Nulled before the sync, which returns only once the worker has deleted the player.
        player = nullptr;
        system->worker->sync([sys, p] { release(sys, p); });
    }
}

int StreamAudioResource::setPropertyi(int property, int value) {
    if (property != AudioProperty::Looping) {
        logError("CoreAudioResource::setPropertyi does not support property %i", property);
        return 0;
    }
    // Kept for a player not yet made: play passes it in Settings.
    looping = value != 0;
    if (player) {
        StreamPlayer* p = player;
        bool on = looping;
        system->worker->async([p, on] { p->looping = on; });
    }
    return 0;
}

int StreamAudioResource::setPropertyf(int property, float value) {
    StreamPlayer* p = player;
    switch (property) {
        case AudioProperty::StartPosition:
            startPosition = value;
            // Here a value of 0 or less means the file's start, and for the end below, the file's
            // end.
            if (p) system->worker->async([p, value] { p->startFrame = value > 0.0f ? toFrame(p, value) : 0; });
            break;
        case AudioProperty::EndPosition:
            endPosition = value;
            if (p) system->worker->async([p, value] { p->endFrame = value > 0.0f ? toFrame(p, value) : -1; });
            break;
        case AudioProperty::Volume:
            volume = value;
            if (p)
                system->worker->async([p, value] {
                    if (p->valid) alSourcef(p->source, AL_GAIN, value);
                });
            break;
        default:
            logError("CoreAudioResource::setPropertyf does not support property %i", property);
    }
    return 0;
}

int StreamAudioResource::setProperty(int, const Vec3f&) { return -1; }

float StreamAudioResource::getPropertyf(int property) {
    logError("CoreAudioResource::getPropertyf unknown property: %d", property);
    return 0.0f;
}

int StreamAudioResource::play() {
    StreamAudioSystem* sys = system;
    if (sys->silent) {
        // With no device only the generation moves.
        ++generation;
        return 0;
    }
    if (!player) {
        StreamPlayer* p = new StreamPlayer();
        p->name = file->getName();
        p->handle = handle;
        player = p;
        Settings s{looping, volume, startPosition, endPosition};
        const uint8_t* bytes = file->getData();
        uint64_t size = file->getSize();
        // create is queued before start below, and the worker runs them in that order.
        sys->worker->async([p, bytes, size, s] { create(p, bytes, size, s); });
    }
    ++generation;
    StreamPlayer* p = player;
    // Each play gets a new generation; start stores it, and the end notice carries it back.
    int32_t g = generation;
    sys->worker->async([sys, p, g] { start(sys, p, g); });
    return 0;
}

int StreamAudioResource::stop() {
    // 1 when the resource has never played.
    if (!player) return 1;
    // The bump makes an end notice from the earlier play stale.
    ++generation;
    StreamAudioSystem* sys = system;
    StreamPlayer* p = player;
    sys->worker->async([sys, p] { stopPlayer(sys, p); });
    return 0;
}

int StreamAudioResource::pause() {
    if (!player) return 1;
    ++generation;
    StreamAudioSystem* sys = system;
    StreamPlayer* p = player;
    sys->worker->async([sys, p] { pausePlayer(sys, p); });
    return 0;
}

void StreamAudioResource::onEnded(int32_t endedGeneration) {
    // A notice from before a later play, stop or pause is ignored.
    if (endedGeneration != generation) return;
    system->defer(this, [this, endedGeneration] {
        // Checked again when due: a play within the 100 updates changed generation and keeps the
        // player.
        if (generation != endedGeneration || !player) return;
        StreamAudioSystem* sys = system;
        StreamPlayer* p = player;
        // Nulled on the main thread before release is queued, so the next play makes a fresh
        // player.
        player = nullptr;
        sys->worker->async([sys, p] { release(sys, p); });
    });
}
