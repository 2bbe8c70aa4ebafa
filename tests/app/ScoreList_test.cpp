// ScoreList against a recording HTTP client on a real logic engine and a
// QuadGraphics page without GL: ranking with ties, row properties and
// colours, failing and invalid replies, fetches that replace each other,
// destruction with a request in flight, row touches and the device id.
#include "ScoreList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GLTestSystem.h"
#include "Logic/LogicEngine.h"
#include "TestHttpClient.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "system/SystemSettings.h"

namespace {

typedef std::vector<std::string> Lines;

// In-memory settings store: get returns an empty String for any key never set, and tests seed
// "dev_id" straight into values before a load.
class MemorySettings : public SystemSettings {
public:
    void set(const String& key, const String& value) override { values[key.c_str()] = value.c_str(); }
    String get(const String& key) override {
        auto it = values.find(key.c_str());
        return it == values.end() ? String() : String(it->second.c_str());
    }
    std::map<std::string, std::string> values;
};

// Test system that hands the list a recording HTTP client and the in-memory settings, and resolves
// the key "url_scores" to a fixed address; every other key falls through to System::getString.
class ScoreSystem : public kvtest::GLTestSystem {
public:
    RefPtr<SystemHttpClient> getHttpClient() override { return client; }
    RefPtr<SystemSettings> getSettings() override { return settings; }
    String getString(const String& key) override {
        if (key == "url_scores") return String("http://scores.test/scores");
        return System::getString(key);
    }
    // Held as members so the test and the loaded list reach the same client and settings; TearDown
    // and SetUp leave them alone, so stored values outlive a manual reset unless cleared.
    RefPtr<kvtest::TestHttpClient> client{new kvtest::TestHttpClient()};
    RefPtr<MemorySettings> settings{new MemorySettings()};
};

// Row template: each @{...} is filled per row, the box hangs below the previous row's box, and the
// score quad joins four properties so one text shows them all, e.g. "50-0 5000 0 list-item-0".
const char kItem[] =
    "<ScoreItem><Quad name=\"@{item-box}\" interactive=\"1\" valign=\"Below:@{prev-item-box}\" height=\"0.1\"/>"
    "<Quad name=\"@{item-model}\" text=\"@{model}\" font=\"@{font}\" color=\"@{color}\"/>"
    "<Quad name=\"@{item-base}-icon\" text=\"@{icon}\"/>"
    "<Quad name=\"@{item-score}\" text=\"@{score} @{scoreval} @{item-id} @{item-base}\"/>"
    "<Quad name=\"@{item-glinfo}\" text=\"@{glinfo}\"/></ScoreItem>";

// Builds one JSON result; extra is pasted just before the closing brace. For example, result("A",
// 5000, 1) gives model "A", category "desktop", dev_id 1 and median_score 5000.
std::string result(const char* model, int median, int devId, const char* category = "desktop", const char* extra = "") {
    std::ostringstream o;
    o << "{\"model\": \"" << model << "\", \"public_name\": \"\", \"category\": \"" << category
      << "\", \"dev_id\": " << devId << ", \"gl_vendor\": \"V\", \"gl_renderer\": \"R\", \"median_score\": " << median
      << extra << "}";
    return o.str();
}

// Wraps the results as {"results": [...]}, separated by ", "; an empty vector yields {"results":
// []}.
std::string reply(const std::vector<std::string>& results) {
    std::string s = "{\"results\": [";
    for (size_t i = 0; i < results.size(); ++i) s += (i ? ", " : "") + results[i];
    return s + "]}";
}

class ScoreListTest : public ::testing::Test {
protected:
    // The template must be in place before any load. The device variables give the local row its
    // "Test Box" name, and "font" fills @{font}.
    void SetUp() override {
        system.add("scenes/score_item.xml", kItem);
        system.pushPackage(String("ui"));
        system.variables.get(String("device.pretty_model"))->set(String("Test Box"));
        system.variables.get(String("device.category"))->set(String("desktop"));
        system.variables.get(String("font"))->set(String("Sans"));
        logic.reset(new LogicEngine(nullptr, "ui"));
        // Journals every message as "name", "name:text" or "name:w0,w1,..." for integer words. For
        // example, postInt("scores:refresh", 0) is recorded as "scores:refresh:0", and a post with
        // no value as just its name.
        journal = logic->getMessageBoard()->observe("*", makeMessageFnCallback([this](const Message* m) {
                                                        std::string line = m->name.c_str();
                                                        if (m->value.type == MessageValue::Text)
                                                            line += ":" + std::string(m->value.toString(0).c_str());
                                                        else
                                                            for (size_t i = 0; i < m->value.size(); ++i)
                                                                line +=
                                                                    (i ? "," : ":") + std::to_string(m->value.words[i]);
                                                        posted.push_back(line);
                                                    }));
        // A page named "scores" with a single anchor quad, registered with the engine under the
        // name that the list's quadGraphics attribute gives; rows are added below the anchor.
        std::string xml = "<QuadGraphics name=\"scores\"><Quad name=\"score-anchor\"/></QuadGraphics>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        EXPECT_TRUE(v.enter("QuadGraphics"));
        EXPECT_EQ(page.deSerialize(v, false), 0);
        engine.addGraphics(&page);
    }
    // The list goes first, so it is destroyed while the board, engine and page it was loaded
    // against still exist. The loops below also call this by hand, with SetUp, to start each case
    // afresh.
    void TearDown() override {
        list.reset();
        journal.reset();
        logic.reset();
        engine.removeGraphics(&page);
    }
    // Each call replaces any earlier list. The default scoreUrl resolves through
    // ScoreSystem::getString; passing "" leaves out the address. Returns deSerialize's result: 0
    // on success, -1 when the template is missing.
    int load(const std::string& attributes = "scoreUrl=\"res://url_scores\"") {
        std::string xml =
            "<ScoreList objectName=\"list\" quadGraphics=\"scores\" itemFile=\"score_item.xml\" "
            "rxrefresh=\"scores:refresh\" txloaded=\"scores:loaded\" txloadfailed=\"scores:failed\" " +
            attributes + "/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        EXPECT_TRUE(v.enter("ScoreList"));
        list.reset(new ScoreList());
        // The cast selects the LogicBase overload that takes the system, the graphics engine and
        // the logic engine.
        return static_cast<LogicBase*>(list.get())
            ->deSerialize(&system, nullptr, &engine, nullptr, logic.get(), v, false);
    }
    // A null text posts the message with no value; the journal then records the bare name.
    void post(const char* name, const char* text) {
        MessageValue& v = logic->getMessageBoard()->post(String(name));
        if (text) v.setString(String(text));
        dispatch();
    }
    void postInt(const char* name, int n) {
        logic->getMessageBoard()->post(String(name)).appendInt(n);
        dispatch();
    }
    // Four rounds, so that messages which handlers post while a round is delivered also arrive
    // before the test looks.
    void dispatch() {
        for (int i = 0; i < 4; ++i) logic->getMessageBoard()->dispatch();
    }
    // Returns the client's verdict, which is false for a request that a later fetch replaced or
    // whose list is gone. It then dispatches whatever the reply posted.
    bool answer(size_t i, int status, const std::string& body) {
        bool r = system.client->answer(i, status, body);
        dispatch();
        return r;
    }
    // Hands over and clears the journal, dropping every "setting:" message (8 characters are
    // compared), since the test posts those itself.
    std::vector<std::string> take() {
        std::vector<std::string> out = posted;
        posted.clear();
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [](const std::string& s) { return s.compare(0, 8, "setting:") == 0; }),
                  out.end());
        return out;
    }
    // Entry names in display order, the local row included.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ScoreEntry& e : list->entries) out.push_back(e.name.c_str());
        return out;
    }
    std::string quadText(const std::string& name) {
        for (RefPtr<QuadGraphics::Quad>& q : page.quads)
            if (q->name == name.c_str()) return q->text.c_str();
        return "<none>";
    }
    // Prints only the colour's y, z and w components with three decimals, so rows can be compared
    // without exact float matches.
    std::string quadColor(const std::string& name) {
        for (RefPtr<QuadGraphics::Quad>& q : page.quads)
            if (q->name == name.c_str()) {
                char text[40];
                std::snprintf(text, sizeof text, "%.3f %.3f %.3f", q->color.y, q->color.z, q->color.w);
                return text;
            }
        return "<none>";
    }

    ScoreSystem system;
    // No system, no context and an empty name: the page is laid out without GL.
    GraphicsEngine engine{nullptr, nullptr, ""};
    std::unique_ptr<LogicEngine> logic;
    QuadGraphics page;
    std::unique_ptr<ScoreList> list;
    std::vector<std::string> posted;
    RefPtr<Token> journal;
};

