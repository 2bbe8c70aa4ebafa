// LayoutManager without GL, on a real graphics and logic engine: the
// per-frame layout pass with its layout callbacks and completion functions,
// and the dependency order of buildLayout with its log lines.
#include "graphics/LayoutManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "Logic/LogicEngine.h"
#include "QuadDocuments.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/Camera.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

typedef QuadGraphics::Quad Quad;

// The log's messages without their time prefix.
std::vector<std::string> messages(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // Everything up to the first "] " is treated as the time prefix; a line without one is
        // kept whole.
        size_t at = line.find("] ");
        out.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return out;
}

std::string rectText(Vec2f p, Vec2f s) {
    char text[100];
    // Three decimals make rectangles comparable as text and hide float rounding below 0.0005.
    std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", p.x, p.y, s.x, s.y);
    return text;
}

// A graphics engine holding QuadGraphics read from XML (not activated: no
// GL), a logic engine, and managers read from XML.
class LayoutWorld : public ::testing::Test {
protected:
    // 400 x 300 pixels at scale 1: a layout unit is the screen width, so the screen is 0.75 units
    // tall.
    void SetUp() override { info.setScreen(400, 300, 1.0f); }
    void TearDown() override { reset(); }
    // Managers go first, while the objects they were built on are still in the engine; each object
    // is then taken out of the engine before it is freed.
    void reset() {
        managers.clear();
        for (auto& g : objects) engine.removeGraphics(g.get());
        objects.clear();
    }

    QuadGraphics* add(const std::string& xml) {
        // The test owns the graphics objects through the vector; the engine is only given their
        // pointers.
        objects.push_back(kvtest::readQuadGraphics(xml));
        engine.addGraphics(objects.back().get());
        return objects.back().get();
    }
    LayoutManager* manager(const std::string& targets, const char* managerName = "lm") {
        std::string xml = std::string("<LayoutManager name=\"") + managerName + "\" targets=\"" + targets + "\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        EXPECT_TRUE(v.enter("LayoutManager"));
        managers.emplace_back(new LayoutManager());
        // A null system is passed because nothing here loads files; the manager registers itself
        // with the logic engine under its name, which the first test looks up.
        EXPECT_EQ(managers.back()->deSerialize(nullptr, &engine, &logic, v, false), 0);
        return managers.back().get();
    }
    // One frame's pass: the targets' own pass, then the managers'.
    void pass(int n = 0) {
        // Every target runs its own callback for the pass before any manager runs its callback.
        for (auto& g : objects) g->renderCallback(n, info);
        for (auto& m : managers) m->renderCallback(n, info);
    }
    static Quad& quad(QuadGraphics* g, const char* name) {
        for (RefPtr<Quad>& q : g->quads)
            if (q->name == name) return *q;
        // A missing name records a failure, and the first quad is returned so the caller still
        // gets a reference; every object used here holds at least one quad.
        ADD_FAILURE() << name;
        return *g->quads[0];
    }
    static std::vector<std::string> order(const LayoutManager* m) {
        std::vector<std::string> out;
        // The manager's placement order, as quad names.
        for (const LayoutManager::LayoutTarget& t : m->layoutTargets) out.push_back(t.quad->name.c_str());
        return out;
    }

    // The null system and context mean no GL, so graphics read here are never activated.
    GraphicsEngine engine{nullptr, nullptr, ""};
    LogicEngine logic{nullptr, "world"};
    RenderInfo info;
    std::vector<std::unique_ptr<QuadGraphics>> objects;
    std::vector<std::unique_ptr<LayoutManager>> managers;
};

class LayoutManagerTest : public LayoutWorld {};

