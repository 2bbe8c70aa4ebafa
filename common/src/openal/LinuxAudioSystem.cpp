/*
 * Builds the Linux audio back end from a sound worker, an OpenAL back end and a streaming back end
 * that uses that worker. Each call goes to the part that handles it. The stream back end copies
 * OpenAL's silent flag only in start.
 */
#include "openal/LinuxAudioSystem.h"

#include <cstring>

#include "String"
#include "openal/OpenALAudioSystem.h"
#include "openal/SoundWorker.h"
#include "openal/StreamAudioSystem.h"

LinuxAudioSystem::LinuxAudioSystem()
    : worker(new SoundWorker()), openAL(new OpenALAudioSystem()), stream(new StreamAudioSystem(worker.get())) {}

LinuxAudioSystem::~LinuxAudioSystem() {
    // Spells out the reverse declaration order: stream is deleted before the worker whose pointer
    // it holds.
    stream.reset();
    openAL.reset();
    worker.reset();
}

void LinuxAudioSystem::start() {
    openAL->start();
    // Read after start so the stream back end sees the outcome of OpenAL's start.
    stream->silent = openAL->silent;
}

void LinuxAudioSystem::stop() {
    stream->stopPlayers();
    worker->sync();
    openAL->stop();
    stream->stop();
}

void LinuxAudioSystem::update() { stream->update(); }

void LinuxAudioSystem::setListener(const Vec3f& position, const Vec3f& direction, const Vec3f& up) {
    openAL->setListener(position, direction, up);
}

LinuxAudioSystem::Route LinuxAudioSystem::route(const String& path) {
    // "music/theme.ogg" streams, "a.wav" goes to OpenAL and "sounds/x" loads nothing. The match is
    // case-sensitive, so "a.OGG" goes to OpenAL.
    const char* dot = std::strrchr(path.c_str(), '.');
    if (!dot) return None;
    if (std::strcmp(dot + 1, "ogg") == 0 || std::strcmp(dot + 1, "mp3") == 0) return Stream;
    return OpenAL;
}

AudioResource* LinuxAudioSystem::getAudioResource(System* system, const String& path, int hint) {
    switch (route(path)) {
        case Stream:
            return stream->getAudioResource(system, path, hint);
        case OpenAL:
            return openAL->getAudioResource(system, path, hint);
        default:
            return nullptr;
    }
}

AudioSystem* createLinuxAudioSystem() { return new LinuxAudioSystem(); }
