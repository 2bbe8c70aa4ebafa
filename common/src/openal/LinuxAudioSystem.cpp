#include "openal/LinuxAudioSystem.h"

#include "system/AudioSystem.h"

AudioSystem* createLinuxAudioSystem() { return new AudioSystem(); }
