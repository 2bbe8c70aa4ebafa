// The host's options: the stored settings with their fallbacks, and the
// switches that override them for one run, good and bad.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/linux/HostOptions.h"
#include "system/SystemSettings.h"

namespace {

// An in-memory SystemSettings over a std::map, so readSettings sees exactly the pairs each case
// stores and nothing is read from or written to a file.
class MapSettings : public SystemSettings {
public:
    void set(const String& key, const String& value) override { values[key.c_str()] = value.c_str(); }
    // A key never stored comes back as a default-constructed String; this is how the "none stored"
    // case reaches every fallback at once.
    String get(const String& key) override {
        auto it = values.find(key.c_str());
        return it == values.end() ? String() : String(it->second.c_str());
    }
    std::map<std::string, std::string> values;
};

// Each case stores some keys and expects either the stored choice or the fallback (Timer, gl3
// false, speed 0), and whether anything was logged. For example, "1e-7" falls back to 0 with a log
// line because it would post as 0, while "-1000" is the slowest speed accepted and is kept
// silently.
TEST(HostOptions, SettingsGiveTheStoredChoicesAndBadValuesTheirFallbacks) {
    const struct {
        const char* name;
        std::map<std::string, std::string> stored;
        SyncMode sync;
        bool gl3;
        float speed;
        bool logged;
    } cases[] = {
        {"none stored", {}, SyncMode::Timer, false, 0.0f, false},
        {"all stored",
         {{"displaySync", "Off"}, {"settings_gl3", "true"}, {"debug_simspeed", "-2.5"}},
         SyncMode::Off,
         true,
         -2.5f,
         false},
        {"display link, gl3 as 1",
         {{"displaySync", "DisplayLink"}, {"settings_gl3", "1"}},
         SyncMode::DisplayLink,
         true,
         0.0f,
         false},
        {"unknown sync title", {{"displaySync", "VSync"}}, SyncMode::Timer, false, 0.0f, true},
        {"sync title in lower case", {{"displaySync", "off"}}, SyncMode::Timer, false, 0.0f, true},
        {"gl3 not a bool", {{"settings_gl3", "maybe"}}, SyncMode::Timer, false, 0.0f, true},
        {"speed with trailing text", {{"debug_simspeed", "2x"}}, SyncMode::Timer, false, 0.0f, true},
        {"speed not finite", {{"debug_simspeed", "nan"}}, SyncMode::Timer, false, 0.0f, true},
        {"speed too fast to end", {{"debug_simspeed", "1e10"}}, SyncMode::Timer, false, 0.0f, true},
        {"speed posted as 0", {{"debug_simspeed", "1e-7"}}, SyncMode::Timer, false, 0.0f, true},
        {"slowest speed", {{"debug_simspeed", "-1000"}}, SyncMode::Timer, false, -1000.0f, false},
        {"speed in hexadecimal", {{"debug_simspeed", "0x10"}}, SyncMode::Timer, false, 0.0f, true},
        {"speed after a blank", {{"debug_simspeed", " 5"}}, SyncMode::Timer, false, 0.0f, true},
    };
    // Each case gets a fresh MapSettings and HostOptions, so no value read in one case can carry
    // into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapSettings settings;
        settings.values = c.stored;
        HostOptions options;
        // The capture is made before readSettings so it holds everything that call writes to
        // stderr; "logged" only asks whether that text is non-empty.
        kvtest::StderrCapture log;
        options.readSettings(settings);
        EXPECT_EQ(options.sync, c.sync);
        EXPECT_EQ(options.gl3, c.gl3);
        // An exact float comparison holds here because every expected speed (0, -2.5, -1000) is
        // exactly representable.
        EXPECT_EQ(options.simSpeed, c.speed);
        EXPECT_EQ(!log.text().empty(), c.logged) << log.text();
    }
}