TEST_F(LayoutManagerTest, PlacesQuadsOfOneObjectAgainstAnother) {
    QuadGraphics* title =
        add("<QuadGraphics name='title'><Quad name='bar' halign='Left Right' valign='Top'"
            " height='0.1'/></QuadGraphics>");
    QuadGraphics* panel =
        add("<QuadGraphics name='panel'><Quad name='body' halign='Center' valign='Below:bar'"
            " width='0.5' aspect='0.5'/></QuadGraphics>");
    // The targets list panel first, yet bar is placed before body, because body refers to bar.
    LayoutManager* m = manager("panel,title");
    EXPECT_EQ(order(m), (std::vector<std::string>{"bar", "body"}));
    EXPECT_TRUE(title->layoutManaged);
    EXPECT_TRUE(panel->layoutManaged);
    EXPECT_EQ(logic.find("lm"), m);
    pass();
    const Rect& body = quad(panel, "body").layoutResult.rect;
    // Width 0.5 centred gives x = 0.25, aspect 0.5 gives height 0.25, and Below:bar puts y at the
    // bar's bottom edge, 0.075.
    EXPECT_EQ(rectText(body.position, body.size), "0.250 0.075 0.500 0.250");
    Vec2f p, s;
    ASSERT_TRUE(panel->findOutlet("body", p, s));
    EXPECT_EQ(rectText(p, s), "0.250 0.075 0.500 0.250");
    ASSERT_TRUE(title->findOutlet("bar", p, s));
    // The bar's height of 0.1 is taken relative to the 0.75-unit screen height, giving 0.075.
    EXPECT_EQ(rectText(p, s), "0.000 0.000 1.000 0.075");
    // The targets stay managed after the manager goes.
    managers.clear();
    EXPECT_TRUE(title->layoutManaged);
}

TEST_F(LayoutManagerTest, CallbacksOnlyWhenTheRectangleChanges) {
    QuadGraphics* g =
        add("<QuadGraphics name='g'><Quad name='a' halign='Left' valign='Top' width='0.2' aspect='1'/>"
            "<Quad name='zero'/></QuadGraphics>");
    LayoutManager* m = manager("g");
    std::vector<std::string> calls;
    RefPtr<Token> ta = m->addLayoutCallback("a", [&](Vec2f p, Vec2f s) { calls.push_back("a " + rectText(p, s)); });
    RefPtr<Token> tz = m->addLayoutCallback("zero", [&](Vec2f, Vec2f) { calls.push_back("zero"); });
    // "nobody" names no quad in any target, so its callback is never called.
    RefPtr<Token> tn = m->addLayoutCallback("nobody", [&](Vec2f, Vec2f) { calls.push_back("nobody"); });
    pass();
    // A first rectangle of (0, 0, 0, 0) equals the stored one.
    EXPECT_EQ(calls, (std::vector<std::string>{"a 0.000 0.000 0.200 0.200"}));
    calls.clear();
    pass();
    pass(1);
    pass(2);
    // Neither pass 1 and 2 nor a repeated pass 0 with unchanged rectangles calls anything.
    EXPECT_TRUE(calls.empty());

    // Inactive: not solved, nothing called; active again with the stored
    // rectangle: nothing called either.
    Vec2f p, s;
    EXPECT_TRUE(g->findOutlet("a", p, s));
    // A quad made invisible is skipped, so its new width is not solved.
    quad(g, "a").visible = false;
    quad(g, "a").width = 0.4f;
    pass();
    EXPECT_TRUE(calls.empty());
    // Its object no longer publishes it.
    EXPECT_FALSE(g->findOutlet("a", p, s));
    EXPECT_TRUE(g->findOutlet("zero", p, s));
    quad(g, "a").width = 0.2f;
    quad(g, "a").visible = true;
    // Back at the width it had, the solved rectangle equals the stored one.
    pass();
    EXPECT_TRUE(calls.empty());
    quad(g, "a").width = 0.3f;
    pass();
    // Width 0.3 with aspect 1 gives a 0.3 square at the top-left corner.
    EXPECT_EQ(calls, (std::vector<std::string>{"a 0.000 0.000 0.300 0.300"}));
}

