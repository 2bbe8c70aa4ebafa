#pragma once
// The audio back end of the Linux host, made by the application when the
// System supplies none. Until the OpenAL back end exists it is a silent
// AudioSystem: sound objects load nothing through it and play nothing.
class AudioSystem;

// A new back end, owned by the caller; never null.
AudioSystem* createLinuxAudioSystem();
