/*
 * Plays music as the tracks of one mixer, read from a MusicMixer element and its Track children
 * and driven by board messages. Each track moves between Stopped, FadingIn, Playing, FadingOut and
 * FadingTo, with its own repeating fade timer stepping its volume over the crossfade time. The
 * mixer starts the default track, stops all tracks, applies mute and volume to every track, and
 * runs a level fade; volume and level reach each track through applyGain. With exclusive set,
 * starting one track fades out or cuts the other sounding tracks.
 */
#include "audio/MusicMixer.h"

#include <cmath>

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/Timer.h"
#include "audio/SoundEngine.h"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "system/AudioSystem.h"

namespace {

// The first value of a message as the board's fixed point (value / 4096).
float fixedValue(const Message* m) { return float(m->value.words[0]) / MessageValue::kFixedScale; }

// A derived message name: base followed by suffix, for an empty attribute.
void derive(String& attribute, const String& base, const char* suffix) {
    // An explicit attribute is kept; rxbase "m" with an empty rxfadein gives "m:start".
    if (attribute.isEmpty()) attribute = base + suffix;
}

// Only FadingIn and Playing count as sounding, so startTrack and rxstop leave FadingOut and
// FadingTo tracks alone.
bool fading(int state) { return state == MusicMixer::FadingIn || state == MusicMixer::Playing; }

}  // namespace

// Track

MusicMixer::Track::~Track() {
    // Drops the message subscriptions and the fade timer, whose callbacks point back at this
    // track.
    tokens.clear();
    fadeTimer.reset();
}

// A muted track gets volume 0 but keeps its gain, so unmuting can restore it.
void MusicMixer::Track::setVolume(float v) { resource->setPropertyf(AudioProperty::Volume, muted ? 0.0f : v); }

void MusicMixer::Track::applyGain(float g) {
    // The resource starts when gain rises above zero from zero or below, and stops when gain falls
    // to zero, but only for a track that is not Stopped.
    if (state != Stopped) {
        if (g > 0.0f && gain <= 0.0f)
            resource->play();
        else if (g <= 0.0f && gain > 0.0f)
            resource->stop();
    }
    gain = g;
    // The fading states set the volume in their own steps.
    if (state == Stopped || state == Playing) setVolume(g);
}

// Stopping first ends any running fade without its done hook, so the replaced fade never settles
// its state; the new fade steps every kFadeStep for fadeTime seconds.
void MusicMixer::Track::startFade(int newState) {
    fadeTimer->stop();
    state = newState;
    fadeTimer->interval = kFadeStep;
    fadeTimer->duration = fadeTime;
    fadeTimer->start();
}

void MusicMixer::Track::onFadeProgress(float p) {
    // Unramped states keep the last volume; level records each volume set, for the next FadingOut
    // step and for a later fadeto.
    float v = level;
    switch (state) {
        case FadingIn:
            // Rises from 0 to the current gain; p 0.5 with gain 0.8 gives 0.4.
            v = p * gain;
            break;
        case FadingOut:
            // From the level of the previous step, not the fade's start: the
            // ramp falls faster than a straight line.
            v = (1.0f - p) * level;
            break;
        case FadingTo:
            // Straight line between fadeFrom and fadeTo, set by the rxfadeto branch of onMessage;
            // from 0.2 to 1.0 at p 0.25 gives 0.4.
            v = (1.0f - p) * fadeFrom + p * fadeTo;
            break;
        default:
            break;
    }
    setVolume(v);
    level = v;
}

void MusicMixer::Track::onFadeDone() {
    // Settles the state the fade was heading to; a fade that was stopped or replaced never arrives
    // here.
    switch (state) {
        case FadingIn:
            state = Playing;
            setVolume(gain);
            break;
        case FadingOut:
            state = Stopped;
            // The faded-out track is silenced, then stopped when the mixer's autorewind is set,
            // otherwise paused.
            resource->setPropertyf(AudioProperty::Volume, 0.0f);
            if (mixer->autorewind)
                resource->stop();
            else
                resource->pause();
            break;
        case FadingTo:
            state = Playing;
            setVolume(fadeTo);
            break;
        default:
            break;
    }
}

