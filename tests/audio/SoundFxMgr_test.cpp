// The sound-effect manager on the real logic engine with the recording back
// end: value filters, play and stop, random and impact pitch, positions, the
// voice queue, volume and mute per kind, switching off and on, the ducking
// of a mixer's music and the loading of sounds.
#include "audio/SoundFxMgr.h"

#include "Logic/Timer.h"
#include "SoundTestRig.h"
#include "TestSupport.h"
#include "audio/MusicMixer.h"
#include "core/Random.h"

using kvtest::Lines;

namespace {

// Each test loads its own manager named "fx" into the rig, then drives it by sending messages and
// stepping time, and reads back what the recording back end saw per sound path.
class SoundFxMgrTest : public kvtest::SoundRig {
protected:
    // The attributes go right after the name and the children inside the element, so an empty
    // attributes string still gives a well-formed element.
    SoundFxMgr* make(const std::string& attributes, const std::string& children) {
        return load<SoundFxMgr>("<SoundFxMgr name=\"fx\" " + attributes + ">" + children + "</SoundFxMgr>");
    }
    // The play and stop calls of a sound since the last clear.
    Lines playStops(const char* path) {
        // Only play and stop are kept, so volume, pitch or position calls made on the way do not
        // change what the cases compare.
        Lines out;
        for (const std::string& c : calls(path))
            if (c == "play" || c == "stop") out.push_back(c);
        return out;
    }
};

// The rxmsg pieces are name or name,filter, separated by spaces; as the cases show, a filter on
// any piece applies to every name of the element, and the last filter given wins.
TEST_F(SoundFxMgrTest, ValueFilters) {
    struct Case {
        const char* name;
        const char* rxmsg;
        const char* trigger;
        Lines expected;
    };
    const Case cases[] = {
        {"no filter, no value plays", "a", "a", {"play"}},
        {"no filter, int 1 plays", "a", "a,1", {"play"}},
        {"no filter, int 0 stops", "a", "a,0", {"stop"}},
        {"no filter, float 0.0 plays", "a", "a,0.0", {"play"}},
        {"no filter, text plays", "a", "a,'x'", {"play"}},
        {"filter 2 plays on 2", "a,2", "a,2", {"play"}},
        {"filter 2 ignores 3", "a,2", "a,3", {}},
        {"filter 2 ignores no value", "a,2", "a", {}},
        {"filter 0 stops on int 0", "a,0", "a,0", {"stop"}},
        {"star plays on int 0", "a,*", "a,0", {"play"}},
        {"the second piece's star covers the first name", "a b,*", "a,0", {"play"}},
        {"the second name is subscribed", "a b,*", "b", {"play"}},
        {"a later filter overrides an earlier one", "a,3 b,5", "a,5", {"play"}},
        {"other names are not", "a", "c", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the objects drops the previous case's manager, and clearing the audio after
        // make drops the load and listener calls, so only the trigger's calls are compared.
        objects.clear();
        make("", std::string("<Sound sound=\"s.wav\" rxmsg=\"") + c.rxmsg + "\"/>");
        audio.clear();
        send(c.trigger);
        EXPECT_EQ(playStops("s.wav"), c.expected);
    }
}

// The same "a,0" that stops a plain sound with filter 0 plays these two, because the value is read
// as impact strength or position instead of an on/off switch.
TEST_F(SoundFxMgrTest, ImpactOrPositionAlwaysPlays) {
    make("",
         "<Sound sound=\"i.wav\" rxmsg=\"a,0\" rxImpact=\"true\"/><Sound sound=\"p.wav\" rxmsg=\"a,0\" "
         "rxPosition=\"true\"/>");
    audio.clear();
    send("a,0");
    EXPECT_EQ(playStops("i.wav"), Lines{"play"});
    EXPECT_EQ(playStops("p.wav"), Lines{"play"});
}

// Reseeding with the same seed makes the manager's draw equal u, so the pitch must be exactly 1 +
// 0.2u; with u in -1..1 that keeps it within 0.8..1.2.
TEST_F(SoundFxMgrTest, RandomPitchDrawsFromTheProgramGenerator) {
    make("", "<Sound sound=\"r.wav\" rxmsg=\"hit\" randompitch=\"0.2\"/><Sound sound=\"n.wav\" rxmsg=\"hit\"/>");
    for (uint32_t seed : {1u, 7u, 12345u}) {
        seedRandom(seed);
        float u = randomSigned();
        seedRandom(seed);
        send("hit");
        EXPECT_FLOAT_EQ(sound("r.wav").pitch, 1.0f + 0.2f * u);
        EXPECT_GE(sound("r.wav").pitch, 0.8f);
        EXPECT_LE(sound("r.wav").pitch, 1.2f);
    }
    // A sound without randompitch gets no pitch call at all, not a pitch of 1.
    for (const std::string& c : calls("n.wav")) EXPECT_NE(c.compare(0, 5, "pitch"), 0);
}

TEST_F(SoundFxMgrTest, ImpactSetsPitchAndLoudness) {
    make("", "<Sound sound=\"i.wav\" rxmsg=\"hit\" rxImpact=\"true\" gain=\"0.5\" randompitch=\"0.3\"/>");
    struct Case {
        const char* trigger;
        float pitch;
        float volume;
    };
    // The value is clamped to 0..1 (3.0 acts like 1.0); with gain 0.5 the volume is gain times the
    // value, so 0.5 gives 0.25, and the pitch runs from 0.75 at 0.0 through 1.0 at 0.5 to 1.25 at
    // 1.0.
    const Case cases[] = {
        {"hit,1.0", 1.25f, 0.5f}, {"hit,0.0", 0.75f, 0.0f}, {"hit,3.0", 1.25f, 0.5f}, {"hit,0.5", 1.0f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        seedRandom(3);
        send(c.trigger);
        EXPECT_FLOAT_EQ(sound("i.wav").pitch, c.pitch);
        EXPECT_FLOAT_EQ(sound("i.wav").volume, c.volume);
    }
    // The random draw is still taken.
    seedRandom(3);
    randomSigned();
    int next = random15();
    seedRandom(3);
    send("hit,1.0");
    EXPECT_EQ(random15(), next);
}

TEST_F(SoundFxMgrTest, PositionFromTheSecondToFourthValues) {
    make("", "<Sound sound=\"p.wav\" rxmsg=\"at\" rxPosition=\"true\"/>");
    audio.clear();
    // The first value, 9.0, is skipped; the next three become x, y and z.
    send("at,9.0,1.0,-2.0,0.5");
    EXPECT_EQ(calls("p.wav").front(), "position 1,-2,0.5");
    audio.clear();
    send("at,1.0,2.0,3.0");
    // With only three values there is no full position, so no position call is made and the sound
    // just plays at the default volume.
    EXPECT_EQ(calls("p.wav"), (Lines{"volume 0.75", "play"}));
}

TEST_F(SoundFxMgrTest, GainsByTypeAndListener) {
    make("defaultFxGain=\"0.5\" defaultVoxGain=\"0.25\" position=\"1 2 3\" direction=\"0 0 -1\" upVector=\"0 1 0\"",
         "<Sound sound=\"e.wav\" rxmsg=\"e\"/><Sound type=\"vox\" sound=\"v.wav\" rxmsg=\"v\"/>"
         "<Sound sound=\"g.wav\" rxmsg=\"g\" gain=\"0.9\"/>");
    // The listener is set once at load from the manager's position, direction and upVector.
    EXPECT_EQ(audio.calls().back(), "listener 1,2,3 0,0,-1 0,1,0");
    send("e");
    send("v");
    send("g");
    // Effects take defaultFxGain and voices defaultVoxGain unless the Sound gives its own gain, as
    // g.wav's 0.9 does.
    EXPECT_FLOAT_EQ(sound("e.wav").volume, 0.5f);
    EXPECT_FLOAT_EQ(sound("v.wav").volume, 0.25f);
    EXPECT_FLOAT_EQ(sound("g.wav").volume, 0.9f);
    EXPECT_EQ(sound("e.wav").hint, 1);
}

// Four voice lines, each triggered by its own name, shared by the voice queue tests.
const char* kVoices =
    "<Sound type=\"vox\" sound=\"v1.wav\" rxmsg=\"v1\"/><Sound type=\"vox\" sound=\"v2.wav\" rxmsg=\"v2\"/>"
    "<Sound type=\"vox\" sound=\"v3.wav\" rxmsg=\"v3\"/><Sound type=\"vox\" sound=\"v4.wav\" rxmsg=\"v4\"/>";

TEST_F(SoundFxMgrTest, VoiceQueuePlaysOneAtATimeNewestFirst) {
    audio.durations = {{"v1.wav", 1.0f}, {"v2.wav", 0.5f}, {"v3.wav", 0.5f}, {"v4.wav", 0.5f}};
    SoundFxMgr* mgr = make("voxqueue=\"true\"", kVoices);
    audio.clear();
    send("v1");
    send("v2");
    send("v3");
    send("v4");
    EXPECT_EQ(played(), Lines{"v1.wav"});
    EXPECT_EQ(mgr->voiceQueue.size(), 3u);
    step(0.9f);
    EXPECT_EQ(played(), Lines{"v1.wav"});
    step(0.2f);
    EXPECT_EQ(played(), (Lines{"v1.wav", "v4.wav"}));
    step(0.5f);
    EXPECT_EQ(played(), (Lines{"v1.wav", "v4.wav", "v3.wav"}));
    step(0.5f);
    EXPECT_EQ(played(), (Lines{"v1.wav", "v4.wav", "v3.wav", "v2.wav"}));
    step(0.6f);
    EXPECT_TRUE(mgr->voiceIdle);
    EXPECT_TRUE(mgr->voiceQueue.empty());
    // The duration is asked of each line as it starts.
    EXPECT_EQ(calls("v2.wav"), (Lines{"get 5", "volume 0.75", "play"}));
}

TEST_F(SoundFxMgrTest, WithoutTheQueueVoicesPlayAtOnce) {
    // No voxqueue attribute, so each voice line plays as soon as it is triggered.
    make("", kVoices);
    audio.clear();
    send("v1");
    send("v2");
    EXPECT_EQ(played(), (Lines{"v1.wav", "v2.wav"}));
}

TEST_F(SoundFxMgrTest, ANegativeDurationEndsTheLineAtOnce) {
    // A back end answers -1 when it cannot tell the length: the line is
    // timed as 0 and the next waiting line follows in the next update.
    audio.durations = {{"v1.wav", -1.0f}, {"v2.wav", 0.5f}};
    SoundFxMgr* mgr = make("voxqueue=\"true\"", kVoices);
    audio.clear();
    send("v1");
    // A duration of -1 is stored as 0 on the voice timer.
    EXPECT_EQ(mgr->voiceTimer->duration, 0.0);
    send("v2");
    EXPECT_EQ(played(), (Lines{"v1.wav", "v2.wav"}));
    // The timer now carries the duration of the line that just started.
    EXPECT_EQ(mgr->voiceTimer->duration, 0.5);
}

TEST_F(SoundFxMgrTest, SwitchingOffSilencesAndBlocksButQueuedLinesStillStart) {
    audio.durations = {{"v1.wav", 0.5f}, {"v2.wav", 0.5f}};
    SoundFxMgr* mgr = make("voxqueue=\"true\" rxon=\"on\" rxoff=\"off\"",
                           std::string(kVoices) + "<Sound sound=\"e.wav\" rxmsg=\"e\"/>");
    send("v1");
    send("v2");
    audio.clear();
    send("off");
    EXPECT_FALSE(mgr->enabled);
    // Switching off zeroes the volume of every sound, including v3 and v4 which never played.
    for (const char* s : {"v1.wav", "v2.wav", "v3.wav", "v4.wav", "e.wav"}) EXPECT_EQ(calls(s), Lines{"volume 0"}) << s;
    // Neither plays nor stops while off.
    audio.clear();
    send("e");
    send("e,0");
    send("v3");
    EXPECT_EQ(playStops("e.wav"), Lines{});
    EXPECT_EQ(playStops("v3.wav"), Lines{});
    // The waiting line starts when the playing one ends.
    step(0.6f);
    // v2 was queued before the switch-off, so it still starts 0.5 s after v1, while v3, triggered
    // while off, was never queued.
    EXPECT_EQ(played(), Lines{"v2.wav"});
    // On again: volumes come back with the next play only.
    audio.clear();
    send("on");
    // Switching on makes no calls; the volume is set again only when a sound next plays.
    EXPECT_EQ(audio.calls(), Lines{});
    send("e");
    EXPECT_EQ(calls("e.wav"), (Lines{"volume 0.75", "play"}));
}

TEST_F(SoundFxMgrTest, VolumeAndMutePerKind) {
    make("",
         "<Sound sound=\"e.wav\" rxmsg=\"e\" gain=\"1\"/><Sound type=\"vox\" sound=\"v.wav\" rxmsg=\"v\" "
         "gain=\"1\"/>");
    audio.clear();
    // Volume and mute messages touch only the sounds of the named kind.
    send("sound:volume:effects,0.5");
    EXPECT_EQ(calls("e.wav"), Lines{"volume 0.5"});
    EXPECT_EQ(calls("v.wav"), Lines{});
    audio.clear();
    send("sound:volume:voice,0.25");
    EXPECT_EQ(calls("e.wav"), Lines{});
    EXPECT_EQ(calls("v.wav"), Lines{"volume 0.25"});
    audio.clear();
    send("sound:muted:voice,1");
    EXPECT_EQ(calls("e.wav"), Lines{});
    EXPECT_EQ(calls("v.wav"), Lines{"volume 0"});
    // A muted kind stays at volume 0 for later plays, not only for sounds already playing.
    send("v");
    EXPECT_FLOAT_EQ(sound("v.wav").volume, 0.0f);
    audio.clear();
    send("sound:muted:effects,1");
    EXPECT_EQ(calls("e.wav"), Lines{"volume 0"});
    EXPECT_EQ(calls("v.wav"), Lines{});
    send("sound:muted:effects,0");
    send("sound:muted:voice,0");
    send("e");
    send("v");
    // Unmuting restores the volumes set before the mute, 0.5 and 0.25, on the next play.
    EXPECT_FLOAT_EQ(sound("e.wav").volume, 0.5f);
    EXPECT_FLOAT_EQ(sound("v.wav").volume, 0.25f);
}

TEST_F(SoundFxMgrTest, DucksTheMixersMusicAndRestoresIt) {
    MusicMixer* mixer = load<MusicMixer>("<MusicMixer name=\"music\"><Track sound=\"m.ogg\" rxin=\"m\"/></MusicMixer>");
    SoundFxMgr* mgr = make("mixer=\"music\"",
                           "<Sound sound=\"d.wav\" rxmsg=\"d\" suppressmusic=\"0.2 1.5\"/>"
                           "<Sound sound=\"e.wav\" rxmsg=\"e\"/>");
    // The manager finds its mixer by name in the sound registry while it loads, so the mixer has
    // to be loaded first.
    EXPECT_EQ(mgr->musicMixer, mixer);
    send("m");
    // An effect without suppressmusic leaves the music.
    send("e");
    step(0.5f);
    EXPECT_FLOAT_EQ(mixer->fadeLevel, 1.0f);
    send("d");
    step(0.15f);
    // "0.2 1.5" ducks to 0.2 for 1.5 s; the level falls about 0.8 over 0.3 s, so 0.15 s in it is
    // near 0.6 and at 0.35 s it has reached 0.2.
    EXPECT_NEAR(mixer->fadeLevel, 0.6f, 0.05f);
    step(0.2f);
    EXPECT_NEAR(mixer->fadeLevel, 0.2f, 1e-3f);
    // The mixer's fade level is what the music track's volume follows.
    EXPECT_FLOAT_EQ(sound("m.ogg").volume, mixer->fadeLevel);
    // A second trigger prolongs the ducking from now.
    step(1.0f);
    send("d");
    step(1.4f);
    // Retriggered 1.35 s into the first duck, the music is still at 0.2 1.4 s later, so the 1.5 s
    // counts from the second trigger.
    EXPECT_NEAR(mixer->fadeLevel, 0.2f, 1e-3f);
    step(0.15f);
    EXPECT_GT(mixer->fadeLevel, 0.21f);
    EXPECT_LT(mixer->fadeLevel, 1.0f);
    step(0.3f);
    EXPECT_FLOAT_EQ(mixer->fadeLevel, 1.0f);
    EXPECT_FLOAT_EQ(sound("m.ogg").volume, 1.0f);
}

TEST_F(SoundFxMgrTest, AManagerBeforeItsMixerDucksNothing) {
    SoundFxMgr* mgr = make("mixer=\"music\"", "<Sound sound=\"d.wav\" rxmsg=\"d\" suppressmusic=\"0.2 1.5\"/>");
    MusicMixer* mixer = load<MusicMixer>("<MusicMixer name=\"music\"><Track sound=\"m.ogg\" rxin=\"m\"/></MusicMixer>");
    // The lookup ran before any mixer of that name existed, and it is not repeated once the mixer
    // loads.
    EXPECT_EQ(mgr->musicMixer, nullptr);
    send("m");
    send("d");
    step(2.0f);
    EXPECT_FLOAT_EQ(mixer->fadeLevel, 1.0f);
    // With no mixer the suppress timer is never started, so the level stays at 1.
    EXPECT_FALSE(mgr->suppressTimer->running);
}

TEST_F(SoundFxMgrTest, LoadingRetriesWavAsMp3AndDropsWhatDoesNotLoad) {
    audio.failing = {"sounds/a.wav", "sounds/b.wav", "sounds/b.mp3", "sounds/c.ogg"};
    kvtest::StderrCapture log;
    SoundFxMgr* mgr = make("",
                           "<Sound sound=\"sounds/a.wav\" rxmsg=\"a\"/><Sound sound=\"sounds/b.wav\" rxmsg=\"b\"/>"
                           "<Sound sound=\"sounds/c.ogg\" rxmsg=\"c\"/><Sound sound=\"wav\" rxmsg=\"d\"/>");
    // A failed .wav is retried as .mp3, while a failed .ogg is not retried; the sound named "wav"
    // loaded on the first try, so it gets no retry either.
    EXPECT_EQ(audio.calls(),
              (Lines{"load sounds/a.wav 1", "failed sounds/a.wav", "load sounds/a.mp3 1", "load sounds/b.wav 1",
                     "failed sounds/b.wav", "load sounds/b.mp3 1", "failed sounds/b.mp3", "load sounds/c.ogg 1",
                     "failed sounds/c.ogg", "load wav 1", "listener 0,0,0 0,0,0 0,0,0"}));
    std::string text = log.text();
    EXPECT_NE(text.find("Unable to load sound 'sounds/b.wav'"), std::string::npos);
    EXPECT_NE(text.find("Unable to load sound 'sounds/c.ogg'"), std::string::npos);
    // The .wav that loaded as .mp3 logs no error.
    EXPECT_EQ(text.find("sounds/a.wav'"), std::string::npos);
    ASSERT_EQ(mgr->sounds.size(), 2u);
    // The kept sound keeps its declared name even though its calls go to the .mp3 resource.
    EXPECT_EQ(mgr->sounds[0]->sound, "sounds/a.wav");
    audio.clear();
    send("a");
    send("b");
    // b.wav was dropped, so its trigger makes no calls.
    EXPECT_EQ(audio.calls(), (Lines{"sounds/a.mp3 volume 0.75", "sounds/a.mp3 play"}));
}

TEST_F(SoundFxMgrTest, WithoutAnAudioSystemSoundsAreDroppedSilently) {
    SoundFxMgr* mgr = new SoundFxMgr();
    objects.emplace_back(mgr);
    std::string element = "<SoundFxMgr><Sound sound=\"a.wav\" rxmsg=\"a\"/></SoundFxMgr>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(element.data()), element.size(), nullptr, nullptr);
    ASSERT_TRUE(v.enterFirstChild() && v.next());
    kvtest::StderrCapture log;
    // With no audio system the Sound elements are read and then dropped without a message, and the
    // manager still reports 0.
    EXPECT_EQ(mgr->deSerialize(nullptr, nullptr, &sounds, &logic, v, false), 0);
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(mgr->sounds.empty());
    // The trigger finds no sounds, so there is nothing to play.
    send("a");
}

}  // namespace