// Sync starts as DisplayLink, so the Off read back proves the switch replaced a value already set
// rather than filling in a default.
TEST(HostOptions, SwitchesOverrideTheSettingsForOneRun) {
    HostOptions options;
    options.sync = SyncMode::DisplayLink;
    const char* argv[] = {
        "koruvant",     "--size=320x200",        "--sync=Off",           "--gl3",        "--simspeed=0.5",
        "--post=a:b,1", "--post=debug:gameover", "--package=/x/y.qvpkg", "--fullscreen", "--headless",
        "--autorun",    "--quickstart",          "--frames=1200",        "--drops"};
    // argc comes from the array's size: fourteen entries, the first being the program name, as in
    // a real argv.
    ASSERT_TRUE(options.parseArguments(int(sizeof argv / sizeof argv[0]), argv));
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 200);
    EXPECT_EQ(options.sync, SyncMode::Off);
    EXPECT_TRUE(options.gl3);
    EXPECT_EQ(options.simSpeed, 0.5f);
    ASSERT_EQ(options.events.size(), 2u);
    // --post may repeat, and the events keep the order their switches were given in.
    EXPECT_EQ(options.events[0], String("a:b,1"));
    EXPECT_EQ(options.events[1], String("debug:gameover"));
    EXPECT_EQ(options.package, String("/x/y.qvpkg"));
    EXPECT_TRUE(options.fullscreen && options.headless && options.autorun && options.quickstart);
    EXPECT_EQ(options.frames, 1200);
    EXPECT_TRUE(options.drops);

    // The last of --gl3 and --legacy wins.
    const char* legacy[] = {"koruvant", "--gl3", "--legacy"};
    // The same options are parsed a second time: gl3, set true by the earlier run and by --gl3
    // here, ends false because --legacy comes after it.
    ASSERT_TRUE(options.parseArguments(3, legacy));
    EXPECT_FALSE(options.gl3);
}

// Each bad switch is passed alone after the program name. Parsing must fail, and stderr must name
// that switch in double quotes, e.g. "--frobnicate" with its quotes.
TEST(HostOptions, ABadSwitchIsLoggedByName) {
    const char* bad[] = {
        "--size=0x10", "--size=10x", "--size=100000x10", "--size=10x10x", "--sync=Vsync",
        "--sync=", "--simspeed=", "--simspeed=fast", "--post=", "--package=", "--frobnicate", "--gl3=yes", "headless",
        "--size", "-h", "--frames=0", "--frames=12x", "--frames=99999999999999999999",
        // Speeds that never end a run or read as 0 once posted.
        "--simspeed=1e10", "--simspeed=-1e10", "--simspeed=1e-7", "--simspeed=-0.0009", "--simspeed=1000.5",
        // Just past a bound, though the float it makes is on it.
        "--simspeed=1000.00001", "--simspeed=-1000.00001",
        // Numbers not written as the help writes them.
        "--simspeed=0x10", "--simspeed= 5", "--simspeed=+5", "--simspeed=1e2", "--simspeed=.5", "--simspeed=5.",
        "--simspeed=5 ", "--frames= 5", "--frames=+5", "--frames=0x10", "--frames=-1", "--size= 640x480",
        "--size=640x 480", "--size=+640x480",
        // The universe's own events: they would forge the stored and
        // submitted score.
        "--post=system:result,999999999", "--post=system:result,abc", "--post=system:gamelevel,604",
        "--post=system:submit,1", "--post=setting:score_best,99-99"};
    for (const char* arg : bad) {
        SCOPED_TRACE(arg);
        HostOptions options;
        const char* argv[] = {"koruvant", arg};
        kvtest::StderrCapture log;
        EXPECT_FALSE(options.parseArguments(2, argv));
        // Searching for the quoted text checks that the message names the exact argument, not just
        // some error.
        EXPECT_NE(log.text().find(std::string("\"") + arg + "\""), std::string::npos) << log.text();
    }
}

// Spellings the parser accepts, from ±0.001 up to ±1000 and 0; "-0" reads as 0.0f, and EXPECT_EQ
// treats -0.0f and 0.0f as equal, so its sign goes unchecked.
TEST(HostOptions, SpeedsAsTheHelpWritesThem) {
    const struct {
        const char* text;
        float speed;
    } cases[] = {{"0", 0.0f},         {"0.001", 0.001f}, {"-0.001", -0.001f}, {"1000", 1000.0f},
                 {"-1000", -1000.0f}, {"2.5", 2.5f},     {"-0", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HostOptions options;
        // arg holds the string alive for as long as argv keeps a pointer into it.
        const std::string arg = std::string("--simspeed=") + c.text;
        const char* argv[] = {"koruvant", arg.c_str()};
        ASSERT_TRUE(options.parseArguments(2, argv));
        EXPECT_EQ(options.simSpeed, c.speed);
    }
}

// Converting each mode to its name and back must give the same mode.
TEST(HostOptions, SyncTitlesRoundTrip) {
    for (SyncMode m : {SyncMode::Off, SyncMode::DisplayLink, SyncMode::Timer}) {
        // back starts as Off, so for the Off case only the asserted return value shows the name
        // was actually recognised.
        SyncMode back = SyncMode::Off;
        ASSERT_TRUE(syncModeFromName(syncModeName(m), back));
        EXPECT_EQ(back, m);
    }
}

}  // namespace
