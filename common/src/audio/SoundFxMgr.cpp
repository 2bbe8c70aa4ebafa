/*
 * Reads a manager element and its Sound children and binds each loaded sound's trigger messages to
 * SoundFx::onMessage. A trigger sets pitch, impact and position, then plays the sound through the
 * manager or stops it. The manager plays effects at once; while the voice queue is on it queues
 * voice lines, and the voice timer, started for each line's duration, pulls the next one when it
 * ends. A ducking trigger lowers the found mixer's fade level, and the suppress timer later fades
 * it back to 1. Volume and mute messages update every sound of one kind.
 */
#include "audio/SoundFxMgr.h"

#include <cmath>

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/Timer.h"
#include "audio/MusicMixer.h"
#include "audio/SoundEngine.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TreeVisitor.h"
#include "system/AudioSystem.h"

namespace {

// Turns the i-th raw word of a message value into a float by dividing by the fixed scale; every
// caller checks the value's size first.
float fixedWord(const MessageValue& v, size_t i) { return float(v.words[i]) / MessageValue::kFixedScale; }

}  // namespace

// SoundFx

void SoundFx::applyLoudness() { resource->setPropertyf(AudioProperty::Volume, loudness()); }

void SoundFx::onMessage(const Message* m) {
    const MessageValue& v = m->value;
    bool hasValue = !v.empty();
    // With a filter set (index 0 or above, or -2), a trigger passes only when it has a value whose
    // first word equals index; with -1 every trigger passes.
    if (index >= 0 && (!hasValue || v.words[0] != index)) return;
    if (randompitch > 0.0f) {
        // One draw per trigger from the program's generator, also when an
        // impact sets the pitch below.
        float u = randomSigned();
        // For example randompitch 0.2 and a draw of -0.5 give pitch 0.9.
        resource->setPropertyf(AudioProperty::Pitch, 1.0f + randompitch * u);
    }
    if (rxImpact && hasValue) {
        float t = fixedWord(v, 0);
        // The strength is clamped to [0, 1] and kept as impact, which scales loudness at the next
        // play; pitch spans 0.75 to 1.25, e.g. t 0.2 gives 0.85.
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        impact = t;
        resource->setPropertyf(AudioProperty::Pitch, 1.0f + (t - 0.5f) * 0.5f);
    }
    if (rxPosition && v.size() >= 4) {
        // Words 1 to 3 hold x, y and z; word 0 stays free for the filter or the impact.
        Vec3f at(fixedWord(v, 1), fixedWord(v, 2), fixedWord(v, 3));
        resource->setProperty(AudioProperty::Position, at);
    }
    // Only an integer 0 stops: a float 0.0 plays like any other value.
    bool integer = v.type == MessageValue::Int || v.type == MessageValue::UInt;
    // For example an Int 0 with index -1 and neither flag stops the sound, while a Float 0.0 or
    // index -2 plays it; a stop while disabled does nothing.
    if (index == -2 || rxPosition || rxImpact || !hasValue || !integer || v.words[0] != 0)
        manager->play(this);
    else if (manager->enabled)
        resource->stop();
    if (suppressmusic.y != 0.0f) {
        // A ducking in progress lasts from this trigger on.
        if (manager->suppressTimer) {
            // Restarting with this sound's seconds lets a later trigger lengthen or shorten the
            // ducking; at the end onSuppressDone fades the level back to 1.
            manager->suppressTimer->duration = suppressmusic.y;
            manager->suppressTimer->start();
        }
        // The level fades from wherever it is to x, so overlapping duckings take the latest x.
        if (manager->musicMixer) manager->musicMixer->fadeLevelTo(suppressmusic.x);
    }
}

// SoundFxMgr

SoundFxMgr::SoundFxMgr() {}

SoundFxMgr::~SoundFxMgr() {
    // Tokens and timers are released first, then the queue, which holds pointers into sounds,
    // before each owned SoundFx is deleted.
    tokens.clear();
    voiceTimer.reset();
    suppressTimer.reset();
    voiceQueue.clear();
    for (SoundFx* fx : sounds) delete fx;
    sounds.clear();
}

int SoundFxMgr::serialize(TreeBuilder&) { return 0; }

