#pragma once
// SoundFxMgr: the sound object that plays the interface's short sounds.
// Each "Sound" child (a SoundFx) is one loaded sound bound to trigger
// messages: a trigger plays it (an integer 0 stops it), with a random pitch,
// a pitch and loudness from an impact strength, or a position from the
// message. Sounds of type "vox" are voice lines; with the voice queue on
// only one plays at a time and the waiting ones follow, newest first. A
// sound may duck the music of a named MusicMixer for a while. Effects and
// voice lines have their own volume and mute messages, and two messages
// switch the whole manager on and off. The manager posts no messages.
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vector"

#include "Logic/Timer.h"
#include "audio/SoundBase.h"
#include "system/AudioResource.h"

class MessageBoard;
class MusicMixer;
class SoundFxMgr;
struct Message;

class SoundFx {
public:
    explicit SoundFx(SoundFxMgr* owner) : manager(owner) {}
    ~SoundFx() { tokens.clear(); }
    SoundFx(const SoundFx&) = delete;
    SoundFx& operator=(const SoundFx&) = delete;

    // A trigger: value filter, pitch, position, then play or stop, then the
    // ducking of the music.
    void onMessage(const Message* message);
    // 0 when muted, else volume x gain x impact.
    float loudness() const { return muted ? 0.0f : volume * gain * impact; }
    // Writes the loudness to the resource's volume.
    void applyLoudness();
    bool isVoice() const { return type == "vox"; }

    RefPtr<AudioResource> resource;
    String rxmsg;
    Vector<RefPtr<Token>, 10> tokens;
    // Value filter: -1 none, -2 "*", 0 or more the required first value.
    int index = -1;
    String name, sound, type;
    bool rxImpact = false;
    bool rxPosition = false;
    float gain = 0.75f;
    float volume = 1.0f;
    float impact = 1.0f;
    // Pitch spread; 0 or less: none.
    float randompitch = -1.0f;
    // x: the music level while ducked; y: seconds, 0 no ducking.
    Vec2f suppressmusic;
    bool muted = false;
    SoundFxMgr* manager;
};

class SoundFxMgr : public SoundBase {
public:
    static constexpr float kDefaultGain = 0.75f;

    SoundFxMgr();
    ~SoundFxMgr() override;
    SoundFxMgr(const SoundFxMgr&) = delete;
    SoundFxMgr& operator=(const SoundFxMgr&) = delete;

    // Writes nothing; 0.
    int serialize(TreeBuilder& builder) override;
    // Reads the manager and its "Sound" children, loads their sounds (a
    // ".wav" that does not load is tried as ".mp3"; a sound that still does
    // not load is logged and left out), finds the mixer it ducks, subscribes
    // the messages and sets the listener; 0.
    int deSerialize(System* system, AudioSystem* audio, SoundEngine* sounds, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
    String getName() override { return name; }

    // Plays an effect at once; a voice line waits its turn while the voice
    // queue is on. Nothing while disabled.
    void play(SoundFx* fx);
    void setEnabled(bool on);
    void onVoiceProgress(float) {}
    void onVoiceDone();
    void onSuppressDone();
    // The volume and mute messages of effects and voice lines.
    void onMessage(const Message* message);

    float defaultFxGain = kDefaultGain;
    float defaultVoxGain = kDefaultGain;
    bool voiceIdle = true;
    String name;
    bool voxqueue = false;
    // Voice lines waiting; the newest is taken first.
    Vector<SoundFx*, 10> voiceQueue;
    // Owned, in document order.
    Vector<SoundFx*, 10> sounds;
    String rxon, rxoff;
    bool enabled = true;
    Vec3f position, direction, upVector;
    String mixer;
    String rxFxVolume, rxVoiceVolume, rxFxMute, rxVoiceMute;
    MusicMixer* musicMixer = nullptr;
    RefPtr<Timer> voiceTimer;
    Vector<RefPtr<Token>, 10> tokens;
    RefPtr<Timer> suppressTimer;

private:
    // Takes the newest waiting voice line and plays it for its duration.
    void playNextVoice();
    // Reads one "Sound" element; null when it is left out.
    SoundFx* readSound(System* system, AudioSystem* audio, MessageBoard* board, TreeVisitor& v);
};
