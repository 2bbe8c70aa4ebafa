// The sound engine's registry: lookups by name over what the mixers register
// as they are read.
#include "audio/SoundEngine.h"

#include "SoundTestRig.h"
#include "audio/MusicMixer.h"
#include "audio/SoundFxMgr.h"

namespace {

class SoundEngineTest : public kvtest::SoundRig {};

TEST_F(SoundEngineTest, FindsTheFirstMixerOfAName) {
    EXPECT_EQ(sounds.find("music"), nullptr);
    EXPECT_EQ(sounds.find(""), nullptr);
    MusicMixer* first = load<MusicMixer>("<MusicMixer name=\"music\"/>");
    MusicMixer* second = load<MusicMixer>("<MusicMixer name=\"music\"/>");
    MusicMixer* other = load<MusicMixer>("<MusicMixer name=\"musi\"/>");
    // Managers do not register.
    load<SoundFxMgr>("<SoundFxMgr name=\"fx\"/>");
    EXPECT_NE(first, second);
    EXPECT_EQ(sounds.find("music"), first);
    EXPECT_EQ(sounds.find("musi"), other);
    EXPECT_EQ(sounds.find("fx"), nullptr);
    EXPECT_EQ(sounds.find("music "), nullptr);
    EXPECT_EQ(sounds.find("Music"), nullptr);
    EXPECT_EQ(sounds.objects.size(), 3u);
}

}  // namespace