int SoundFxMgr::deSerialize(System* system, AudioSystem* audio, SoundEngine* engine, LogicEngine* logic, TreeVisitor& v,
                            bool) {
    // Defaults set before the attributes are read, so an element attribute replaces them.
    rxFxVolume = "sound:volume:effects";
    rxVoiceVolume = "sound:volume:voice";
    rxFxMute = "sound:muted:effects";
    rxVoiceMute = "sound:muted:voice";
    v.attr("name", &name)
        .attr("voxqueue", &voxqueue)
        .attr("rxon", &rxon)
        .attr("rxoff", &rxoff)
        .attr("position", &position)
        .attr("direction", &direction)
        .attr("upVector", &upVector)
        .attr("mixer", &mixer)
        .attr("defaultFxGain", &defaultFxGain)
        .attr("defaultVoxGain", &defaultVoxGain)
        .attr("rxFxVolume", &rxFxVolume)
        .attr("rxVoiceVolume", &rxVoiceVolume)
        .attr("rxFxMute", &rxFxMute)
        .attr("rxVoiceMute", &rxVoiceMute);
    // Nothing can be subscribed without a logic engine; -1 makes the loader drop the manager.
    if (!logic) {
        logError("SoundFxMgr[%s]: no logic engine to subscribe to", name.c_str());
        return -1;
    }
    // Only mixers read earlier in the document are found.
    if (!mixer.isEmpty() && engine) musicMixer = dynamic_cast<MusicMixer*>(engine->find(mixer));
    MessageBoard* board = logic->getMessageBoard();
    typedef MessageMethodCallback_A1<SoundFxMgr, bool> Switch;
    // rxon and rxoff both call setEnabled, with true and false.
    if (!rxon.isEmpty()) tokens.push_back(board->observe(rxon, new Switch(this, &SoundFxMgr::setEnabled, true)));
    if (!rxoff.isEmpty()) tokens.push_back(board->observe(rxoff, new Switch(this, &SoundFxMgr::setEnabled, false)));

    if (v.enterFirstChild()) {
        while (v.next()) {
            if (v.name() != "Sound") continue;
            // A sound left out gives null; the rest keep document order.
            SoundFx* fx = readSound(system, audio, board, v);
            if (fx) sounds.push_back(fx);
        }
        v.leave();
    }

    // Only the end of this timer matters: onVoiceProgress does nothing and onVoiceDone plays the
    // next waiting line.
    voiceTimer = RefPtr<Timer>(
        new RepeatingTimer0<SoundFxMgr>(logic, this, &SoundFxMgr::onVoiceProgress, &SoundFxMgr::onVoiceDone));
    typedef MessageMethodCallback<SoundFxMgr> Handler;
    // All four names go to onMessage, which tells them apart by name.
    for (const String* rx : {&rxFxVolume, &rxVoiceVolume, &rxFxMute, &rxVoiceMute})
        tokens.push_back(board->readAndObserve(*rx, new Handler(this, &SoundFxMgr::onMessage)));
    if (audio) audio->setListener(position, direction, upVector);
    // A one-shot timer whose end restores the music level; each ducking trigger restarts it.
    suppressTimer = RefPtr<Timer>(new Timer0<SoundFxMgr>(logic, this, &SoundFxMgr::onSuppressDone));
    return 0;
}

