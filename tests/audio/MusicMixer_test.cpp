// The music mixer on the real logic engine with the recording back end:
// every transition of the track states, the gains and their play and stop
// as they cross 0, mute, the fade curves as the 0.02 s timer samples them,
// exclusive starts, level fades and the derived message names.
#include "audio/MusicMixer.h"

#include <algorithm>
#include <cmath>

#include "Logic/Timer.h"
#include "SoundTestRig.h"
#include "TestSupport.h"
#include "core/QuickXmlTree.h"

using kvtest::Lines;

namespace {

// The tests pick out one track's recorded calls and its last volume by these sound paths, through
// calls() and sound().
const char* kMenu = "music/menu.ogg";
const char* kRun = "music/run.ogg";

// The mixer has two tracks, menu (the default) and run, and a 1 s xfadetime. The caller's
// attributes go inside the MusicMixer tag before its '>', so each test can set gain, exclusive or
// autorewind. Each track's rxbase gives derived names such as run:start, run:stop and run:fadeto.
std::string mixerXml(const std::string& attributes) {
    return "<MusicMixer name=\"music\" rxstart=\"m:start\" rxstop=\"m:stop\" rxfadeto=\"m:level\" xfadetime=\"1\" " +
           attributes +
           ">"
           "<Track name=\"menu\" default=\"true\" sound=\"music/menu.ogg\" rxbase=\"menu\" rxin=\"menu:in\"/>"
           "<Track name=\"run\" sound=\"music/run.ogg\" rxbase=\"run\" rxin=\"run:in\"/>"
           "</MusicMixer>";
}

// The fixture keeps raw pointers to the last mixer made and to its two tracks. The table tests
// call objects.clear() before each make(), so these pointers are set again before use.
class MusicMixerTest : public kvtest::SoundRig {
protected:
    // The tracks come back in file order, so index 0 is menu and index 1 is run. The size check
    // comes first so that a failed load shows up as a plain failure before the indexing.
    MusicMixer* make(const std::string& attributes = "") {
        mixer = load<MusicMixer>(mixerXml(attributes));
        EXPECT_EQ(mixer->tracks.size(), 2u);
        menu = mixer->tracks[0].get();
        run = mixer->tracks[1].get();
        return mixer;
    }
    // Brings the run track into a state by its own messages.
    void reach(int state) {
        // The 1.1 s steps outlast the 1 s xfadetime, so a fade-in has ended and the track is
        // Playing. FadingIn is left right after the start, and FadingOut and FadingTo are reached
        // from Playing. Stopped needs no message, because a newly made track is already in that
        // state.
        switch (state) {
            case MusicMixer::Playing:
                send("run:start");
                step(1.1f);
                break;
            case MusicMixer::FadingIn:
                send("run:start");
                break;
            case MusicMixer::FadingOut:
                send("run:start");
                step(1.1f);
                send("run:stop");
                break;
            case MusicMixer::FadingTo:
                send("run:start");
                step(1.1f);
                send("run:fadeto,0.5");
                break;
            default:
                break;
        }
        ASSERT_EQ(run->state, state);
    }