void MusicMixer::Track::onMessage(const Message* m) {
    const String& n = m->name;
    // With autorewind the track is stopped and marked Stopped, so startTrack fades it in anew even
    // if it was sounding; without it a sounding track stays as it is.
    if (n == rxfadein) {
        if (mixer->autorewind) {
            resource->stop();
            state = Stopped;
        }
        mixer->startTrack(this, true);
    } else if (n == rxin) {
        resource->stop();
        state = Stopped;
        mixer->startTrack(this, false);
    } else if (n == rxfadeout) {
        // Fading this track out fades the default track back in from silence, unless this is the
        // default track or none is set; a muted default track is not played.
        startFade(FadingOut);
        Track* back = mixer->defaultTrack;
        if (back && back != this) {
            back->startFade(FadingIn);
            back->resource->setPropertyf(AudioProperty::Volume, 0.0f);
            if (!back->muted) back->resource->play();
        }
    } else if (n == rxfadeto) {
        // A one-value message gives the target in fixed point, so 2048 gives 0.5; any other size
        // fades to the current gain.
        float target = m->value.size() == 1 ? fixedValue(m) : gain;
        startFade(FadingTo);
        // Set after startFade; the ramp begins at the last volume set on the track.
        fadeFrom = level;
        fadeTo = target;
    } else if (n == rxrewind) {
        // Stopping and setting the start position to 0 replaces any position set from startTime or
        // rxstarttime.
        resource->stop();
        state = Stopped;
        resource->setPropertyf(AudioProperty::StartPosition, 0.0f);
    }
}

// Mixer

MusicMixer::MusicMixer() {}

MusicMixer::~MusicMixer() {
    // Subscriptions and the level timer go first, as their callbacks point at this mixer; the
    // tracks are released last.
    tokens.clear();
    fadeTimer.reset();
    defaultTrack = nullptr;
    tracks.clear();
}

// Writes only the mixer's own attributes, and leaves the element only when enter reported success.
int MusicMixer::serialize(TreeBuilder& b) {
    bool entered = b.enter("MusicMixer");
    b.attr("name", name)
        .attr("rxstart", rxstart)
        .attr("xfadetime", xfadetime)
        .attr("rxstop", rxstop)
        .attr("rxvolume", rxvolume)
        .attr("rxmute", rxmute)
        .attr("rxfadeto", rxfadeto)
        .attr("gain", gain)
        .attr("exclusive", exclusive)
        .attr("manageSystemExclusive", manageSystemExclusive)
        .attr("autorewind", autorewind);
    if (entered) b.leave();
    return 0;
}

int MusicMixer::deSerialize(System* system, AudioSystem* audio, SoundEngine* sounds, LogicEngine* logic, TreeVisitor& v,
                            bool) {
    // Defaults that the element's attributes may override.
    rxvolume = "sound:volume:music";
    rxmute = "sound:muted:music";
    v.attr("name", &name)
        .attr("rxstart", &rxstart)
        .attr("xfadetime", &xfadetime)
        .attr("rxstop", &rxstop)
        .attr("rxvolume", &rxvolume)
        .attr("rxmute", &rxmute)
        .attr("rxfadeto", &rxfadeto)
        .attr("gain", &gain)
        .attr("exclusive", &exclusive)
        .attr("manageSystemExclusive", &manageSystemExclusive)
        .attr("autorewind", &autorewind);
    // Without a logic engine it returns -1 after reading the attributes but before any
    // subscription or track is made.
    if (!logic) {
        logError("MusicMixer[%s]: no logic engine to subscribe to", name.c_str());
        return -1;
    }
    // A negative, infinite or NaN crossfade time falls back to kDefaultFadeTime; the check comes
    // before the tracks are read, since each track copies xfadetime as its fadeTime.
    if (!std::isfinite(xfadetime) || xfadetime < 0.0f) {
        logError("MusicMixer[%s]: xfadetime %f is not a time; using %.1f s", name.c_str(), double(xfadetime),
                 double(kDefaultFadeTime));
        xfadetime = kDefaultFadeTime;
    }
    // Set before the tracks are read, since readTrack loads through it.
    audioSystem = audio;
    MessageBoard* board = logic->getMessageBoard();
    typedef MessageMethodCallback<MusicMixer> Handler;
    // Both optional names go to onMessage, which tells them apart by name.
    if (!rxstart.isEmpty()) tokens.push_back(board->observe(rxstart, new Handler(this, &MusicMixer::onMessage)));
    if (!rxstop.isEmpty()) tokens.push_back(board->observe(rxstop, new Handler(this, &MusicMixer::onMessage)));

    if (v.enterFirstChild()) {
        while (v.next()) {
            // Tracks that fail to load are skipped; with several default tracks the last one read
            // wins.
            if (v.name() != "Track") continue;
            RefPtr<Track> track = readTrack(system, board, logic, v);
            if (!track) continue;
            tracks.push_back(track);
            if (track->isDefault) defaultTrack = track.get();
        }
        v.leave();
    }

    // The level fade steps on every sub-step; fadeLevelTo sets its duration each time it starts
    // it.
    fadeTimer = RefPtr<Timer>(
        new RepeatingTimer0<MusicMixer>(logic, this, &MusicMixer::onFadeLevelProgress, &MusicMixer::onFadeLevelDone));
    fadeTimer->interval = 0.0f;
    // Values already on the board take effect at once.
    tokens.push_back(board->readAndObserve(rxvolume, new Handler(this, &MusicMixer::onMessage)));
    tokens.push_back(board->readAndObserve(rxmute, new Handler(this, &MusicMixer::onMessage)));
    if (!rxfadeto.isEmpty()) {
        MusicMixer* self = this;
        tokens.push_back(board->readAndObserve(rxfadeto, makeMessageFnCallback([self](const Message* m) {
                                                   // An empty fadeto message is ignored; otherwise its
                                                   // fixed-point value becomes the level target.
                                                   if (!m->value.empty()) self->fadeLevelTo(fixedValue(m));
                                               })));
    }
    if (sounds) sounds->add(this);
    return 0;
}

