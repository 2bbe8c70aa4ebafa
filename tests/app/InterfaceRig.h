#pragma once
// A universe on the package's interface documents (pages, flow, row
// template, atlas) over a level of two short sub-levels (or one the test
// writes), with a recording HTTP client and a configured score submission:
// the rig of the interface flow and score page tests.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "SubmitTestRig.h"
#include "UniverseRig.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"

namespace kvtest {

class InterfaceRig : public UniverseRig {
protected:
    // The main package unpacked into a folder (a folder mounts as a
    // package), its level and server addresses replaced.
    // The level of two sub-levels of 0.2 s and the game over.
    static constexpr const char* kTwoSubLevels =
        "<Scene><KoruvantLevel><StateMachine name=\"levels\" start=\"idle\">"
        "<State name=\"idle\"><On event=\"ui:run\" goto=\"a\"/></State>"
        "<State name=\"a\"><OnEnter emit=\"system:gamelevel,100\"/><OnEnter goto=\"b\" delay=\"0.2\"/></State>"
        "<State name=\"b\"><OnEnter emit=\"system:gamelevel,101\"/><OnEnter goto=\"end\" delay=\"0.2\"/></State>"
        "<State name=\"end\"><OnEnter emit=\"game:levelcomplete;game:gameover\"/></State>"
        "</StateMachine></KoruvantLevel></Scene>";
    // extra: more documents for the level, written into the package.
    void startInterface(const std::string& resultsUrl = "", const char* level = kTwoSubLevels,
                        const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        unsetenv("KORUVANT_SCORE_SIGNING_KEY");
        unsetenv("KORUVANT_SCORE_AUTH_TOKEN");
        std::string folder = dir.mkdir("main");
        std::string command = "tar -xf '" + std::string(KV_MAIN_PACKAGE) + "' -C '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        dir.write("main/res/strings.xml",
                  "<Strings><Item name=\"url_koruvant_submit\" value=\"https://scores.example/submit\"/>"
                  "<Item name=\"url_koruvant_device\" value=\"https://scores.example/device/%s\"/>"
                  "<Item name=\"url_koruvant_results\" value=\"" +
                      resultsUrl + "\"/></Strings>");
        dir.write("main/scenes/testlevel.xml", level);
        for (const auto& file : extra) dir.write("main/" + file.first, file.second);
        settings = std::string("score_signing_key=") + kTestSigningKey + "\nscore_auth_token=" + kTestAuthToken + "\n";
        HostServices services;
        services.http = true;
        startOnPackage(folder, services);
    }
    RecordingHttpClient& http() { return *static_cast<RecordingHttpClient*>(system->http.get()); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            universe->render();
            update();
        }
    }
    QuadGraphics* page(const char* object) {
        return dynamic_cast<QuadGraphics*>(universe->uiGraphics->findGraphics(String(object)));
    }
};

}  // namespace kvtest
