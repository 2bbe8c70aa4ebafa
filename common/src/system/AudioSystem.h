#pragma once
// AudioSystem: the audio back end a System may hand out. The sound layer
// derives its back ends from it; the System only passes it on. The
// application starts it once, updates it every frame while the level's
// clock runs and stops it first thing at shutdown; the defaults do nothing
// and load nothing, so a back end without work there stays silent.
#include "system/AudioResource.h"

class String;
class System;

class AudioSystem {
public:
    virtual ~AudioSystem() {}
    // Prepares the back end for playing; comes before the first load.
    virtual void start() {}
    // Ends all playing and releases what start and loading acquired; waits
    // for the back end's own queue to finish.
    virtual void stop() {}
    // Once per frame: drives the back end's own clock.
    virtual void update() {}
    // Places and orients the listener.
    virtual void setListener(const Vec3f& position, const Vec3f& direction, const Vec3f& up) {
        (void)position;
        (void)direction;
        (void)up;
    }
    // A switch the music mixer operates when its "manageSystemExclusive" is
    // on; what it means is the back end's business.
    virtual void setSystemExclusive(bool exclusive) { (void)exclusive; }
    // Loads the sound file at a resource address (as System::getResource
    // takes it). A new resource owned by the caller, or null when the file
    // cannot be read or decoded. The hint is the caller's (3 music, 1
    // effects); no back end reads it.
    virtual AudioResource* getAudioResource(System* system, const String& path, int hint) {
        (void)system;
        (void)path;
        (void)hint;
        return nullptr;
    }
};
