// The dashboard's level report comes from the level analyzer's replay of
// the script its element names.
#include <gtest/gtest.h>

#include "Dashboard.h"
#include "HudTestSupport.h"
#include "SceneTestRig.h"
#include "graphics/GraphicsEngine.h"

using namespace kvtest;

// Each case names a file and an object:function in it. Only the right pair yields a report; a
// missing object or a missing file gives an empty report and one log line.
TEST(DashboardLevels, ReportOfTheNamedScript) {
    const struct {
        const char* name;
        const char* attributes;
        // "major-minor:start-end" per entry, levels separated by " | ".
        const char* report;
        bool logged;
    } cases[] = {
        {"replayed", "levelsFile='world:scenes/levels.xml' levelsInit='Levels:start'",
         " | 1-0:0-2 1-1:2-11.5 | 2-0:11.5-14.5 2-1:14.5-14.5", false},
        {"no such object", "levelsFile='world:scenes/levels.xml' levelsInit='Other:start'", "", true},
        {"no such file", "levelsFile='world:scenes/none.xml' levelsInit='Levels:start'", "", true},
    };
    TempDir dir;
    LinuxSystem system(sceneSources(dir));
    // The world package maps to the test data directory, so world:scenes/levels.xml resolves
    // inside it.
    system.addResourcePackage("world", dataPath("levels").c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine and dashboard for each case keep reports from carrying over between
        // cases.
        GraphicsEngine engine(nullptr, nullptr, "");
        Dashboard dash;
        StderrCapture capture;
        hudtest::ElementReader r(std::string("<Dashboard name='hud' ") + c.attributes + "/>", "Dashboard");
        dash.initialize(&system, nullptr, &engine, r.visitor, false);
        std::string log = capture.text();
        std::string report;
        // Levels are joined with " |", and each entry adds " major-minor:start-end" through %g, so
        // the leading " | " in the expected report means the first level has no entries.
        for (size_t i = 0; i < dash.levelReport.size(); ++i) {
            if (i) report += " |";
            for (const Dashboard::LevelEntry& e : dash.levelReport[i].entries) {
                char text[64];
                snprintf(text, sizeof text, " %d-%d:%g-%g", e.major, e.minor, e.start, e.end);
                report += text;
            }
        }
        EXPECT_EQ(c.report, report);
        EXPECT_EQ(c.logged, log.find("Dashboard hud: unable to analyze the levels file") != std::string::npos) << log;
    }
}
