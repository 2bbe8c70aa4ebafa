// The interface's sound objects inside the universe, on the built main
// package with a recording audio back end: the menu's music from the first
// menu on; a level's game over reaches the voice line as "sfx:gameover",
// once, and ducks the music under it.
#include <gtest/gtest.h>

#include <algorithm>

#include "UniverseRig.h"
#include "audio/MusicMixer.h"
#include "audio/SoundEngine.h"

namespace {

class MusicContent : public kvtest::UniverseRig {};

TEST_F(MusicContent, LevelGameOverSpeaksTheVoiceLineAndDucksTheMusic) {
    kvtest::HostServices services;
    services.audio = true;
    startOnMainPackage(services);
    auto* audio = static_cast<kvtest::RecordingAudio*>(system->audio.get());
    auto* mixer = dynamic_cast<MusicMixer*>(universe->soundEngine->find("music"));
    ASSERT_TRUE(mixer);
    // The menu's music plays from the first menu on, before any run.
    for (int i = 0; i < 10; ++i) update();
    ASSERT_FALSE(mixer->tracks.empty());
    EXPECT_EQ(mixer->defaultTrack, mixer->tracks[0].get());
    EXPECT_NE(mixer->tracks[0]->state, MusicMixer::Stopped);
    ASSERT_TRUE(audio->sound("music/menu.ogg"));
    EXPECT_GE(audio->sound("music/menu.ogg")->plays, 1);
    // The interface waits at its menu for the trigger an unattended host
    // posts.
    post("ui:run-trigger");
    // The first level's chime ducks the music for a second.
    for (int i = 0; i < 120; ++i) update();
    ASSERT_TRUE(universe->world);
    ASSERT_TRUE(universe->run.running());
    ASSERT_TRUE(audio->sound("sounds/gameover.wav"));
    EXPECT_EQ(audio->sound("sounds/gameover.wav")->plays, 0);
    EXPECT_EQ(mixer->fadeLevel, 1.0f);

    postFromLevel("game:gameover");
    for (int i = 0; i < 30; ++i) update();
    EXPECT_TRUE(ui.has("sfx:gameover"));
    EXPECT_EQ(audio->sound("sounds/gameover.wav")->plays, 1);
    EXPECT_LT(mixer->fadeLevel, 0.25f);
    // The dashboard posts its game over again with the dropped frames
    // reported after it: the line is not spoken a second time once the
    // first has ended.
    postFromLevel("game:gameover");
    for (int i = 0; i < 180; ++i) update();
    EXPECT_EQ(audio->sound("sounds/gameover.wav")->plays, 1);
    // The universe stops the back end first at its end, while the sound
    // objects still hold their resources.
    RefPtr<AudioSystem> keep = system->audio;
    universe.reset();
    const std::vector<std::string>& calls = audio->calls();
    auto stop = std::find(calls.begin(), calls.end(), "stop");
    ASSERT_NE(stop, calls.end());
    for (auto it = calls.begin(); it != stop; ++it) EXPECT_EQ(it->find(" release"), std::string::npos) << *it;
    for (const auto& s : audio->sounds) EXPECT_TRUE(s->released) << s->path;
}

}  // namespace