// The expected orders fit "40-00" ranking as 4000 against the medians. Here it ties with B's 4000
// and is placed after it, because on a tie the local row goes after the whole run of equal scores.
TEST_F(ScoreListTest, RanksTheDeviceAmongTheResults) {
    const struct {
        const char* local;
        Lines order;
    } cases[] = {
        {"40-00", {"A", "B", "<b>Test Box (local)</b>", "C"}},
        {"55-00", {"<b>Test Box (local)</b>", "A", "B", "C"}},
        {"10-00", {"A", "B", "C", "<b>Test Box (local)</b>"}},
        // Ties: after the run of equal scores.
        {"50-00", {"A", "<b>Test Box (local)</b>", "B", "C"}},
        {"30-00", {"A", "B", "C", "<b>Test Box (local)</b>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        ASSERT_EQ(load(), 0);
        post("setting:score_last", c.local);
        size_t n = system.client->requests.size();
        // The last request is the latest fetch, the only one whose answer counts.
        ASSERT_TRUE(answer(n - 1, 200, reply({result("A", 5000, 1), result("B", 4000, 2), result("C", 3000, 3)})));
        EXPECT_EQ(names(), c.order);
        // Resets the fixture by hand between cases; gtest still runs TearDown once more at the
        // end.
        TearDown();
        SetUp();
    }
    // A run of two equal scores: the local 3000 goes after both B and C, ahead of D.
    ASSERT_EQ(load(), 0);
    post("setting:score_last", "30-00");
    answer(system.client->requests.size() - 1, 200,
           reply({result("A", 5000, 1), result("B", 3000, 2), result("C", 3000, 3), result("D", 1000, 4)}));
    EXPECT_EQ(names(), (Lines{"A", "B", "C", "<b>Test Box (local)</b>", "D"}));
}

// The second result has no model and no dev_id, so it is named by its category and gets device id
// -1. The third has an unknown category and is expected to show the question-mark icon.
TEST_F(ScoreListTest, RowsCarryTheirPropertiesAndColours) {
    ASSERT_EQ(load(), 0);
    ASSERT_EQ(system.client->requests.size(), 1u);
    EXPECT_EQ(system.client->requests[0].url, "http://scores.test/scores");
    take();
    answer(0, 200,
           reply({result("A", 5000, 1, "phone"), "{\"model\": \"\", \"public_name\": \"\", \"category\": \"tablet\"}",
                  result("<b>x</b>", -5, 3, "toaster")}));
    EXPECT_EQ(take(), Lines{"scores:loaded"});
    EXPECT_EQ(names(), (Lines{"A", "Unknown tablet", " <b>x</b>"}));
    EXPECT_EQ(quadText("list-item-0-model"), "A");
    EXPECT_EQ(quadText("list-item-0-icon"), "fa-mobile-phone.png");
    EXPECT_EQ(quadText("list-item-1-icon"), "fa-tablet.png");
    EXPECT_EQ(quadText("list-item-2-icon"), "fa-question-circle.png");
    // Row names come from objectName "list" plus the row index; 5000 is expected as "50-0", and -5
    // is expected to show as "-1--1 -101".
    EXPECT_EQ(quadText("list-item-0-score"), "50-0 5000 0 list-item-0");
    EXPECT_EQ(quadText("list-item-2-score"), "-1--1 -101 2 list-item-2");
    EXPECT_EQ(quadText("list-item-0-glinfo"), "V R");
    EXPECT_EQ(quadText("list-item-1-glinfo"), " ");
    EXPECT_EQ(list->entries[1].deviceId, -1);
    EXPECT_EQ(quadColor("list-item-0-model"), "0.251 0.251 0.251");
    EXPECT_EQ(quadColor("list-item-1-model"), "0.188 0.188 0.188");
    // Each row hangs below the one before; the first below the anchor.
    ASSERT_EQ(list->rowQuads.size(), 15u);
    EXPECT_EQ(list->rowQuads[0]->vertical[0].reference, "score-anchor");
    EXPECT_EQ(list->rowQuads[5]->vertical[0].reference, "list-item-0-box");
}

// A 404 logs its status, leaves only the local row in its own colour, and posts the failure
// message.
TEST_F(ScoreListTest, FailuresShowTheLocalRowAlone) {
    ASSERT_EQ(load(), 0);
    post("setting:score_last", "12-34");
    take();
    kvtest::StderrCapture log;
    answer(system.client->requests.size() - 1, 404, "");
    EXPECT_NE(log.text().find("Failed to fetch score: 404"), std::string::npos);
    EXPECT_EQ(names(), Lines{"<b>Test Box (local)</b>"});
    EXPECT_EQ(quadColor("list-item-0-model"), "0.376 0.376 0.376");
    EXPECT_EQ(take(), Lines{"scores:failed"});
}

// The earlier list stays. The log gives the reply's length (41 characters) and its first 20
// characters.
TEST_F(ScoreListTest, InvalidJsonKeepsTheListButReportsTheFailure) {
    ASSERT_EQ(load(), 0);
    answer(0, 200, reply({result("A", 5000, 1)}));
    postInt("scores:refresh", 1);
    take();
    kvtest::StderrCapture log;
    answer(1, 200, "<html>not json at all, a long page</html>");
    EXPECT_NE(log.text().find("Failed to parse response [size 41] [prefix <html>not json at al]"), std::string::npos)
        << log.text();
    EXPECT_EQ(names(), Lines{"A"});
    EXPECT_EQ(take(), (Lines{"scores:failed"}));
}

// Refreshing with 1 sends a second request, and the first is no longer held. Its late answer
// returns false and leaves the list as it is.
TEST_F(ScoreListTest, OnlyTheLatestFetchCounts) {
    ASSERT_EQ(load(), 0);
    postInt("scores:refresh", 1);
    ASSERT_EQ(system.client->requests.size(), 2u);
    EXPECT_FALSE(system.client->isHeld(0));
    EXPECT_FALSE(answer(0, 200, reply({result("Old", 100, 1)})));
    EXPECT_TRUE(answer(1, 200, reply({result("New", 100, 1)})));
    EXPECT_FALSE(system.client->isHeld(1));
    EXPECT_EQ(names(), Lines{"New"});
}

// A new local score re-ranks the cached results with no fetch. A refresh with no value or with 0
// only reposts the loaded message, so the request count stays 1.
TEST_F(ScoreListTest, RefreshWithoutFetchAndLocalScoreChanges) {
    ASSERT_EQ(load(), 0);
    answer(0, 200, reply({result("A", 5000, 1), result("B", 3000, 2)}));
    take();
    post("setting:score_last", "40-00");
    EXPECT_EQ(names(), (Lines{"A", "<b>Test Box (local)</b>", "B"}));
    post("setting:score_last", "20-00");
    EXPECT_EQ(names(), (Lines{"A", "B", "<b>Test Box (local)</b>"}));
    // An empty score leaves the row where it is.
    post("setting:score_last", "");
    EXPECT_EQ(names(), (Lines{"A", "B", "<b>Test Box (local)</b>"}));
    take();
    post("scores:refresh", nullptr);
    postInt("scores:refresh", 0);
    EXPECT_EQ(system.client->requests.size(), 1u);
    EXPECT_EQ(take(), (Lines{"scores:refresh", "scores:loaded", "scores:refresh:0", "scores:loaded"}));
}

// With no address nothing is ever requested, yet the local row still shows once a score is set.
TEST_F(ScoreListTest, AnEmptyAddressSendsNothing) {
    ASSERT_EQ(load(""), 0);
    post("setting:score_last", "1-00");
    postInt("scores:refresh", 1);
    EXPECT_TRUE(system.client->requests.empty());
    EXPECT_EQ(names(), Lines{"<b>Test Box (local)</b>"});
}

// An unknown category is logged once, however many entries name it.
TEST_F(ScoreListTest, EachUnknownCategoryIsLoggedOnce) {
    ASSERT_EQ(load(), 0);
    std::vector<std::string> results;
    for (int i = 0; i < 120; ++i)
        results.push_back(result(("M" + std::to_string(i)).c_str(), 1000 - i, 10 + i, i % 3 ? "toaster" : "fridge"));
    kvtest::StderrCapture cap;
    answer(0, 200, reply(results));
    const std::string text = cap.text();
    EXPECT_GE(list->entries.size(), 120u);
    Lines logged;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("unknown category") != std::string::npos) logged.push_back(line.substr(line.find("] ") + 2));
    EXPECT_EQ(logged, (Lines{"unknown category \"fridge\"", "unknown category \"toaster\""})) << text;
}

// With the list gone, the answer is refused and the page keeps only its anchor quad, so the rows
// went with the list.
TEST_F(ScoreListTest, DestroyedWithARequestInFlight) {
    ASSERT_EQ(load(), 0);
    list.reset();
    EXPECT_FALSE(answer(0, 200, reply({result("A", 5000, 1)})));
    EXPECT_TRUE(page.quads.size() == 1u);
}

// A client that calls the reply after its token went (as canned answers
// are delivered) finds the list gone: nothing is posted, logged or drawn.
TEST_F(ScoreListTest, AReplyDeliveredAfterTheListIsGoneDoesNothing) {
    system.client->deliverAfterRelease = true;
    ASSERT_EQ(load(), 0);
    take();
    list.reset();
    kvtest::StderrCapture cap;
    EXPECT_TRUE(answer(0, 200, reply({result("A", 5000, 1)})));
    EXPECT_EQ(take(), Lines{});
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(page.quads.size(), 1u);
}

// Eight results and no local score make rows 0 to 7, and row N has dev_id 10+N. A box hit, even
// with a "panel:" prefix, posts the model and id. An index that is past the end, overflows or is
// negative, or a quad other than the box, returns 0 and posts nothing.
TEST_F(ScoreListTest, RowTouches) {
    ASSERT_EQ(load(), 0);
    std::vector<std::string> results;
    for (int i = 0; i < 8; ++i) results.push_back(result(("M" + std::to_string(i)).c_str(), 100 * (9 - i), 10 + i));
    answer(0, 200, reply(results));
    take();
    const struct {
        const char* hit;
        int result;
        Lines posted;
    } cases[] = {
        {"list-item-7-box", 1, {"ui:open-device-model:M7", "ui:open-device:17"}},
        {"panel:list-item-2-box", 1, {"ui:open-device-model:M2", "ui:open-device:12"}},
        {"list-item-8-box", 0, {}},
        {"list-item-99999999999999999999999-box", 0, {}},
        {"list-item--1-box", 0, {}},
        {"list-item-3-model", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hit);
        String hit(c.hit);
        EXPECT_EQ(list->handleTouch(1, 0, 1, nullptr, &hit, 0, 0, 1, 0), c.result);
        dispatch();
        EXPECT_EQ(take(), c.posted);
    }
    // Through the page: the list is a handler of its QuadGraphics, so the
    // row quad's name reaches it.
    ASSERT_EQ(list->rowQuads[0]->name, "list-item-0-box");
    // Places row 0's box at y 0.2 to 0.3, so a page touch at (0.5, 0.25) with an empty hit name
    // lands inside it and the page finds the quad itself.
    Rect& box = list->rowQuads[0]->layoutResult.rect;
    box.position = Vec2f(0.0f, 0.2f);
    box.size = Vec2f(1.0f, 0.1f);
    const String none;
    EXPECT_EQ(page.handleTouch(1, 0, 1, nullptr, &none, 0.5f, 0.25f, 1, 0), 1);
    dispatch();
    EXPECT_EQ(take(), (Lines{"ui:open-device-model:M0", "ui:open-device:10"}));
}

// Only a plain decimal that fits an int is taken from the store; empty, non-numeric, trailing
// garbage and "99999999999" (beyond int range) all give -1. A later "setting:dev_id" post updates
// it.
TEST_F(ScoreListTest, DeviceIdFromTheStoreAndFromSubmissions) {
    const struct {
        const char* stored;
        int id;
    } cases[] = {{"17", 17}, {"", -1}, {"abc", -1}, {"12x", -1}, {"99999999999", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        if (*c.stored) system.settings->values["dev_id"] = c.stored;
        ASSERT_EQ(load(), 0);
        EXPECT_EQ(list->localEntry.deviceId, c.id);
        TearDown();
        SetUp();
        // The settings object survives the manual reset, so it is cleared for the next case to
        // start from its own stored value.
        system.settings->values.clear();
    }
    ASSERT_EQ(load(), 0);
    post("setting:score_last", "40-00");
    post("setting:dev_id", "12");
    EXPECT_EQ(list->localEntry.deviceId, 12);
}

// Without the row template the load fails with -1 and names the missing file in the log.
TEST_F(ScoreListTest, MissingTemplateFailsTheLoad) {
    system.remove("scenes/score_item.xml");
    kvtest::StderrCapture log;
    EXPECT_EQ(load(), -1);
    EXPECT_NE(log.text().find("ScoreList[list] Failed to find \"score_item.xml\""), std::string::npos);
}

// 1005 copies of one result: parsing still succeeds but keeps only kMaxResults of them and logs
// the excess.
TEST_F(ScoreListTest, AtMostAThousandResults) {
    std::vector<std::string> results(1005, result("M", 100, 1));
    Vector<ScoreEntry, 10> out;
    kvtest::StderrCapture log;
    EXPECT_TRUE(ScoreList::parseResults(String(reply(results).c_str()), out));
    EXPECT_EQ(out.size(), ScoreList::kMaxResults);
    EXPECT_NE(log.text().find("more than 1000 results"), std::string::npos);
}

}  // namespace