TEST_F(LayoutManagerTest, ViewportChangeTakesEffectInTheNextPass) {
    add("<QuadGraphics name='g'><Quad name='top' halign='Left' valign='Top' width='0.2' aspect='1'/>"
        "<Quad name='foot' halign='Left' valign='Bottom' width='0.2' aspect='1'/></QuadGraphics>");
    LayoutManager* m = manager("g");
    std::vector<std::string> calls;
    RefPtr<Token> t1 = m->addLayoutCallback("top", [&](Vec2f p, Vec2f s) { calls.push_back("top " + rectText(p, s)); });
    RefPtr<Token> t2 =
        m->addLayoutCallback("foot", [&](Vec2f p, Vec2f s) { calls.push_back("foot " + rectText(p, s)); });
    pass();
    // foot sits at the bottom: 0.75 - 0.2 = 0.55.
    EXPECT_EQ(calls, (std::vector<std::string>{"top 0.000 0.000 0.200 0.200", "foot 0.000 0.550 0.200 0.200"}));
    calls.clear();
    info.setScreen(400, 400, 1.0f);
    m->resizeCallback(info);
    // resizeCallback only takes in the new viewport; solving and callbacks wait for the next pass.
    EXPECT_TRUE(calls.empty());
    pass();
    // The screen is now 1.0 unit tall, so foot moves to 1.0 - 0.2 = 0.8; top keeps its rectangle
    // and is not called.
    EXPECT_EQ(calls, (std::vector<std::string>{"foot 0.000 0.800 0.200 0.200"}));
}

TEST_F(LayoutManagerTest, CallbackRegistrationOrderAndRelease) {
    add("<QuadGraphics name='g'><Quad name='a' halign='Left' valign='Top' width='0.2' aspect='1'/></QuadGraphics>");
    LayoutManager* m = manager("g");
    std::string calls;
    LayoutManager::LayoutCallback first = [&](Vec2f, Vec2f) { calls += "1"; };
    RefPtr<Token> t1 = m->addLayoutCallback("a", first);
    RefPtr<Token> t2 = m->addLayoutCallback("a", [&](Vec2f, Vec2f) { calls += "2"; });
    pass();
    // Callbacks on one quad run in the order they were registered.
    EXPECT_EQ(calls, "12");
    t1.reset();
    // Registering the same function again after its release appends it at the end, so this pass
    // gives "2" then "1".
    RefPtr<Token> t3 = m->addLayoutCallback("a", first);
    quad(objects[0].get(), "a").width = 0.3f;
    pass();
    EXPECT_EQ(calls, "1221");
    // A callback that releases another's registration: the released one is
    // not called.
    t2.reset();
    RefPtr<Token> t4 = m->addLayoutCallback("a", [&](Vec2f, Vec2f) {
        calls += "4";
        t3.reset();
    });
    RefPtr<Token> t5 = m->addLayoutCallback("a", [&](Vec2f, Vec2f) { calls += "5"; });
    quad(objects[0].get(), "a").width = 0.4f;
    calls.clear();
    pass();
    // t3 ("1") comes before t4 in the list, so it runs first, and t4 then releases it; t5 still
    // runs.
    EXPECT_EQ(calls, "145");
    // After the pass the list holds only the registrations still held, t4 and t5.
    EXPECT_EQ(m->layoutCallbacks.get("a").size(), 2u);
}

TEST_F(LayoutManagerTest, TokenReleasedAfterTheManagerIsGoneDoesNothing) {
    add("<QuadGraphics name='g'><Quad name='a'/></QuadGraphics>");
    LayoutManager* m = manager("g");
    RefPtr<Token> t = m->addLayoutCallback("a", [](Vec2f, Vec2f) {});
    // The manager is destroyed while the token is still held; releasing the token afterwards must
    // leave the gone manager untouched.
    managers.clear();
    t.reset();
}

