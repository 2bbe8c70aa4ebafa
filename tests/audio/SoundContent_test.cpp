// The sounds of the built main package: every file "scenes/music.xml" names
// is in the package and decodes, and the interface's mix as a player hears
// it (the menu's music, the cross-fade into the run's, the game-over line
// over the ducked music), rendered through the loopback device and saved
// as a WAV file in the test's temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FileMapSystem.h"
#include "LoopbackRig.h"
#include "TarWriter.h"
#include "TestSupport.h"
#include "openal/VorbisStream.h"
#include "openal/WavReader.h"
#include "system/PackageIndex.h"

namespace {

const int kRate = 22050;

// Every file of the built main package, by its path.
std::map<std::string, std::string> mainPackage() {
    std::map<std::string, std::string> files;
    std::string tar = kvtest::readFile(KV_MAIN_PACKAGE);
    RefPtr<PackageIndex> index = makePackageIndex();
    indexPackage(*index, reinterpret_cast<const uint8_t*>(tar.data()), 0, tar.size(), "");
    for (auto it = index->begin(); it != index->end(); ++it)
        files[it->key.c_str()] = tar.substr(size_t(it->value.offset), size_t(it->value.size));
    return files;
}

// The sound="..." names of a document, in order.
std::vector<std::string> soundNames(const std::string& xml) {
    std::vector<std::string> names;
    const std::string attribute = " sound=\"";
    for (size_t at = 0; (at = xml.find(attribute, at)) != std::string::npos;) {
        at += attribute.size();
        size_t end = xml.find('"', at);
        names.push_back(xml.substr(at, end - at));
        at = end;
    }
    return names;
}

TEST(SoundContent, EveryNamedFileIsPackedAndDecodes) {
    std::map<std::string, std::string> files = mainPackage();
    std::vector<std::string> names = soundNames(files["scenes/music.xml"]);
    ASSERT_EQ(names.size(), 12u);
    size_t total = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(files.count(name));
        const std::string& bytes = files[name];
        total += bytes.size();
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
        if (name.compare(name.size() - 4, 4, ".wav") == 0) {
            WavSound wav;
            ASSERT_TRUE(readWav(name.c_str(), data, bytes.size(), wav));
            EXPECT_EQ(wav.bitsPerSample, 16);
            EXPECT_GT(wav.duration(), 0.04f);
            EXPECT_LT(wav.duration(), 3.0f);
        } else {
            VorbisStream stream;
            ASSERT_TRUE(stream.open(name.c_str(), data, bytes.size()));
            EXPECT_GE(stream.frames(), int64_t(8 * stream.frequency()));
            std::vector<uint8_t> pcm(16384);
            int64_t decoded = 0;
            for (uint32_t n; (n = stream.decode(pcm.data(), uint32_t(pcm.size()))) > 0;)
                decoded += n / uint32_t(2 * stream.channels());
            EXPECT_EQ(decoded, stream.frames());
        }
    }
    // A few hundred kilobytes in all.
    EXPECT_LT(total, 600u * 1024u);
}

// What a player hears around a run that ends in a game over.
TEST(SoundContent, TheMixCrossFadesAndDucksUnderTheGameOverLine) {
    kvtest::FileMapSystem system;
    std::map<std::string, std::string> files = mainPackage();
    for (const char* name : {"music/menu.ogg", "music/run.ogg", "sounds/gameover.wav", "sounds/page.wav"})
        system.files[name] = files[name];
    kvtest::LoopbackRig rig;
    ASSERT_TRUE(rig.start(kRate));
    std::unique_ptr<AudioResource> menu(rig.audio->getAudioResource(&system, "music/menu.ogg", 3));
    std::unique_ptr<AudioResource> run(rig.audio->getAudioResource(&system, "music/run.ogg", 3));
    std::unique_ptr<AudioResource> page(rig.audio->getAudioResource(&system, "sounds/page.wav", 1));
    std::unique_ptr<AudioResource> voice(rig.audio->getAudioResource(&system, "sounds/gameover.wav", 1));
    ASSERT_TRUE(menu && run && page && voice);
    float voiceSeconds = voice->getPropertyf(AudioProperty::Duration);
    EXPECT_GT(voiceSeconds, 0.5f);

    // The menu's music, then the run's over a 2 s cross-fade in 0.02 s steps
    // as the mixer makes it, with the page effect of the run's start.
    kvtest::Pcm mix;
    menu->setPropertyi(AudioProperty::Looping, 1);
    run->setPropertyi(AudioProperty::Looping, 1);
    menu->play();
    mix.append(rig.render(3.0f));
    mix.rate = kRate;
    float menuLevel = mix.rms(kRate, 3 * kRate);
    page->play();
    run->setPropertyf(AudioProperty::Volume, 0.0f);
    run->play();
    for (int step = 1; step <= 100; ++step) {
        float p = float(step) / 100.0f;
        menu->setPropertyf(AudioProperty::Volume, 1.0f - p);
        run->setPropertyf(AudioProperty::Volume, p);
        mix.append(rig.render(0.02f));
    }
    menu->stop();
    mix.append(rig.render(3.0f));
    float runLevel = mix.rms(6 * kRate, 8 * kRate);
    // The game over: the music ducks to 0.2 in 0.3 s while the line speaks,
    // and comes back in 0.3 s when the duck's 3 s are over.
    int duckAt = mix.frames();
    for (int step = 1; step <= 15; ++step) {
        run->setPropertyf(AudioProperty::Volume, 1.0f - 0.8f * float(step) / 15.0f);
        mix.append(rig.render(0.02f));
    }
    voice->play();
    int voiceAt = mix.frames();
    mix.append(rig.render(2.7f));
    for (int step = 1; step <= 15; ++step) {
        run->setPropertyf(AudioProperty::Volume, 0.2f + 0.8f * float(step) / 15.0f);
        mix.append(rig.render(0.02f));
    }
    mix.append(rig.render(1.0f));
    int endAt = mix.frames();
    run->stop();
    menu.reset();
    run.reset();
    page.reset();
    voice.reset();
    rig.stop();

    std::string path = ::testing::TempDir() + "koruvant-mix.wav";
    ASSERT_TRUE(kvtest::writeBytes(path, mix.wav()));
    std::printf("The mix: %s\n", path.c_str());

    // Both tracks are clearly there, at like loudness, and nothing clips.
    EXPECT_GT(menuLevel, 0.03f);
    EXPECT_NEAR(runLevel / menuLevel, 1.0f, 0.5f);
    int clipped = 0;
    for (int16_t s : mix.samples) clipped += s == 32767 || s == -32768;
    EXPECT_EQ(clipped, 0);
    // No hole in the cross-fade: every 0.1 s of it carries music.
    for (int f = 3 * kRate; f < 5 * kRate; f += kRate / 10) EXPECT_GT(mix.rms(f, f + kRate / 10), 0.3f * menuLevel);
    // Ducked, the music falls to a fifth; the line stands out above it.
    int lineEnd = voiceAt + int(voiceSeconds * float(kRate));
    float ducked = mix.rms(lineEnd + kRate / 5, duckAt + int(2.9f * float(kRate)));
    EXPECT_NEAR(ducked / runLevel, 0.2f, 0.08f);
    EXPECT_GT(mix.rms(voiceAt, lineEnd), 2.0f * ducked);
    // And it comes back.
    EXPECT_NEAR(mix.rms(endAt - kRate / 2, endAt) / runLevel, 1.0f, 0.35f);
}

}  // namespace