SoundFx* SoundFxMgr::readSound(System* system, AudioSystem* audio, MessageBoard* board, TreeVisitor& v) {
    SoundFx* fx = new SoundFx(this);
    v.attr("type", &fx->type);
    // The type is read first because the default gain depends on it; a gain attribute then
    // replaces that default.
    fx->gain = fx->isVoice() ? defaultVoxGain : defaultFxGain;
    v.attr("name", &fx->name)
        .attr("rxmsg", &fx->rxmsg)
        .attr("sound", &fx->sound)
        .attr("gain", &fx->gain)
        .attr("randompitch", &fx->randompitch)
        .attr("suppressmusic", &fx->suppressmusic)
        .attr("rxImpact", &fx->rxImpact)
        .attr("rxPosition", &fx->rxPosition);
    // Without an audio system the sound is dropped without a log line.
    if (!audio) {
        delete fx;
        return nullptr;
    }
    AudioResource* loaded = audio->getAudioResource(system, fx->sound, 1);
    // For example "click.wav" failing leads to a try of "click.mp3".
    if (!loaded && fx->sound.length() >= 4 && fx->sound.endsWith(".wav")) {
        // The same sound compressed, where the package ships it so.
        String mp3 = fx->sound.substring(0, fx->sound.length() - 4) + ".mp3";
        loaded = audio->getAudioResource(system, mp3, 1);
    }
    if (!loaded) {
        logError("Unable to load sound '%s'", fx->sound.c_str());
        delete fx;
        return nullptr;
    }
    fx->resource = RefPtr<AudioResource>(loaded);
    // A NaN or infinite ducking time would feed the suppress timer, so ducking is switched off for
    // this sound.
    if (!std::isfinite(fx->suppressmusic.y)) {
        logError("SoundFxMgr[%s]: sound '%s' suppressmusic time is not a number; no ducking", name.c_str(),
                 fx->sound.c_str());
        fx->suppressmusic.y = 0.0f;
    }
    if (!fx->rxmsg.isEmpty()) {
        typedef MessageMethodCallback<SoundFx> Trigger;
        // For example "hit,3 tap" subscribes both hit and tap to onMessage, and the filter 3 holds
        // for both because tap sets none.
        for (const String& piece : fx->rxmsg.split(' ')) {
            Vector<String> fields = piece.split(',');
            if (fields.empty()) continue;
            // One filter per sound: a later piece's overrides an earlier one.
            if (fields.size() >= 2) fx->index = fields[1] == "*" ? -2 : int(fields[1].toInt());
            // A piece such as ",2" only sets the filter and subscribes nothing.
            if (!fields[0].isEmpty())
                fx->tokens.push_back(board->observe(fields[0], new Trigger(fx, &SoundFx::onMessage)));
        }
    }
    return fx;
}

void SoundFxMgr::play(SoundFx* fx) {
    // While disabled a play is dropped; voice lines are not queued either.
    if (!enabled) return;
    if (!fx->isVoice() || !voxqueue) {
        fx->applyLoudness();
        fx->resource->play();
        return;
    }
    // The line waits in the queue and plays at once only when no line is playing.
    voiceQueue.push_back(fx);
    if (voiceIdle) playNextVoice();
}

void SoundFxMgr::playNextVoice() {
    // Takes the last entry, so with A, B, C waiting C plays next; callers make sure the queue is
    // not empty.
    SoundFx* fx = voiceQueue[voiceQueue.size() - 1];
    voiceQueue.removeAt(voiceQueue.size() - 1);
    float seconds = fx->resource->getPropertyf(AudioProperty::Duration);
    // A back end answers a negative duration on an error: such a line ends
    // at once rather than holding the queue for ever.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    voiceTimer->duration = seconds;
    voiceTimer->start();
    fx->applyLoudness();
    fx->resource->play();
    // The queue stays busy until the timer fires onVoiceDone after the line's duration.
    voiceIdle = false;
}

void SoundFxMgr::onVoiceDone() {
    voiceIdle = true;
    if (!voiceQueue.empty()) playNextVoice();
}

void SoundFxMgr::onSuppressDone() {
    // The level returns to 1 whatever level the sounds ducked it to.
    if (musicMixer) musicMixer->fadeLevelTo(1.0f);
}

void SoundFxMgr::setEnabled(bool on) {
    enabled = on;
    // Nothing is stopped; the next play sets the volume again.
    if (!on)
        for (SoundFx* fx : sounds) fx->resource->setPropertyf(AudioProperty::Volume, 0.0f);
}

void SoundFxMgr::onMessage(const Message* m) {
    const String& n = m->name;
    const MessageValue& v = m->value;
    if (n == rxFxVolume || n == rxVoiceVolume) {
        // Ignored without a value or without sounds; the kind comes from which name arrived.
        if (v.empty() || sounds.empty()) return;
        bool voice = n != rxFxVolume;
        float value = fixedWord(v, 0);
        for (SoundFx* fx : sounds) {
            if (fx->isVoice() != voice) continue;
            fx->volume = value;
            fx->applyLoudness();
        }
    } else if (n == rxFxMute || n == rxVoiceMute) {
        if (v.empty()) return;
        bool voice = n != rxFxMute;
        for (SoundFx* fx : sounds) {
            if (fx->isVoice() != voice) continue;
            // Any nonzero first word mutes and 0 unmutes; the loudness is applied at once.
            fx->muted = v.words[0] != 0;
            fx->applyLoudness();
        }
    }
}
