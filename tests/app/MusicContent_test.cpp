// The interface's music and effects as the built main package ships them:
// "scenes/music.xml" read through the sound loader with the recording back
// end, on the real logic engine; every object made, the mixer found by the
// effects, every trigger answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineObjectLoaders.h"
#include "Logic/LogicEngine.h"
#include "SceneTestRig.h"
#include "SoundTestRig.h"
#include "audio/MusicMixer.h"
#include "audio/SoundEngine.h"
#include "audio/SoundFxMgr.h"

using kvtest::StderrCapture;

namespace {

using kvtest::Lines;

// The rig's engine and back end with a Linux System over the built package.
struct PackageSystem {
    // The temporary directory is declared before the system, so it is built first and its scene
    // sources exist when the system is made from them; the built main package is then mounted
    // under the name "ui".
    PackageSystem() : system(kvtest::sceneSources(dir)) { system.addResourcePackage("ui", KV_MAIN_PACKAGE); }
    kvtest::TempDir dir;
    LinuxSystem system;
};

// PackageSystem is listed as a base before SoundRig, so its system is already constructed when
// SoundRig's constructor takes its address.
class MusicContent : public PackageSystem, public kvtest::SoundRig {
protected:
    // The loader gets the rig's recording back end, logic engine and sound registry, so whatever
    // it creates is registered where the tests look it up.
    MusicContent() : kvtest::SoundRig(&system), loader(&system, &audio, &logic, &sounds) {}
    void SetUp() override {
        StderrCapture log;
        // Any output on stderr during the load fails the test, even when load returns 0.
        ASSERT_EQ(loader.load("ui", "scenes/music.xml"), 0);
        EXPECT_EQ(log.text(), "");
        ASSERT_EQ(loader.files.size(), 1u);
        ASSERT_EQ(loader.files[0]->objects.size(), 2u);
        // Order matters: the mixer must come first and the effects manager second. If the order or
        // a type differs, the cast yields null and the assertion below stops the test.
        mixer = dynamic_cast<MusicMixer*>(loader.files[0]->objects[0].get());
        effects = dynamic_cast<SoundFxMgr*>(loader.files[0]->objects[1].get());
        ASSERT_TRUE(mixer && effects);
    }

