#pragma once
// MusicMixer: the sound object that plays the interface's music. It owns a
// list of tracks, each one long sound, and moves them between five states
// (fading in, playing, fading to a level, fading out, stopped) on named
// messages of the interface's board. Every fade is a ramp of the track's
// volume driven by a timer that steps every 0.02 s. A playing track's
// loudness is the music volume message's value x the mixer's gain x a
// mixer-wide fade level that the sound-effect manager lowers and restores
// to duck the music under effects. Exclusive mixers fade out or stop the
// other tracks when one starts. The mixer posts no messages.
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/Timer.h"
#include "audio/SoundBase.h"
#include "system/AudioResource.h"

class MessageBoard;
struct Message;

class MusicMixer : public SoundBase {
public:
    enum State { FadingIn = 0, Playing = 1, FadingTo = 2, FadingOut = 3, Stopped = 4 };

    // The fade time of a mixer whose element has no "xfadetime".
    static constexpr float kDefaultFadeTime = 1.0f;
    // The step of a track's fades and the length of a level fade, seconds.
    static constexpr float kFadeStep = 0.02f;
    static constexpr float kLevelFadeTime = 0.3f;

    class Track {
    public:
        explicit Track(MusicMixer* owner) : mixer(owner) {}
        ~Track();
        Track(const Track&) = delete;
        Track& operator=(const Track&) = delete;

        // The track commands: rxfadein, rxin, rxfadeout, rxfadeto, rxrewind.
        void onMessage(const Message* message);
        // One step of the running fade, p from 0 to 1.
        void onFadeProgress(float p);
        void onFadeDone();
        // Stops the fade timer, sets the state and starts a fade of fadeTime.
        void startFade(int newState);
        // Gives the track its effective gain g: plays or stops it as g
        // crosses 0 (the state stays), and sets the volume of a stopped or
        // playing track.
        void applyGain(float g);
        // Volume property 0 when muted, else v.
        void setVolume(float v);

        int state = Stopped;
        RefPtr<AudioResource> resource;
        RefPtr<Timer> fadeTimer;
        float fadeTime = kDefaultFadeTime;
        float fadeFrom = 0.0f;
        float fadeTo = 0.0f;
        String rxin, rxbase, rxfadein, rxfadeout, rxfadeto, rxrewind, rxstarttime, rxendtime, name, sound;
        bool isDefault = false;
        MusicMixer* mixer;
        // The volume the last fade step applied.
        float level = 0.0f;
        // The effective gain last given to the track.
        float gain = 0.0f;
        bool muted = false;
        bool loop = true;
        float startTime = 0.0f;
        // Below 0: none.
        float endTime = -1.0f;
        Vector<RefPtr<Token>, 10> tokens;
    };

    MusicMixer();
    ~MusicMixer() override;
    MusicMixer(const MusicMixer&) = delete;
    MusicMixer& operator=(const MusicMixer&) = delete;

    // Writes the mixer's own attributes (no tracks); 0.
    int serialize(TreeBuilder& builder) override;
    // Reads the mixer and its "Track" children, loads their music (a track
    // whose music does not load is logged and left out), subscribes the
    // messages and registers with the sound engine; 0.
    int deSerialize(System* system, AudioSystem* audio, SoundEngine* sounds, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
    String getName() override { return name; }

    // Fades the mixer-wide level from where it is to target over 0.3 s; a
    // running level fade starts again from the current level.
    void fadeLevelTo(float target);
    // Starts a track with or without a fade; exclusive mixers fade out or
    // silence the other tracks first.
    void startTrack(Track* track, bool fade);
    // volume x gain x fadeLevel.
    float effectiveGain() const { return volume * gain * fadeLevel; }

    // The mixer's messages: rxstart, rxstop, rxmute, rxvolume.
    void onMessage(const Message* message);
    void onFadeLevelProgress(float p);
    void onFadeLevelDone();

    AudioSystem* audioSystem = nullptr;
    float xfadetime = kDefaultFadeTime;
    Track* defaultTrack = nullptr;
    Vector<RefPtr<Track>, 10> tracks;
    String name, rxstart, rxstop, rxvolume, rxmute, rxfadeto;
    Vector<RefPtr<Token>, 10> tokens;
    float volume = 1.0f;
    float gain = 1.0f;
    float fadeLevel = 1.0f;
    bool exclusive = true;
    bool autorewind = true;
    bool manageSystemExclusive = false;
    RefPtr<Timer> fadeTimer;
    float fadeFrom = 1.0f;
    float fadeTarget = 1.0f;

private:
    // Reads one "Track" element; null (logged) when its music does not load.
    RefPtr<Track> readTrack(System* system, MessageBoard* board, LogicEngine* logic, TreeVisitor& v);
};
