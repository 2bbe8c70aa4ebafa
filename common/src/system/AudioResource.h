#pragma once
// AudioResource: one loaded, playable sound of an AudioSystem. Its settings
// are numbered properties (AudioProperty); a back end applies those it
// supports and ignores or refuses the others. The caller of
// AudioSystem::getAudioResource owns the resource and releases it before the
// audio system goes away.
#include "Vec3f"

// The property numbers of AudioResource's property operations. The numbers
// are the interface between the sound objects and every back end.
struct AudioProperty {
    enum : int {
        Looping = 0,        // int: play in a loop when not 0
        StartPosition = 1,  // float: seconds from the start where playback begins
        EndPosition = 2,    // float: seconds from the start where playback ends (or loops)
        Volume = 3,         // float: gain, 1.0 unchanged
        Pitch = 4,          // float: playback-rate factor, 1.0 unchanged
        Duration = 5,       // float, read only: length of the whole sound in seconds
        Position = 6,       // Vec3f: position in the listener's space
        Velocity = 7,       // Vec3f: velocity
    };
};

class AudioResource {
public:
    virtual ~AudioResource() {}
    // 0 (also for a property the back end ignores).
    virtual int setPropertyi(int property, int value) = 0;
    virtual int setPropertyf(int property, float value) = 0;
    // 0 when the property is supported, -1 when not.
    virtual int setProperty(int property, const Vec3f& value) = 0;
    virtual float getPropertyf(int property) = 0;
    virtual int play() = 0;
    virtual int stop() = 0;
    virtual int pause() = 0;
};