// A manager made where a gone one lay (storage the test keeps, so that a
// plain build sees it): a token of the gone manager that still reached its
// address would reach this one and add its quad's list to it.
TEST_F(LayoutManagerTest, TokenOfAGoneManagerDoesNotReachOneMadeInItsPlace) {
    // The storage is kept by the test, so the second manager is built at exactly the address of
    // the first.
    alignas(LayoutManager) unsigned char storage[sizeof(LayoutManager)];
    LayoutManager* gone = new (storage) LayoutManager();
    RefPtr<Token> t = gone->addLayoutCallback("a", [](Vec2f, Vec2f) {});
    gone->~LayoutManager();
    LayoutManager* next = new (storage) LayoutManager();
    RefPtr<Token> kept = next->addLayoutCallback("b", [](Vec2f, Vec2f) {});
    t.reset();
    // The gone manager's token put no "a" list into the new manager, and the new manager's own "b"
    // list keeps its one entry.
    EXPECT_FALSE(next->layoutCallbacks.contains("a"));
    EXPECT_EQ(next->layoutCallbacks.get("b").size(), 1u);
    kept.reset();
    next->~LayoutManager();
}

TEST_F(LayoutManagerTest, CompletionFunctionsRunOnceAfterTheNextPass) {
    add("<QuadGraphics name='g'><Quad name='a'/></QuadGraphics>");
    LayoutManager* m = manager("g");
    std::string calls;
    m->buildLayout([&] { calls += "1"; });
    m->buildLayout([&] { calls += "2"; });
    // An empty completion is accepted and only asks for the rebuild.
    m->buildLayout(LayoutManager::Completion());
    pass(1);
    // Passes 1 and 2 run no completions; only pass 0 does, and each completion runs once.
    pass(2);
    EXPECT_EQ(calls, "");
    pass();
    EXPECT_EQ(calls, "12");
    pass();
    EXPECT_EQ(calls, "12");
    // Queued while the queue runs: waits for the next pass.
    m->buildLayout([&] {
        calls += "3";
        m->buildLayout([&] { calls += "4"; });
    });
    pass();
    EXPECT_EQ(calls, "123");
    pass();
    EXPECT_EQ(calls, "1234");
    pass();
    EXPECT_EQ(calls, "1234");
}

TEST_F(LayoutManagerTest, EmptyTargetsStillRunCompletions) {
    LayoutManager* m = manager("");
    int calls = 0;
    m->buildLayout([&] { ++calls; });
    pass();
    // An empty targets string gives no targets, yet the completion still runs after the pass.
    EXPECT_TRUE(m->layoutTargets.empty());
    EXPECT_EQ(calls, 1);
}

TEST_F(LayoutManagerTest, RebuildDuringThePassAppliesFromTheNextPass) {
    QuadGraphics* g =
        add("<QuadGraphics name='g'><Quad name='a' halign='Left' valign='Top' width='0.2' aspect='1'/>"
            "<Quad name='b' halign='RightOf:a' valign='Top' width='0.1' aspect='1'/></QuadGraphics>");
    LayoutManager* m = manager("g");
    std::vector<std::string> calls;
    // b is held here so that the quad removed inside the callback stays alive until the callback
    // resets it.
    RefPtr<Quad> b = g->quads[1];
    bool once = true;
    RefPtr<Token> ta = m->addLayoutCallback("a", [&](Vec2f, Vec2f) {
        calls.push_back("a");
        if (!once) return;
        once = false;
        // Drops b and rebuilds in the middle of the pass.
        g->removeQuad(b);
        b.reset();
        m->buildLayout([&] { calls.push_back("rebuilt"); });
    });
    RefPtr<Token> tb = m->addLayoutCallback("b", [&](Vec2f p, Vec2f s) { calls.push_back("b " + rectText(p, s)); });
    pass();
    // The pass went on with the order it started with.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b 0.200 0.000 0.100 0.100"}));
    EXPECT_EQ(order(m), (std::vector<std::string>{"a", "b"}));
    pass();
    // In the second pass a's rectangle is unchanged, so it is not called; the rebuild's completion
    // runs, and the order now holds only a.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b 0.200 0.000 0.100 0.100", "rebuilt"}));
    EXPECT_EQ(order(m), (std::vector<std::string>{"a"}));
}

