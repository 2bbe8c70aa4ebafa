#pragma once
// AudioSystem: the audio back end a System may hand out. The sound layer
// derives its back ends from it; the System only passes it on.
class AudioSystem {
public:
    virtual ~AudioSystem() {}
};