RefPtr<MusicMixer::Track> MusicMixer::readTrack(System* system, MessageBoard* board, LogicEngine* logic,
                                                TreeVisitor& v) {
    // Returns a null pointer when the sound can't be loaded, and the caller then skips the
    // element.
    RefPtr<Track> t(new Track(this));
    v.attr("name", &t->name)
        .attr("default", &t->isDefault)
        .attr("sound", &t->sound)
        .attr("loop", &t->loop)
        .attr("rxin", &t->rxin)
        .attr("rxfadein", &t->rxfadein)
        .attr("rxfadeout", &t->rxfadeout)
        .attr("rxfadeto", &t->rxfadeto)
        .attr("rxrewind", &t->rxrewind)
        .attr("rxstarttime", &t->rxstarttime)
        .attr("rxendtime", &t->rxendtime)
        .attr("startTime", &t->startTime)
        .attr("endTime", &t->endTime)
        .attr("rxbase", &t->rxbase);
    // With rxbase set, every empty name but rxin is derived from it; explicit names are kept.
    if (!t->rxbase.isEmpty()) {
        derive(t->rxfadein, t->rxbase, ":start");
        derive(t->rxfadeout, t->rxbase, ":stop");
        derive(t->rxfadeto, t->rxbase, ":fadeto");
        derive(t->rxrewind, t->rxbase, ":rewind");
        derive(t->rxstarttime, t->rxbase, ":starttime");
        derive(t->rxendtime, t->rxbase, ":endtime");
    }
    // Without an audio system no track loads.
    AudioResource* loaded = audioSystem ? audioSystem->getAudioResource(system, t->sound, 3) : nullptr;
    if (!loaded) {
        logError("Unable to load music '%s'", t->sound.c_str());
        return RefPtr<Track>();
    }
    t->resource = RefPtr<AudioResource>(loaded);
    Track* track = t.get();
    typedef MessageMethodCallback<Track> Handler;
    // Only the non-empty names are observed, and every one reaches Track::onMessage.
    for (const String* rx : {&t->rxfadein, &t->rxin, &t->rxfadeout, &t->rxrewind, &t->rxfadeto})
        if (!rx->isEmpty()) t->tokens.push_back(board->observe(*rx, new Handler(track, &Track::onMessage)));
    t->fadeTimer = RefPtr<Timer>(new RepeatingTimer0<Track>(logic, track, &Track::onFadeProgress, &Track::onFadeDone));
    // Track fades keep running while the engine is paused, unlike the mixer's level fade.
    t->fadeTimer->runsWhilePaused = true;
    // A startTime of 0 or a negative endTime leaves that position of the resource unset.
    if (t->startTime != 0.0f) t->resource->setPropertyf(AudioProperty::StartPosition, t->startTime);
    if (t->endTime >= 0.0f) t->resource->setPropertyf(AudioProperty::EndPosition, t->endTime);
    // Later start and end positions arrive as fixed-point values; empty messages are ignored.
    if (!t->rxstarttime.isEmpty())
        t->tokens.push_back(board->observe(t->rxstarttime, makeMessageFnCallback([track](const Message* m) {
                                               if (!m->value.empty())
                                                   track->resource->setPropertyf(AudioProperty::StartPosition,
                                                                                 fixedValue(m));
                                           })));
    if (!t->rxendtime.isEmpty())
        t->tokens.push_back(board->observe(t->rxendtime, makeMessageFnCallback([track](const Message* m) {
                                               if (!m->value.empty())
                                                   track->resource->setPropertyf(AudioProperty::EndPosition,
                                                                                 fixedValue(m));
                                           })));
    if (t->loop) t->resource->setPropertyi(AudioProperty::Looping, 1);
    // The track takes the checked crossfade time, and the mixer's gain attribute as its gain.
    t->fadeTime = xfadetime;
    t->applyGain(gain);
    return t;
}