TEST_F(LayoutManagerTest, RemovedQuadIsStillPlacedUntilTheRebuild) {
    QuadGraphics* g =
        add("<QuadGraphics name='g'><Quad name='a' halign='Left' valign='Bottom' width='0.2'"
            " aspect='1'/></QuadGraphics>");
    LayoutManager* m = manager("g");
    std::vector<std::string> calls;
    RefPtr<Token> t = m->addLayoutCallback("a", [&](Vec2f p, Vec2f s) { calls.push_back(rectText(p, s)); });
    pass();
    // The manager still holds the removed quad and places it again: y goes from 0.55 to 0.8 when
    // the screen becomes 1.0 unit tall.
    g->removeQuad(g->quads[0]);
    info.setScreen(400, 400, 1.0f);
    pass();
    EXPECT_EQ(calls, (std::vector<std::string>{"0.000 0.550 0.200 0.200", "0.000 0.800 0.200 0.200"}));
    // buildLayout redoes the order at once, since only its completion waits for a pass; g has no
    // quads left, so no target remains.
    m->buildLayout(LayoutManager::Completion());
    EXPECT_TRUE(m->layoutTargets.empty());
}

TEST_F(LayoutManagerTest, ScaleOfTheScreenRecordFromTheOwner) {
    QuadGraphics* g =
        add("<QuadGraphics name='g' globalScale='2'><Quad name='a' halign='Left' valign='Top'"
            " width='0.1' aspect='1' offsetIsInPixels='true' offsetX='10'/></QuadGraphics>");
    manager("g");
    // The screen's scale changes after the manager was built, and the pass still applies it.
    info.setScreen(400, 300, 1.5f);
    pass();
    // 10 points at scale 2 x 1.5 are 30 pixels of 400.
    const Rect& r = quad(g, "a").layoutResult.rect;
    EXPECT_NEAR(r.position.x, 0.075f, 1e-6f);
}

TEST_F(LayoutManagerTest, NaNRectangleCallsEveryFrame) {
    QuadGraphics* g =
        add("<QuadGraphics name='g'><Quad name='a' halign='Left' valign='Top' width='0.2'"
            " aspect='1'/></QuadGraphics>");
    LayoutManager* m = manager("g");
    int calls = 0;
    RefPtr<Token> t = m->addLayoutCallback("a", [&](Vec2f, Vec2f) { ++calls; });
    // NaN compares unequal even to itself, so the solved rectangle never matches the stored one
    // and the callback runs on every pass.
    quad(g, "a").offset.x = std::numeric_limits<float>::quiet_NaN();
    pass();
    pass();
    pass();
    EXPECT_EQ(calls, 3);
}

// The iteration order of a name table holding names, after taking out
// the names placed before.
std::vector<std::string> tableOrder(const std::vector<std::string>& names, const std::vector<std::string>& taken) {
    // The expected tail is built from the same kind of name table, so the test does not depend on
    // particular hash values.
    HashMap<String, int> table;
    for (const std::string& n : names) table.set(String(n.c_str()), 0);
    for (const std::string& n : taken) table.erase(String(n.c_str()));
    std::vector<std::string> out;
    for (auto& e : table) out.push_back(e.key.c_str());
    return out;
}

class LayoutOrder : public LayoutWorld {};