    MusicMixer* mixer = nullptr;
    MusicMixer::Track* menu = nullptr;
    MusicMixer::Track* run = nullptr;
};

// Loading sets looping and volume 1 on each track in file order. The names rxvolume and rxmute are
// sound:volume:<name> and sound:muted:<name>, formed from name="music" since the XML gives
// neither.
TEST_F(MusicMixerTest, ReadsTracksLoadsTheirMusicAndRegisters) {
    make();
    EXPECT_EQ(audio.calls(), (Lines{"load music/menu.ogg 3", "music/menu.ogg looping 1", "music/menu.ogg volume 1",
                                    "load music/run.ogg 3", "music/run.ogg looping 1", "music/run.ogg volume 1"}));
    EXPECT_EQ(mixer->defaultTrack, menu);
    EXPECT_EQ(sounds.find("music"), mixer);
    for (auto* t : {menu, run}) {
        EXPECT_EQ(t->state, MusicMixer::Stopped);
        EXPECT_FLOAT_EQ(t->fadeTime, 1.0f);
        EXPECT_FLOAT_EQ(t->gain, 1.0f);
    }
    EXPECT_EQ(mixer->rxvolume, "sound:volume:music");
    EXPECT_EQ(mixer->rxmute, "sound:muted:music");
}

// Each case gets a fresh mixer and drives only the run track. exclusive is false so that starting
// run leaves menu alone, and the calls are cleared after reach() so that runCalls hold only what
// the event itself caused.
TEST_F(MusicMixerTest, TrackStateTable) {
    struct Case {
        const char* name;
        bool autorewind;
        int from;
        const char* event;
        int to;
        Lines runCalls;  // of the run track, from the event on
    };
    // The one-letter aliases keep each case row on a single line.
    const int S = MusicMixer::Stopped, P = MusicMixer::Playing, I = MusicMixer::FadingIn, O = MusicMixer::FadingOut,
              T = MusicMixer::FadingTo;
    // The rows show autorewind deciding whether rxfadein first stops the sound. Without it, a
    // track that is already Playing or FadingIn ignores rxfadein. A stopped track still enters
    // FadingOut or FadingTo from volume 0, and rxrewind always ends Stopped with its start reset
    // to 0.
    const Case cases[] = {
        {"rxin from stopped restarts", true, S, "run:in", P, {"stop", "volume 1", "play"}},
        {"rxin from playing restarts", true, P, "run:in", P, {"stop", "volume 1", "play"}},
        {"rxin from fading out", true, O, "run:in", P, {"stop", "volume 1", "play"}},
        {"rxfadein with autorewind rewinds", true, P, "run:start", I, {"stop", "volume 0", "play", "volume 0"}},
        {"rxfadein without autorewind from stopped", false, S, "run:start", I, {"volume 0", "play", "volume 0"}},
        {"rxfadein without autorewind from fading out", false, O, "run:start", I, {"volume 0", "play", "volume 0"}},
        {"rxfadein without autorewind from fading to", false, T, "run:start", I, {"volume 0", "play", "volume 0"}},
        {"rxfadein without autorewind while playing", false, P, "run:start", P, {}},
        {"rxfadein without autorewind while fading in", false, I, "run:start", I, {}},
        {"rxstop fades a playing track out", true, P, "m:stop", O, {"volume 1"}},
        {"rxstop fades a fading-in track out", true, I, "m:stop", O, {"volume 0"}},
        {"rxstop leaves a stopped track", true, S, "m:stop", S, {}},
        {"rxfadeout from stopped", true, S, "run:stop", O, {"volume 0"}},
        {"rxfadeto from playing", true, P, "run:fadeto,0.25", T, {"volume 1"}},
        {"rxfadeto from stopped", true, S, "run:fadeto,0.25", T, {"volume 0"}},
        {"rxrewind from playing", true, P, "run:rewind", S, {"stop", "start 0"}},
        {"rxrewind from fading in", true, I, "run:rewind", S, {"stop", "start 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objects.clear();
        // For autorewind true the attributes read exclusive="false" autorewind="true".
        make(std::string("exclusive=\"false\" autorewind=\"") + (c.autorewind ? "true" : "false") + "\"");
        reach(c.from);
        audio.clear();
        send(c.event);
        EXPECT_EQ(run->state, c.to);
        EXPECT_EQ(calls(kRun), c.runCalls);
    }
}

// After 1.2 s every fade has run past its 1 s length, so the checks look only at the tail of the
// run track's calls. The second half checks that the fade timer stops sending calls once the state
// is settled.
TEST_F(MusicMixerTest, FadesEndInTheirStates) {
    struct Case {
        const char* name;
        bool autorewind;
        int from;
        int to;
        Lines lastCalls;
    };
    const Case cases[] = {
        {"fade in ends playing at the gain", true, MusicMixer::FadingIn, MusicMixer::Playing, {"volume 1", "volume 1"}},
        {"fade to ends playing at its level",
         true,
         MusicMixer::FadingTo,
         MusicMixer::Playing,
         {"volume 0.5", "volume 0.5"}},
        {"fade out ends stopped", true, MusicMixer::FadingOut, MusicMixer::Stopped, {"volume 0", "volume 0", "stop"}},
        {"fade out without autorewind pauses",
         false,
         MusicMixer::FadingOut,
         MusicMixer::Stopped,
         {"volume 0", "volume 0", "pause"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objects.clear();
        make(std::string("exclusive=\"false\" autorewind=\"") + (c.autorewind ? "true" : "false") + "\"");
        reach(c.from);
        step(1.2f);
        EXPECT_EQ(run->state, c.to);
        Lines all = calls(kRun);
        ASSERT_GE(all.size(), c.lastCalls.size());
        // This builds the last lastCalls.size() entries of all. The count is cast to long for the
        // iterator arithmetic.
        EXPECT_EQ(Lines(all.end() - long(c.lastCalls.size()), all.end()), c.lastCalls);
        // Nothing more once the fade has ended.
        audio.clear();
        step(0.5f);
        EXPECT_EQ(calls(kRun), Lines{});
    }
}

// exclusive is false so that run's fade is not paired with a fade-out of menu. The volumes are
// read straight from the recording back end after each timer step.
TEST_F(MusicMixerTest, FadeCurvesAsTheTimerSamplesThem) {
    make("exclusive=\"false\"");
    // Fade in: p x gain, in steps of 0.02 s.
    send("run:start");
    std::vector<float> in;
    // 25 steps of 0.02 s is 0.5 s, half of the 1 s fade, so the linear fade-in is near 0.5 with
    // gain 1. Every sample must be above the one before.
    for (int i = 0; i < 25; ++i) {
        step(0.02f);
        in.push_back(sound(kRun).volume);
    }
    for (size_t i = 1; i < in.size(); ++i) EXPECT_GT(in[i], in[i - 1]) << i;
    EXPECT_NEAR(in.back(), 0.5f, 0.03f);
    step(0.6f);
    ASSERT_EQ(run->state, MusicMixer::Playing);

    // Fade to 0.2: a straight line from the last level.
    send("run:fadeto,0.2");
    // Half way from 1 to 0.2 is 1 + (0.2 - 1) x 0.5 = 0.6.
    step(0.5f);
    EXPECT_NEAR(sound(kRun).volume, 0.6f, 0.03f);
    step(0.6f);
    EXPECT_NEAR(sound(kRun).volume, 0.2f, 1e-3f);

    // Fade out from 0.8: each step takes (1 - p) of the last level, so it
    // is far below a straight line's 0.4 half way and 0 at the end.
    send("run:fadeto,0.8");
    step(1.1f);
    ASSERT_NEAR(sound(kRun).volume, 0.8f, 1e-3f);
    send("run:stop");
    step(0.5f);
    EXPECT_LT(sound(kRun).volume, 0.001f);
    EXPECT_GT(sound(kRun).volume, 0.0f);
    step(0.6f);
    EXPECT_EQ(sound(kRun).volume, 0.0f);
    EXPECT_EQ(run->state, MusicMixer::Stopped);
}

// The capture around the load checks that a missing xfadetime is not logged. The track here uses
// rxfadein directly instead of rxbase.
TEST_F(MusicMixerTest, WithoutXfadetimeFadesTakeOneSecond) {
    {
        kvtest::StderrCapture quiet;
        mixer = load<MusicMixer>(
            "<MusicMixer name=\"music\"><Track name=\"a\" sound=\"music/a.ogg\" rxfadein=\"a:in\"/></MusicMixer>");
        EXPECT_EQ(quiet.text(), "");
    }
    ASSERT_EQ(mixer->tracks.size(), 1u);
    EXPECT_FLOAT_EQ(mixer->xfadetime, 1.0f);
    EXPECT_FLOAT_EQ(mixer->tracks[0]->fadeTime, 1.0f);
    send("a:in");
    step(0.9f);
    EXPECT_EQ(mixer->tracks[0]->state, MusicMixer::FadingIn);
    // After 0.9 s of a linear 1 s fade at gain 1, the volume is about 0.9. The next 0.2 s pass the
    // end of the fade.
    EXPECT_NEAR(sound("music/a.ogg").volume, 0.9f, 0.03f);
    step(0.2f);
    EXPECT_EQ(mixer->tracks[0]->state, MusicMixer::Playing);

    // A time that is no time is logged and replaced.
    kvtest::StderrCapture log;
    // A negative xfadetime is logged with the mixer's name in brackets, and 1 is used in its
    // place.
    MusicMixer* bad = load<MusicMixer>("<MusicMixer name=\"odd\" xfadetime=\"-1\"/>");
    EXPECT_FLOAT_EQ(bad->xfadetime, 1.0f);
    EXPECT_NE(log.text().find("MusicMixer[odd]: xfadetime"), std::string::npos);
}

// The run track plays at gain 0.5 x volume 1 = 0.5. A mixer volume of 0.5 then gives 0.25, and the
// stopped menu track also gets the new volume.
TEST_F(MusicMixerTest, VolumeTimesGainTimesLevelPlaysAndStopsAcrossZero) {
    make("gain=\"0.5\" exclusive=\"false\"");
    send("run:in");
    EXPECT_FLOAT_EQ(sound(kRun).volume, 0.5f);
    send("sound:volume:music,0.5");
    EXPECT_FLOAT_EQ(sound(kRun).volume, 0.25f);
    EXPECT_FLOAT_EQ(sound(kMenu).volume, 0.25f);
    // Volume 0 stops every track that is not stopped and had a gain, in
    // its state; a positive volume plays it again.
    audio.clear();
    send("sound:volume:music,0");
    // Only run, which is playing, gets stop; menu is stopped and only has its volume set. run
    // stays in the Playing state, so volume 1 can play it again at 1 x 0.5.
    EXPECT_EQ(calls(kRun), (Lines{"stop", "volume 0"}));
    EXPECT_EQ(calls(kMenu), (Lines{"volume 0"}));
    EXPECT_EQ(run->state, MusicMixer::Playing);
    audio.clear();
    send("sound:volume:music,1.0");
    EXPECT_EQ(calls(kRun), (Lines{"play", "volume 0.5"}));
    EXPECT_EQ(calls(kMenu), (Lines{"volume 0.5"}));
    // A volume message without a value changes nothing.
    audio.clear();
    send("sound:volume:music");
    EXPECT_EQ(audio.calls(), Lines{});
}

TEST_F(MusicMixerTest, VolumeAlreadyOnTheBoardAppliesAtLoad) {
    // The volume is posted and delivered before the mixer exists, yet the mixer reads it at load:
    // 0.25 x gain 1 x level 1 = 0.25.
    logic.getMessageBoard()->post("sound:volume:music").appendFloat(0.25f);
    logic.update(true, 0.0f);
    make();
    EXPECT_FLOAT_EQ(mixer->volume, 0.25f);
    EXPECT_FLOAT_EQ(sound(kRun).volume, 0.25f);
}

// With manageSystemExclusive, muting records "exclusive 0" last and unmuting records "exclusive 1"
// somewhere among its calls.
TEST_F(MusicMixerTest, MuteSilencesAndUnmutePlaysAgain) {
    make("exclusive=\"false\" manageSystemExclusive=\"true\"");
    send("run:in");
    audio.clear();
    send("sound:muted:music,1");
    EXPECT_EQ(calls(kRun), (Lines{"volume 0"}));
    EXPECT_EQ(audio.calls().back(), "exclusive 0");
    // Muted: rxin still plays at volume 0, rxfadein and rxstart do not play.
    audio.clear();
    send("run:in");
    EXPECT_EQ(calls(kRun), (Lines{"stop", "volume 0", "play"}));
    audio.clear();
    send("run:start");
    // autorewind defaults to true here, so run:start still stops the sound and sets volume 0, but
    // it records no play while muted.
    EXPECT_EQ(calls(kRun), (Lines{"stop", "volume 0", "volume 0"}));
    audio.clear();
    send("m:start");
    EXPECT_EQ(calls(kMenu), (Lines{"stop", "volume 0", "volume 0"}));
    // The fade steps keep the volume at 0 while muted.
    step(0.5f);
    EXPECT_EQ(sound(kRun).volume, 0.0f);
    // Unmuting plays every muted track that is not stopped.
    audio.clear();
    // Both tracks are in a state other than Stopped by now, so play is the first call each one
    // gets on unmute.
    send("sound:muted:music,0");
    EXPECT_EQ(calls(kRun).front(), "play");
    EXPECT_EQ(calls(kMenu).front(), "play");
    EXPECT_NE(std::find(audio.calls().begin(), audio.calls().end(), "exclusive 1"), audio.calls().end());
    // A value other than 0 and 1 changes no track.
    audio.clear();
    send("sound:muted:music,2");
    EXPECT_EQ(audio.calls(), (Lines{"exclusive 0"}));
}

// Menu is brought to Playing with its own start message and a full fade. Then run is started in
// one of the four ways, and the calls menu receives are compared. Cases with an empty attribute
// string use the mixer's default, which these cases show to be exclusive.
TEST_F(MusicMixerTest, ExclusiveStartsSilenceTheOthers) {
    struct Case {
        const char* name;
        const char* attributes;
        const char* start;
        int menuState;
        Lines menuCalls;
    };
    const Case cases[] = {
        {"rxin stops the others", "", "run:in", MusicMixer::Stopped, {"volume 0", "stop"}},
        {"rxin without autorewind pauses them",
         "autorewind=\"false\"",
         "run:in",
         MusicMixer::Stopped,
         {"volume 0", "pause"}},
        {"rxfadein fades them out", "", "run:start", MusicMixer::FadingOut, {"volume 1"}},
        {"not exclusive leaves them", "exclusive=\"false\"", "run:in", MusicMixer::Playing, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objects.clear();
        make(c.attributes);
        send("menu:start");
        step(1.1f);
        ASSERT_EQ(menu->state, MusicMixer::Playing);
        audio.clear();
        send(c.start);
        EXPECT_EQ(menu->state, c.menuState);
        EXPECT_EQ(calls(kMenu), c.menuCalls);
        // rxin ends run's calls with play, while rxfadein ends them with the volume 0 that starts
        // its fade.
        EXPECT_EQ(calls(kRun).back(), c.start == std::string("run:in") ? "play" : "volume 0");
    }
}

// With the default settings, run:in stops menu as an exclusive start. rxstart then brings menu
// back in while run keeps playing.
TEST_F(MusicMixerTest, DefaultTrackComesBack) {
    make();
    // rxstart fades the default track in, leaving the others.
    send("run:in");
    send("m:start");
    EXPECT_EQ(menu->state, MusicMixer::FadingIn);
    EXPECT_EQ(run->state, MusicMixer::Playing);
    step(1.1f);
    // A track that fades out brings the default back; the default itself
    // does not.
    send("run:stop");
    EXPECT_EQ(run->state, MusicMixer::FadingOut);
    EXPECT_EQ(menu->state, MusicMixer::FadingIn);
    step(1.1f);
    send("menu:stop");
    EXPECT_EQ(menu->state, MusicMixer::FadingOut);
    step(1.1f);
    EXPECT_EQ(menu->state, MusicMixer::Stopped);

    // No default: rxstart does nothing. Two defaults: the later one.
    objects.clear();
    audio.clear();
    MusicMixer* none = load<MusicMixer>("<MusicMixer rxstart=\"go\"><Track sound=\"a.ogg\" rxin=\"a\"/></MusicMixer>");
    send("go");
    EXPECT_EQ(none->tracks[0]->state, MusicMixer::Stopped);
    // Both tracks say default="true". The later one is kept, so go2 fades in only the second
    // track.
    MusicMixer* two = load<MusicMixer>(
        "<MusicMixer rxstart=\"go2\"><Track sound=\"b.ogg\" default=\"true\"/><Track sound=\"c.ogg\" "
        "default=\"true\"/></MusicMixer>");
    EXPECT_EQ(two->defaultTrack, two->tracks[1].get());
    send("go2");
    EXPECT_EQ(two->tracks[0]->state, MusicMixer::Stopped);
    EXPECT_EQ(two->tracks[1]->state, MusicMixer::FadingIn);
}

// Both messages run on the same mixer in turn. In each case fadeTo becomes the gain of 0.5, and
// after a full fade the volume rests there.
TEST_F(MusicMixerTest, FadeToWithoutOneValueFadesToTheGain) {
    make("exclusive=\"false\" gain=\"0.5\"");
    for (const char* message : {"run:fadeto", "run:fadeto,0.1,0.2"}) {
        SCOPED_TRACE(message);
        send(message);
        EXPECT_FLOAT_EQ(run->fadeTo, 0.5f);
        step(1.1f);
        EXPECT_FLOAT_EQ(sound(kRun).volume, 0.5f);
    }
}

// run plays at gain 1 and volume 1, so its volume equals the level. If the fade to 0.2 is linear
// over 1/3 s, then after 0.15 s it is near 1 - 0.8 x 0.15 / 0.333 = 0.64, which is within 0.05 of
// 0.6. At 0.35 s it has ended.
TEST_F(MusicMixerTest, LevelFadeScalesEveryTrackOverAThirdOfASecond) {
    make("exclusive=\"false\"");
    send("run:in");
    send("m:level,0.2");
    step(0.15f);
    EXPECT_NEAR(mixer->fadeLevel, 0.6f, 0.05f);
    EXPECT_NEAR(sound(kRun).volume, mixer->fadeLevel, 1e-6f);
    step(0.2f);
    EXPECT_NEAR(mixer->fadeLevel, 0.2f, 1e-3f);
    EXPECT_FLOAT_EQ(sound(kRun).volume, mixer->fadeLevel);
    // A new fade starts from where the level is.
    mixer->fadeLevelTo(1.0f);
    EXPECT_FLOAT_EQ(mixer->fadeFrom, mixer->fadeLevel);
    step(0.4f);
    EXPECT_FLOAT_EQ(sound(kRun).volume, 1.0f);
}

// startTime and endTime are sent at load, and loop="false" leaves out the looping call. Track b,
// with neither, gets only looping and volume. The a:starttime and a:endtime messages come from
// rxbase "a", and 30.0 is recorded as "30".
TEST_F(MusicMixerTest, StartAndEndPositions) {
    mixer = load<MusicMixer>(
        "<MusicMixer><Track sound=\"a.ogg\" startTime=\"2.5\" endTime=\"0\" loop=\"false\" rxbase=\"a\"/>"
        "<Track sound=\"b.ogg\"/></MusicMixer>");
    EXPECT_EQ(calls("a.ogg"), (Lines{"start 2.5", "end 0", "volume 1"}));
    EXPECT_EQ(calls("b.ogg"), (Lines{"looping 1", "volume 1"}));
    audio.clear();
    send("a:starttime,1.5");
    send("a:endtime,30.0");
    EXPECT_EQ(calls("a.ogg"), (Lines{"start 1.5", "end 30"}));
}

// An explicit rxfadeout wins over the derived x:stop, and rxin is never derived from rxbase. Track
// b has no rxbase, so only the names it gives are set.
TEST_F(MusicMixerTest, DerivedMessageNames) {
    mixer = load<MusicMixer>(
        "<MusicMixer><Track sound=\"a.ogg\" rxbase=\"x\" rxfadeout=\"own\"/>"
        "<Track sound=\"b.ogg\" rxfadein=\"only\"/></MusicMixer>");
    const MusicMixer::Track& a = *mixer->tracks[0];
    EXPECT_EQ(a.rxfadein, "x:start");
    EXPECT_EQ(a.rxfadeout, "own");
    EXPECT_EQ(a.rxfadeto, "x:fadeto");
    EXPECT_EQ(a.rxrewind, "x:rewind");
    EXPECT_EQ(a.rxstarttime, "x:starttime");
    EXPECT_EQ(a.rxendtime, "x:endtime");
    EXPECT_EQ(a.rxin, "");
    const MusicMixer::Track& b = *mixer->tracks[1];
    EXPECT_EQ(b.rxfadein, "only");
    EXPECT_EQ(b.rxfadeout, "");
    EXPECT_EQ(b.rxrewind, "");
}

// menu fails to load, so the remaining track at index 0 is run, and the mixer has no default
// track.
TEST_F(MusicMixerTest, MusicThatDoesNotLoadIsLoggedAndLeftOut) {
    audio.failing.insert("music/menu.ogg");
    kvtest::StderrCapture log;
    mixer = load<MusicMixer>(mixerXml(""));
    EXPECT_NE(log.text().find("Unable to load music 'music/menu.ogg'"), std::string::npos);
    ASSERT_EQ(mixer->tracks.size(), 1u);
    EXPECT_EQ(mixer->defaultTrack, nullptr);
    // Its messages are not subscribed.
    send("menu:in");
    EXPECT_EQ(mixer->tracks[0]->state, MusicMixer::Stopped);
    // Without tracks the mixer still subscribes and registers.
    MusicMixer* empty = load<MusicMixer>("<MusicMixer name=\"bare\" rxstart=\"s\"/>");
    EXPECT_EQ(sounds.find("bare"), empty);
    send("s");
    send("sound:volume:music,0.5");
    EXPECT_FLOAT_EQ(empty->volume, 0.5f);
}

// The local variables start at the opposite of the expected values, autorewind true and exclusive
// false, so each check shows the attribute was actually read. exclusive comes out true though the
// XML does not set it.
TEST_F(MusicMixerTest, SerializesItsOwnAttributes) {
    make("gain=\"0.5\" autorewind=\"false\"");
    QuickXmlTree tree(nullptr, String("Sounds"));
    EXPECT_EQ(mixer->serialize(tree.builder), 0);
    ASSERT_TRUE(tree.visitor.enter("MusicMixer"));
    String name, rxstart, rxvolume;
    float xfade = 0.0f, gain = 0.0f;
    bool autorewind = true, exclusive = false;
    tree.visitor.attr("name", &name).attr("rxstart", &rxstart).attr("rxvolume", &rxvolume);
    tree.visitor.attr("xfadetime", &xfade)
        .attr("gain", &gain)
        .attr("autorewind", &autorewind)
        .attr("exclusive", &exclusive);
    EXPECT_EQ(name, "music");
    EXPECT_EQ(rxstart, "m:start");
    EXPECT_EQ(rxvolume, "sound:volume:music");
    EXPECT_EQ(xfade, 1.0f);
    EXPECT_EQ(gain, 0.5f);
    EXPECT_FALSE(autorewind);
    EXPECT_TRUE(exclusive);
    EXPECT_FALSE(tree.visitor.enter("Track"));
}

// The track's fade timer has a 0.02 s interval and runs while paused. The mixer's level timer has
// interval 0. After five updates of 0.05 s, the run track has more calls than before.
TEST_F(MusicMixerTest, AFadeStepKeepsToItsTimer) {
    make("exclusive=\"false\"");
    send("run:start");
    // The track's timer steps every 0.02 s, also while the engine is
    // paused; the mixer's own level timer steps with every update.
    EXPECT_FLOAT_EQ(run->fadeTimer->interval, 0.02f);
    EXPECT_TRUE(run->fadeTimer->runsWhilePaused);
    EXPECT_FLOAT_EQ(mixer->fadeTimer->interval, 0.0f);
    EXPECT_FALSE(mixer->fadeTimer->runsWhilePaused);
    size_t before = calls(kRun).size();
    for (int i = 0; i < 5; ++i) logic.update(false, 0.05f);
    EXPECT_GT(calls(kRun).size(), before);
}

}  // namespace
