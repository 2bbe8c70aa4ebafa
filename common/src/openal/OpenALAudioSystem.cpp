/*
 * Opens an OpenAL device and context (the default device, or a loopback one that mixes on demand),
 * decodes each WAV resource once into an OpenAL buffer recorded in buffers, and hands out
 * resources that each own one source on such a buffer. When no device opens, silent is set and
 * later calls skip OpenAL, while the records still hold each file's format so reuse and durations
 * keep working. stop deletes the buffers while the context is still current, then destroys the
 * context and closes the device.
 */
#include "openal/OpenALAudioSystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>

#include <cstdlib>

#include <cstring>

#include "core/Log.h"
#include "openal/WavReader.h"
#include "system/Resource.h"
#include "system/System.h"

// Passes the call site's file and line, so each logged error names where the failing call was
// made.
#define KV_AL_CHECK(operation) OpenALAudioSystem::check(__FILE__, __LINE__, operation)

namespace {

// By bytes per sample + 2 x channels - 3.
const ALenum kFormats[] = {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_STEREO8, AL_FORMAT_STEREO16};

// ALSA's error handler type and the call that sets it; a null handler puts
// its own default (printing to standard error) back.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int error, const char* format, ...);
typedef int (*SetAlsaErrorHandler)(AlsaErrorHandler handler);

// Discards every ALSA message; its parameters match AlsaErrorHandler so it can be installed
// through snd_lib_error_set_handler.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// OpenAL's back ends, ALSA's library above all, print a dozen lines of their
// own when there is no sound device; the program says it in one line. While
// the device is opened ALSA's errors go nowhere (OpenAL loads the same
// library, which stays loaded for the rest of the run). OpenAL's own log is
// switched off, unless the user asked for a level, before its first call
// reads it.
struct QuietLibraries {
    QuietLibraries() {
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        // When ALSA is absent both pointers stay null and nothing is silenced; dlopen of a library
        // already loaded only raises its count, so the later dlclose drops just this handle.
        alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (alsa) setHandler = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (setHandler) setHandler(quietAlsa);
    }
    ~QuietLibraries() {
        // The default handler goes back before the handle is closed, so ALSA errors after the
        // device is open print as usual.
        if (setHandler) setHandler(nullptr);
        if (alsa) dlclose(alsa);
    }
    void* alsa = nullptr;
    SetAlsaErrorHandler setHandler = nullptr;
};

}  // namespace

void OpenALAudioSystem::check(const char* file, int line, const char* operation) {
    // alGetError also clears the error, so each check reports whatever went wrong since the
    // previous read, not only in the named operation.
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) return;
    // The source file's name is enough; the folders it was built in say
    // nothing to the reader.
    const char* slash = file ? std::strrchr(file, '/') : nullptr;
    // For example ".../src/openal/OpenALAudioSystem.cpp" gives "OpenALAudioSystem.cpp"; a name
    // without a slash is used whole, and a null one prints as empty.
    const char* fileName = slash ? slash + 1 : file ? file : "";
    logError("%s:%d:%s failed: %d 0x%x", fileName, line, operation, int(error), unsigned(error));
}

OpenALAudioSystem::~OpenALAudioSystem() { stop(); }

void OpenALAudioSystem::start() {
    // Cleared first so a second start after a silent one tries the device again.
    silent = false;
    ALCdevice* d = nullptr;
    {
        QuietLibraries quiet;
        d = alcOpenDevice(nullptr);
    }
    if (!d) {
        logPrintf(0, "no sound device: running without sound");
        silent = true;
        return;
    }
    // Stored before the context is tried, so when a later step fails stop still closes the device.
    device = d;
    ALCcontext* c = alcCreateContext(d, nullptr);
    if (!c) {
        logError("alcCreateContext failed: 0x%x", unsigned(alGetError()));
        silent = true;
        return;
    }
    context = c;
    ALCboolean current = alcMakeContextCurrent(c);
    if (!current) {
        logError("alcMakeContextCurrent failed: 0x%x", unsigned(alGetError()));
        silent = true;
        return;
    }
    KV_AL_CHECK("start");
}

