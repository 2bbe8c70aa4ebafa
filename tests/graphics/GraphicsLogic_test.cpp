#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakePlanet.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/Camera.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/GraphicsLogic.h"

namespace {

// A twin that opens the shared lookups and observers to the test.
class ProbeLogic : public GraphicsLogic {
public:
    ProbeLogic() : GraphicsLogic("ProbeLogic") {}
    using GraphicsLogic::attach;
    using GraphicsLogic::find;
    using GraphicsLogic::observe;
    using GraphicsLogic::observeMessage;
    using GraphicsLogic::readNameAndTarget;
};

// An engine holding the camera "cam" and the planet "earth", and a logic
// engine for the twins to observe on.
struct World {
    GraphicsEngine engine{nullptr, nullptr, ""};
    LogicEngine logic{nullptr, "world"};
    Camera camera;
    FakePlanet planet;

    World() {
        camera.name = "cam";
        engine.addGraphics(&camera);
        engine.addGraphics(&planet);
    }
    ~World() {
        engine.removeGraphics(&camera);
        engine.removeGraphics(&planet);
    }
    void send(const char* name, const char* value) {
        logic.getMessageBoard()->post(name).setString(value);
        logic.getMessageBoard()->dispatch();
    }
};

TEST(GraphicsLogic, ReadsNameAndTarget) {
    const std::string xml = "<ProbeLogic name=\"probe\" target=\"cam\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("ProbeLogic");
    ProbeLogic twin;
    twin.readNameAndTarget(v);
    EXPECT_EQ(twin.getName(), "probe");
    EXPECT_EQ(twin.target, "cam");
}

// find gives the object only as the class asked for; otherwise null with
// the twin's own line naming what was looked for, or no line at all.
TEST(GraphicsLogic, FindsTheObjectAsItsClassOrLogsTheTwinsLine) {
    const struct {
        const char* name;
        const char* objectName;
        bool withEngine;
        const char* missingLine;
        bool found;
        const char* log;  // the line written, or null for none
    } cases[] = {
        {"found", "cam", true, "Unable to find Camera %s", true, nullptr},
        {"missing", "nocam", true, "Unable to find Camera %s", false, "Unable to find Camera nocam"},
        {"another class", "earth", true, "Probe is unable to find its target: %s", false,
         "Probe is unable to find its target: earth"},
        {"no engine", "cam", false, "Unable to find Camera %s", false, "Unable to find Camera cam"},
        {"empty name", "", true, "Unable to find Camera <%s>", false, "Unable to find Camera <>"},
        {"missing, silently", "nocam", true, nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        ProbeLogic twin;
        kvtest::StderrCapture cap;
        Camera* camera = twin.find<Camera>(c.withEngine ? &w.engine : nullptr, String(c.objectName), c.missingLine);
        const std::string text = cap.text();
        EXPECT_EQ(camera, c.found ? &w.camera : nullptr);
        if (c.log)
            EXPECT_NE(text.find(c.log), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("find"), std::string::npos) << text;
    }
}

TEST(GraphicsLogic, AttachWithoutALogicEngineSaysWhoCannotObserve) {
    ProbeLogic twin;
    twin.name = "probe";
    kvtest::StderrCapture cap;
    EXPECT_FALSE(twin.attach(nullptr));
    EXPECT_NE(cap.text().find("ProbeLogic probe: no logic engine to observe messages on"), std::string::npos);
}

// "<name>:<Verb>", "<prefix>:<Verb>" and a whole name each get their own
// message, and nothing after the twin is gone.
TEST(GraphicsLogic, ObserversGetTheMessagesNamedForThem) {
    World w;
    std::string got;
    {
        ProbeLogic twin;
        twin.name = "probe";
        ASSERT_TRUE(twin.attach(&w.logic));
        twin.observe("Poke",
                     [&got](const Message* m) { got += "Poke=" + std::string(m->value.toString().c_str()) + ";"; });
        twin.observe(String("Fixed"), "Nudge", [&got](const Message*) { got += "Nudge;"; });
        twin.observeMessage(String("game:gameover"), [&got](const Message*) { got += "over;"; });
        EXPECT_EQ(twin.tokens.size(), 3u);

        w.send("probe:Poke", "1");
        w.send("other:Poke", "2");
        w.send("probe:Nudge", "");
        w.send("Fixed:Nudge", "");
        w.send("game:gameover", "");
        EXPECT_EQ(got, "Poke=1;Nudge;over;");
    }
    w.send("probe:Poke", "3");
    w.send("Fixed:Nudge", "");
    EXPECT_EQ(got, "Poke=1;Nudge;over;");
}

}  // namespace