TEST_F(LayoutOrder, DependencyOrderAndItsLogLines) {
    const struct {
        const char* name;
        std::vector<std::string> documents;
        const char* targets;
        // Placed first, in this order; then every other collected name in
        // the name table's order (reported as circular when circular).
        std::vector<std::string> placedFirst;
        bool circular;
        std::vector<std::string> logBefore;
        std::vector<std::string> logAfter;
    } cases[] = {
        {"independent quads",
         {"<QuadGraphics name='g'><Quad name='a'/><Quad name='b'/><Quad name='c'/></QuadGraphics>"},
         "g",
         {},
         false,
         {},
         {}},
        {"references through valign and halign",
         {"<QuadGraphics name='g'><Quad name='A' valign='Below:B' halign='RightOf:C'/><Quad name='B'/>"
          "<Quad name='C'/></QuadGraphics>"},
         "g",
         {"B", "C", "A"},
         false,
         {},
         {}},
        {"clippedBy is a reference",
         {"<QuadGraphics name='g'><Quad name='A' clippedBy='B'/><Quad name='B'/></QuadGraphics>"},
         "g",
         {"B", "A"},
         false,
         {},
         {}},
        {"chain",
         {"<QuadGraphics name='g'><Quad name='A' valign='Below:B'/><Quad name='B' halign='LeftOf:C'/>"
          "<Quad name='C'/></QuadGraphics>"},
         "g",
         {"C", "B", "A"},
         false,
         {},
         {}},
        {"chain across targets",
         {"<QuadGraphics name='g1'><Quad name='A' valign='Below:B'/></QuadGraphics>",
          "<QuadGraphics name='g2'><Quad name='B' valign='Match:C'/><Quad name='C'/></QuadGraphics>"},
         "g1,g2",
         {"C", "B", "A"},
         false,
         {},
         {}},
        {"self reference",
         {"<QuadGraphics name='g'><Quad name='a' valign='Below:a'/><Quad name='b'/></QuadGraphics>"},
         "g",
         {"b"},
         true,
         {},
         {}},
        {"cycle with an outside referrer",
         {"<QuadGraphics name='g'><Quad name='A' valign='Below:B'/><Quad name='B' valign='Below:A'/>"
          "<Quad name='D' valign='Below:A'/></QuadGraphics>"},
         "g",
         {"D"},
         true,
         {},
         {}},
        {"cycle without outside referrers that refers to a missing name",
         {"<QuadGraphics name='g'><Quad name='A' halign='RightOf:X' valign='Below:B'/><Quad name='B' valign='Below:A'/>"
          "</QuadGraphics>"},
         "g",
         {},
         true,
         {},
         {}},
        {"missing name",
         {"<QuadGraphics name='g'><Quad name='A' valign='Below:X'/></QuadGraphics>"},
         "g",
         {"A"},
         false,
         {"LayoutManager[lm]: cannot find \"X\""},
         {}},
        {"duplicate reference",
         {"<QuadGraphics name='g'><Quad name='A' valign='Below:B' halign='RightOf:B'/><Quad name='B'/></QuadGraphics>"},
         "g",
         {"B", "A"},
         false,
         {},
         {}},
        {"collision in one target",
         {"<QuadGraphics name='g'><Quad name='N'/><Quad name='N'/></QuadGraphics>"},
         "g",
         {"N"},
         false,
         {"LayoutManager: Name collision! \"N\""},
         {"LayoutManager: inconsistency detected! [layoutTargets 1] [targets 2]"}},
        {"collision across targets",
         {"<QuadGraphics name='g1'><Quad name='N'/></QuadGraphics>",
          "<QuadGraphics name='g2'><Quad name='N'/><Quad name='M' valign='Below:N'/></QuadGraphics>"},
         "g1,g2",
         {"N", "M"},
         false,
         {"LayoutManager: Name collision! \"N\""},
         {"LayoutManager: inconsistency detected! [layoutTargets 2] [targets 3]"}},
        {"empty targets", {"<QuadGraphics name='g'><Quad name='a'/></QuadGraphics>"}, "", {}, false, {}, {}},
        {"two commas in a row and a blank",
         {"<QuadGraphics name='g1'><Quad name='a' valign='Below:b'/></QuadGraphics>",
          "<QuadGraphics name='g2'><Quad name='b'/></QuadGraphics>"},
         "g1,,g2, g2",
         {"b", "a"},
         false,
         {"LayoutManager[lm]: Cannot find quadgraphics \"\"", "LayoutManager[lm]: Cannot find quadgraphics \" g2\""},
         {}},
        {"a graphics object that is not a QuadGraphics",
         {"<QuadGraphics name='g'><Quad name='a'/></QuadGraphics>"},
         "cam,g",
         {"a"},
         false,
         {"LayoutManager[lm]: Cannot find quadgraphics \"cam\""},
         {}},
        {"trailing comma",
         {"<QuadGraphics name='g'><Quad name='a'/></QuadGraphics>"},
         "g,",
         {"a"},
         false,
         {"LayoutManager[lm]: Cannot find quadgraphics \"\""},
         {}},
    };
    // A camera registered as "cam" is a graphics object that is not a QuadGraphics.
    Camera camera;
    camera.name = "cam";
    engine.addGraphics(&camera);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> collectedNames;
        for (const std::string& d : c.documents) {
            QuadGraphics* g = add(d);
            // Names are collected in document order across all the case's documents, duplicates
            // included.
            for (RefPtr<Quad>& q : g->quads) collectedNames.push_back(q->name.c_str());
        }
        // The log is captured around the manager's construction, because deSerialize builds the
        // order and writes its lines then.
        kvtest::StderrCapture log;
        LayoutManager* m = manager(c.targets);
        std::vector<std::string> lines = messages(log.text());

        std::vector<std::string> expected = c.placedFirst;
        std::vector<std::string> expectedLog = c.logBefore;
        // The table-ordered tail is added only when targets is non-empty, some collected names are
        // still unplaced, and no inconsistency line is expected; those cases list every placed
        // name in placedFirst. Example: in "self reference" a and b are collected and b is placed
        // first, so a follows with a warning.
        if (*c.targets && c.placedFirst.size() < collectedNames.size() && c.logAfter.empty()) {
            for (const std::string& n : tableOrder(collectedNames, c.placedFirst)) {
                expected.push_back(n);
                if (c.circular) expectedLog.push_back("WARNING: circual dependency detected for \"" + n + "\"");
            }
        }
        expectedLog.insert(expectedLog.end(), c.logAfter.begin(), c.logAfter.end());
        EXPECT_EQ(order(m), expected);
        // Lines are compared whole and in order, so any unexpected log line fails the case.
        EXPECT_EQ(lines, expectedLog);
        // Each case starts from a world with no managers or quad objects; the camera stays
        // registered for all of them.
        reset();
    }
    engine.removeGraphics(&camera);
}