bool OpenALAudioSystem::startLoopback(int frequency) {
    silent = false;
    // Extension functions are looked up by name, and a null device asks the library itself; a
    // missing extension gives a null pointer and so no device.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* d = open ? open(nullptr) : nullptr;
    if (!d) {
        logError("alcLoopbackOpenDeviceSOFT failed: the loopback extension is missing");
        silent = true;
        return false;
    }
    device = d;
    // A zero-terminated list of stereo 16-bit samples at frequency; render's buffer size of 2 x
    // frames relies on this layout.
    const ALCint attributes[] = {
        ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY, frequency, 0};
    ALCcontext* c = alcCreateContext(d, attributes);
    if (!c || !alcMakeContextCurrent(c)) {
        logError("alcCreateContext failed on the loopback device at %d Hz", frequency);
        // The context is destroyed here because it was never stored; the device was, and stop
        // closes it.
        if (c) alcDestroyContext(c);
        silent = true;
        return false;
    }
    context = c;
    return true;
}

void OpenALAudioSystem::render(int16_t* out, int frames) {
    // Looked up on every call; when the extension or the device is missing, out is left untouched.
    auto mix = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (mix && device) mix(static_cast<ALCdevice*>(device), out, frames);
}

void OpenALAudioSystem::stop() {
    // Buffers go first, while the context is still current; in silent mode alBuffer is 0 and only
    // the record is freed.
    for (SoundBuffer* b : buffers) {
        if (b->alBuffer) {
            ALuint name = b->alBuffer;
            alDeleteBuffers(1, &name);
        }
        delete b;
    }
    buffers.clear();
    if (context) {
        // The context stops being current before it is destroyed. Pointers are nulled so a second
        // stop, as from the destructor, does nothing.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context));
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(static_cast<ALCdevice*>(device));
        device = nullptr;
    }
}