void MusicMixer::startTrack(Track* track, bool fade) {
    // With exclusive set, every other sounding track is faded out, or without a fade cut at once:
    // silenced, then stopped or paused as autorewind selects.
    if (exclusive) {
        for (const RefPtr<Track>& other : tracks) {
            Track* o = other.get();
            if (o == track || !fading(o->state)) continue;
            if (fade) {
                o->startFade(FadingOut);
            } else {
                o->fadeTimer->stop();
                o->state = Stopped;
                o->resource->setPropertyf(AudioProperty::Volume, 0.0f);
                if (autorewind)
                    o->resource->stop();
                else
                    o->resource->pause();
            }
        }
    }
    // A track already fading in or playing is left as it is, after the other tracks were handled.
    if (fading(track->state)) return;
    // Ends a FadingOut or FadingTo fade without its done hook before the track starts anew.
    track->fadeTimer->stop();
    if (fade) {
        track->startFade(FadingIn);
        // Fading in begins at volume 0; a muted track's resource is not played, though its state
        // still becomes FadingIn.
        track->resource->setPropertyf(AudioProperty::Volume, 0.0f);
        if (!track->muted) track->resource->play();
    } else {
        track->state = Playing;
        track->setVolume(track->gain);
        // Also when muted: the track runs on silently.
        track->resource->play();
    }
}

void MusicMixer::onMessage(const Message* m) {
    const String& n = m->name;
    if (n == rxstart) {
        // Restarts the default track with a fade-in whatever its state, without the exclusive
        // handling of startTrack.
        Track* t = defaultTrack;
        if (!t) return;
        t->resource->stop();
        t->startFade(FadingIn);
        t->resource->setPropertyf(AudioProperty::Volume, 0.0f);
        if (!t->muted) t->resource->play();
    } else if (n == rxstop) {
        // Fades out every sounding track; tracks in FadingOut or FadingTo are left to finish.
        for (const RefPtr<Track>& t : tracks)
            if (fading(t->state)) t->startFade(FadingOut);
    } else if (n == rxmute) {
        // Only 0 or 1 changes the tracks; an empty or other value leaves them but still reaches
        // the system-exclusive call below, with false.
        int mute = m->value.empty() ? -1 : m->value.words[0];
        if ((mute == 0 || mute == 1) && !tracks.empty()) {
            for (const RefPtr<Track>& t : tracks) {
                if (mute == 1) {
                    t->muted = true;
                    // Fading tracks are not set here: their next step applies the new mute through
                    // setVolume.
                    if (t->state == Stopped || t->state == Playing)
                        t->resource->setPropertyf(AudioProperty::Volume, 0.0f);
                } else {
                    // Unmuting plays a track that was held back while muted, if it is not Stopped
                    // and its gain is above zero.
                    if (t->muted && t->state != Stopped && t->gain > 0.0f) t->resource->play();
                    t->muted = false;
                    if (t->state == Stopped || t->state == Playing)
                        t->resource->setPropertyf(AudioProperty::Volume, t->gain);
                }
            }
        }
        // Exclusive system audio is requested only by an explicit unmute, the value 0.
        if (manageSystemExclusive && audioSystem) audioSystem->setSystemExclusive(mute == 0);
    } else if (n == rxvolume) {
        // An empty message is ignored; otherwise the new volume is reapplied to every track as the
        // combined gain.
        if (m->value.empty()) return;
        volume = fixedValue(m);
        for (const RefPtr<Track>& t : tracks) t->applyGain(effectiveGain());
    }
}

// Ramps fadeLevel from its present value to the target; restarting mid-ramp begins from the level
// reached, and the earlier ramp gets no done call.
void MusicMixer::fadeLevelTo(float target) {
    if (!fadeTimer) return;
    fadeFrom = fadeLevel;
    fadeTarget = target;
    fadeTimer->duration = kLevelFadeTime;
    fadeTimer->start();
}

void MusicMixer::onFadeLevelProgress(float p) {
    // From 1.0 toward 0.0 at p 0.3 this gives 0.7; each step reapplies the gain to every track.
    fadeLevel = p * fadeTarget + (1.0f - p) * fadeFrom;
    for (const RefPtr<Track>& t : tracks) t->applyGain(effectiveGain());
}

// Applies the target level once more after the final progress step.
void MusicMixer::onFadeLevelDone() { onFadeLevelProgress(1.0f); }