TEST_F(LayoutOrder, LastCollectedQuadOfANameIsPlaced) {
    QuadGraphics* g = add("<QuadGraphics name='g'><Quad name='N'/><Quad name='N'/></QuadGraphics>");
    kvtest::StderrCapture log;
    LayoutManager* m = manager("g");
    ASSERT_EQ(m->layoutTargets.size(), 1u);
    // Of the two quads named N, only the second, the last one collected, is placed, which is also
    // the one the object's own name table keeps.
    EXPECT_EQ(m->layoutTargets[0].quad.get(), g->quads[1].get());
    EXPECT_EQ(g->quadsByName.get("N"), g->quads[1].get());
}

TEST_F(LayoutOrder, RebuildPlacesAnAppendedQuadAndKeepsStoredRectangles) {
    QuadGraphics* g =
        add("<QuadGraphics name='g'><Quad name='a' halign='Left' valign='Top' width='0.2'"
            " aspect='1'/></QuadGraphics>");
    LayoutManager* m = manager("g");
    std::vector<std::string> calls;
    RefPtr<Token> ta = m->addLayoutCallback("a", [&](Vec2f, Vec2f) { calls.push_back("a"); });
    RefPtr<Token> tb = m->addLayoutCallback("b", [&](Vec2f p, Vec2f s) { calls.push_back("b " + rectText(p, s)); });
    pass();
    std::string xml = "<Quad name=\"b\" halign=\"RightOf:a\" valign=\"Top\" width=\"0.1\" aspect=\"1\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    ASSERT_TRUE(v.enter("Quad"));
    g->appendQuad(v);
    // appendQuad adds b to g, and the rebuild places it after a, because b refers to a.
    m->buildLayout(LayoutManager::Completion());
    EXPECT_EQ(order(m), (std::vector<std::string>{"a", "b"}));
    pass();
    // a's stored rectangle survived the rebuild, so the second pass calls only b, placed at x =
    // 0.2, right of a's 0.2 width.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b 0.200 0.000 0.100 0.100"}));
}

}  // namespace
