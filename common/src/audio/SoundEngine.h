#pragma once
// SoundEngine: the registry through which sound objects find one another by
// name while they are read (a sound-effect manager finds the music mixer it
// ducks). It refers to the objects; the sound loader owns them.
#include "String"
#include "Vector"

class System;
class AudioSystem;
class SoundBase;

class SoundEngine {
public:
    // Neither argument is kept.
    SoundEngine(System* system, AudioSystem* audio);
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;

    // Appends the object to the registry.
    void add(SoundBase* object);
    // The first registered object of that name; null when none has it.
    SoundBase* find(const String& name);

    Vector<SoundBase*, 10> objects;
};
