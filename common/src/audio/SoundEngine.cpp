/*
 * Keeps registered sound objects in order and finds one by a linear scan comparing names.
 */
#include "audio/SoundEngine.h"

#include "audio/SoundBase.h"

SoundEngine::SoundEngine(System*, AudioSystem*) {}

void SoundEngine::add(SoundBase* object) { objects.push_back(object); }

SoundBase* SoundEngine::find(const String& name) {
    for (SoundBase* object : objects)
        if (object->getName() == name) return object;
    return nullptr;
}
