#pragma once
// AudioSystem: the audio back end a System may hand out. The sound layer
// derives its back ends from it; the System only passes it on. The
// application starts it once, updates it every frame while the level's
// clock runs and stops it first thing at shutdown; the defaults do nothing,
// so a back end without work there stays silent.
class AudioSystem {
public:
    virtual ~AudioSystem() {}
    virtual void start() {}
    // Waits for the back end's own queue to finish.
    virtual void stop() {}
    virtual void update() {}
};