    EngineObjectLoader<SoundBase> loader;
    MusicMixer* mixer = nullptr;
    SoundFxMgr* effects = nullptr;
};

TEST_F(MusicContent, MixerThenEffectsThatDuckIt) {
    EXPECT_EQ(mixer->getName(), "music");
    // The mixer must be reachable by the name "music", which is how the effects manager and the
    // universe find it.
    EXPECT_EQ(sounds.find("music"), mixer);
    EXPECT_EQ(effects->musicMixer, mixer);
    EXPECT_TRUE(effects->voxqueue);
    EXPECT_TRUE(mixer->exclusive);
    EXPECT_TRUE(mixer->autorewind);
    EXPECT_EQ(mixer->rxvolume, "sound:volume:music");
    EXPECT_EQ(mixer->rxmute, "sound:muted:music");
    ASSERT_EQ(mixer->tracks.size(), 2u);
    EXPECT_EQ(mixer->defaultTrack, mixer->tracks[0].get());
    for (const auto& t : mixer->tracks) {
        EXPECT_TRUE(t->loop);
        EXPECT_FALSE(t->rxbase.isEmpty());
    }
    // Effects and voice lines are PCM ".wav", music Ogg Vorbis.
    for (const auto& s : audio.sounds) {
        SCOPED_TRACE(s->path);
        // Hint 3 marks music. It must lie under "music/" and end in ".ogg". Every other hint must
        // be an effect under "sounds/" ending in ".wav". The size check keeps the suffix
        // comparison from starting before the string.
        if (s->hint == 3)
            EXPECT_TRUE(s->path.compare(0, 6, "music/") == 0 && s->path.size() > 4 &&
                        s->path.compare(s->path.size() - 4, 4, ".ogg") == 0);
        else
            EXPECT_TRUE(s->path.compare(0, 7, "sounds/") == 0 && s->path.size() > 4 &&
                        s->path.compare(s->path.size() - 4, 4, ".wav") == 0);
    }
}

TEST_F(MusicContent, MusicCrossFadesAroundARun) {
    send("music:first-menu");
    MusicMixer::Track* menu = mixer->tracks[0].get();
    MusicMixer::Track* run = mixer->tracks[1].get();
    // The menu track fades in rather than starting at full level, and is Playing once the fade has
    // run.
    EXPECT_EQ(menu->state, MusicMixer::FadingIn);
    step(3.0f, 0.02f);
    EXPECT_EQ(menu->state, MusicMixer::Playing);
    // Starting a run cross-fades: the run track fades in while the menu track fades out to
    // Stopped. Stopping the run reverses this.
    send("ui:start-running");
    EXPECT_EQ(run->state, MusicMixer::FadingIn);
    EXPECT_EQ(menu->state, MusicMixer::FadingOut);
    step(3.0f, 0.02f);
    EXPECT_EQ(run->state, MusicMixer::Playing);
    EXPECT_EQ(menu->state, MusicMixer::Stopped);
    send("ui:stop-running");
    EXPECT_EQ(run->state, MusicMixer::FadingOut);
    EXPECT_EQ(menu->state, MusicMixer::FadingIn);
}

TEST_F(MusicContent, EveryTriggerIsAnswered) {
    struct Case {
        const char* message;
        Lines effects;
    };
    const Case cases[] = {
        {"ui:run-trigger", {"sounds/click.wav"}},
        {"ui:submit", {"sounds/click.wav"}},
        {"ui:menu", {"sounds/click.wav"}},
        {"ui:stop-running", {"sounds/page.wav"}},
        {"system:gamelevel,-1", {}},
        {"system:gamelevel,100", {"sounds/chime1.wav"}},
        {"system:gamelevel,101", {}},
        {"system:gamelevel,200", {"sounds/chime2.wav"}},
        {"system:gamelevel,300", {"sounds/chime3.wav"}},
        {"system:gamelevel,400", {"sounds/chime4.wav"}},
        {"system:gamelevel,500", {"sounds/chime5.wav"}},
        {"system:gamelevel,600", {"sounds/chime6.wav"}},
        {"sfx:levelcomplete", {"sounds/levelcomplete.wav"}},
        {"sfx:gameover", {"sounds/gameover.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Clearing the recording makes each case see only the sounds its own message started.
        audio.clear();
        send(c.message);
        Lines effectsPlayed;
        // Only paths under "sounds/" are compared, so music that a message starts does not count
        // as an effect.
        for (const std::string& p : played())
            if (p.compare(0, 7, "sounds/") == 0) effectsPlayed.push_back(p);
        EXPECT_EQ(effectsPlayed, c.effects);
        // Stepping after each case lets its ducks and fades end before the next message.
        step(5.0f, 0.02f);
    }
}

TEST_F(MusicContent, LevelChimesAndTheArpeggioStandAboveTheMusic) {
    send("music:first-menu");
    step(3.0f, 0.02f);
    // The settled menu volume is the reference for every case. For example, at 0.3 an effect must
    // reach at least 0.6 while the music drops below 0.15.
    const float music = audio.sound("music/menu.ogg")->volume;
    EXPECT_GT(music, 0.0f);
    const struct {
        const char* name;
        const char* message;
        const char* sound;
    } cases[] = {
        {"first level's chime", "system:gamelevel,100", "sounds/chime1.wav"},
        {"last level's chime", "system:gamelevel,600", "sounds/chime6.wav"},
        {"level complete", "sfx:levelcomplete", "sounds/levelcomplete.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        send(c.message);
        step(0.4f, 0.02f);
        // Twice the music's level at least, with the music ducked under it.
        EXPECT_GE(audio.sound(c.sound)->volume, 2.0f * music);
        EXPECT_LT(audio.sound("music/menu.ogg")->volume, 0.5f * music);
        step(3.0f, 0.02f);
        // After the effect the music must return exactly to its level from before the duck.
        EXPECT_FLOAT_EQ(audio.sound("music/menu.ogg")->volume, music);
    }
}

TEST_F(MusicContent, GameOverDucksTheMusic) {
    send("music:first-menu");
    step(3.0f, 0.02f);
    send("sfx:gameover");
    step(0.4f, 0.02f);
    // The game over line pulls the mixer's fade level below a quarter, and it is back at 1.0 once
    // the line has ended.
    EXPECT_LT(mixer->fadeLevel, 0.25f);
    step(3.0f, 0.02f);
    EXPECT_FLOAT_EQ(mixer->fadeLevel, 1.0f);
}

}  // namespace
