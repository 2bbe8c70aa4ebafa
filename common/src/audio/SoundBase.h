#pragma once
// SoundBase: the base of the sound objects a scene document creates by
// element name (section "Sounds"). A sound object reads its element, loads
// its sounds through the AudioSystem and subscribes its messages on the
// logic engine's board, all inside deSerialize; it draws nothing and has no
// per-frame update.
#include "String"

class System;
class AudioSystem;
class SoundEngine;
class LogicEngine;
class TreeBuilder;
class TreeVisitor;

class SoundBase {
public:
    virtual ~SoundBase() {}
    // Writes the object back as an element; 0.
    virtual int serialize(TreeBuilder& builder) = 0;
    // Reads the element the visitor stands on; 0 is success, anything else
    // makes the loader drop the object. Callers pass false for the flag.
    virtual int deSerialize(System* system, AudioSystem* audio, SoundEngine* sounds, LogicEngine* logic,
                            TreeVisitor& visitor, bool flag) = 0;
    // A copy of the object's "name" attribute.
    virtual String getName() = 0;
};