void OpenALAudioSystem::setListener(const Vec3f& position, const Vec3f& direction, const Vec3f& up) {
    if (silent) return;
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    const ALfloat orientation[6] = {direction.x, direction.y, direction.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    KV_AL_CHECK("setListener");
}

AudioResource* OpenALAudioSystem::getAudioResource(System* system, const String& path, int) {
    RefPtr<Resource> file = system ? system->getResource(path) : RefPtr<Resource>();
    if (!file) return nullptr;
    const String& name = file->getName();
    // The cache key is the resource's own name, not path; each hit still makes a new resource, and
    // so a new source, over the shared buffer.
    for (SoundBuffer* b : buffers)
        if (b->name == name) return new OpenALAudioResource(this, b);
    WavSound wav;
    if (!readWav(name, file->getData(), file->getSize(), wav)) return nullptr;
    // Checked before any record is made, so an oversized file leaves nothing behind and is read
    // again on the next request.
    if (wav.size > kMaxSoundBytes) {
        logError("OpenALAudioSystem: %s: %u bytes of samples, more than the %u a sound may hold; left out",
                 name.c_str(), unsigned(wav.size), unsigned(kMaxSoundBytes));
        return nullptr;
    }
    SoundBuffer* b = new SoundBuffer();
    b->name = name;
    // By the rule given at kFormats, 16-bit stereo gives 2 + 2 x 2 - 3 = 3, the fourth entry,
    // AL_FORMAT_STEREO16.
    b->format = kFormats[wav.formatIndex()];
    b->frequency = wav.frequency;
    b->size = wav.size;
    b->channels = wav.channels;
    b->bitsPerSample = wav.bitsPerSample;
    // In silent mode the record is kept with alBuffer 0, so later requests reuse it and
    // getPropertyf can still give a duration.
    if (silent) {
        buffers.push_back(b);
        return new OpenALAudioResource(this, b);
    }
    ALuint alBuffer = 0;
    alGenBuffers(1, &alBuffer);
    b->alBuffer = alBuffer;
    // The samples go to OpenAL straight from the package's bytes.
    alBufferData(alBuffer, b->format, wav.samples, ALsizei(wav.size), b->frequency);
    KV_AL_CHECK("getAudioResource");
    buffers.push_back(b);
    return new OpenALAudioResource(this, b);
}

OpenALAudioResource::OpenALAudioResource(OpenALAudioSystem* owner, OpenALAudioSystem::SoundBuffer* b)
    : system(owner), buffer(b), name(b->name) {
    if (system->silent) return;
    ALuint s = 0;
    alGenSources(1, &s);
    source = s;
    alSourcei(s, AL_BUFFER, ALint(b->alBuffer));
    alSourcef(s, AL_PITCH, 1.0f);
    alSourcef(s, AL_GAIN, 1.0f);
    alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
    // With the linear clamped model the gain is 1 - rolloff x (d - reference) / (max - reference),
    // with d clamped to 0..2.5: at 1.25 units it is 1 - 1.25 / 2.5 = 0.5.
    alSourcef(s, AL_REFERENCE_DISTANCE, 0.0f);
    alSourcef(s, AL_MAX_DISTANCE, 2.5f);
    KV_AL_CHECK("OpenALAudioResource");
}

OpenALAudioResource::~OpenALAudioResource() {
    // The back end stops before the sound objects let go of their
    // resources: the context took its sources with it.
    if (system->silent || !system->context) return;
    alSourceStop(source);
    KV_AL_CHECK("stop");
    if (source) {
        ALuint s = source;
        alDeleteSources(1, &s);
        // Zeroed so the deleted source name is not used again.
        source = 0;
    }
}

int OpenALAudioResource::setPropertyi(int property, int value) {
    if (system->silent) return 0;
    // The value goes to OpenAL as given; any other property is dropped but still returns 0.
    if (property == AudioProperty::Looping) alSourcei(source, AL_LOOPING, value);
    KV_AL_CHECK("setPropertyi");
    return 0;
}

int OpenALAudioResource::setPropertyf(int property, float value) {
    if (system->silent) return 0;
    switch (property) {
        case AudioProperty::StartPosition:
            alSourcef(source, AL_SEC_OFFSET, value);
            break;
        case AudioProperty::Volume:
            alSourcef(source, AL_GAIN, value);
            break;
        case AudioProperty::Pitch:
            alSourcef(source, AL_PITCH, value);
            break;
        default:
            break;
    }
    KV_AL_CHECK("setPropertyf");
    return 0;
}

int OpenALAudioResource::setProperty(int property, const Vec3f& value) {
    // Worked out before the silent test so the return values are the same with or without a
    // device.
    bool known = property == AudioProperty::Position || property == AudioProperty::Velocity;
    if (system->silent) return known ? 0 : -1;
    if (property == AudioProperty::Position)
        alSource3f(source, AL_POSITION, value.x, value.y, value.z);
    else if (property == AudioProperty::Velocity)
        alSource3f(source, AL_VELOCITY, value.x, value.y, value.z);
    else
        return -1;
    KV_AL_CHECK("setProperty");
    return 0;
}

float OpenALAudioResource::getPropertyf(int property) {
    if (property != AudioProperty::Duration) {
        logError("OpenALAudioResource::getPropertyf, property %i not supported", property);
        return -1.0f;
    }
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    if (system->silent) {
        // The length as the file gave it: voice lines are timed all the same.
        size = ALint(buffer->size);
        bits = buffer->bitsPerSample;
        channels = buffer->channels;
        frequency = buffer->frequency;
        // Whole frames from the recorded sizes: 88200 bytes of 16-bit stereo at 22050 Hz give
        // 88200 / 2 / 2 = 22050 frames, so 1.0 s.
        uint32_t frames = uint32_t(size) / uint32_t(channels) / uint32_t(bits / 8);
        return float(frames) / float(frequency);
    }
    ALuint b = buffer->alBuffer;
    alGetBufferi(b, AL_SIZE, &size);
    alGetBufferi(b, AL_BITS, &bits);
    alGetBufferi(b, AL_CHANNELS, &channels);
    alGetBufferi(b, AL_FREQUENCY, &frequency);
    // One read covers all four queries and also clears anything pending from earlier calls.
    if (alGetError() != AL_NO_ERROR) return -1.0f;
    // A buffer OpenAL describes without channels, samples or rate has no
    // length to tell.
    if (size < 0 || bits < 8 || channels < 1 || frequency < 1) return -1.0f;
    uint32_t frames = uint32_t(size) / uint32_t(channels) / uint32_t(bits / 8);
    return float(frames) / float(frequency);
}

int OpenALAudioResource::play() {
    if (system->silent) return 0;
    alSourcePlay(source);
    // Read directly rather than through check so the failure can be returned as -1.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        logError("OpenALAudioResource::play failed: %d", int(error));
        return -1;
    }
    return 0;
}

int OpenALAudioResource::stop() {
    if (system->silent) return 0;
    alSourceStop(source);
    KV_AL_CHECK("stop");
    return 0;
}

int OpenALAudioResource::pause() {
    if (system->silent) return 0;
    alSourcePause(source);
    KV_AL_CHECK("pause");
    return 0;
}
