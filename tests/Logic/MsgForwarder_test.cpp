/*
 * Tests MsgForwarder, which listens for the names in rx and, when one arrives, posts each entry of
 * tx. A forwarder can filter by value, pass on the trigger's data, pick entries through a
 * selector, or hold them back by frames or time. Rig builds a forwarder from an attribute string
 * and posts messages through parseMessageSpec. Each frame is one engine update followed by render
 * passes 0, 1 and 2 on every callback registered with the graphics host. An observer on "*"
 * records each delivered message as name or name=toText, and take hands that journal over and
 * clears it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Logic/LogicEngine.h"
#include "Logic/MsgForwarder.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"

// The logic layer knows the graphics engine only by name and reaches its
// frames through RenderCallbackHost. This program links no graphics, so it
// defines the two names itself: an engine that is nothing but a list of
// render callbacks, and an empty frame description.
class RenderInfo {};

class GraphicsEngine : public RenderCallbackHost {
public:
    GraphicsEngine() : RenderCallbackHost(this) {}
    // Keeps callbacks in a plain list; the returned token carries a function that erases this
    // callback from the list again.
    RegTokenRet addRenderCallback(RenderCallback* callback) override {
        renderCallbacks.push_back(callback);
        return makeRegToken([this, callback]() {
            renderCallbacks.erase(std::find(renderCallbacks.begin(), renderCallbacks.end(), callback));
        });
    }
    std::vector<RenderCallback*> renderCallbacks;
};

namespace {

typedef std::vector<std::string> Lines;

// An engine, a graphics engine for the frame count and a journal of
// everything delivered.
class Rig {
public:
    Rig() : engine(nullptr, "fw") {
        // Subscribing to "*" makes the journal record the triggers themselves as well as
        // everything forwarders post, in delivery order.
        journal = engine.getMessageBoard()->observe("*", makeMessageFnCallback([this](const Message* m) {
                                                        std::string s = m->name.c_str();
                                                        String t = m->value.toText();
                                                        if (!t.isEmpty()) s += std::string("=") + t.c_str();
                                                        seen.push_back(s);
                                                    }));
    }
    // Releases the forwarders in the destructor body, before any member is destroyed, so the
    // engine and graphics host they registered with still exist while they go.
    ~Rig() { forwarders.clear(); }
    // Wraps the attributes in a self-closing MsgForwarder element and deserializes it against this
    // rig's graphics and engine. A missing element or a non-zero result fails the test, and the
    // rig keeps ownership in forwarders.
    MsgForwarder* load(const std::string& attrs) {
        std::string xml = "<MsgForwarder " + attrs + "/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        EXPECT_TRUE(v.enter("MsgForwarder"));
        forwarders.emplace_back(new MsgForwarder());
        LogicBase* base = forwarders.back().get();
        EXPECT_EQ(base->deSerialize(nullptr, nullptr, &graphics, nullptr, &engine, v, false), 0);
        return forwarders.back().get();
    }
    void post(const char* text) {
        String name;
        MessageValue value;
        parseMessageSpec(text, name, value);
        // Writes the parsed value into the board slot that post(name) returns; listeners see it in
        // the next engine update.
        engine.getMessageBoard()->post(name) = value;
    }
    // One frame: logic update, then the pre-render pass.
    void frame(float dt = 0.016f) {
        engine.update(true, dt);
        // Indexing and rereading size on each step keeps the loop valid if a callback adds another
        // to the vector during a pass.
        for (size_t i = 0; i < graphics.renderCallbacks.size(); ++i) {
            graphics.renderCallbacks[i]->renderCallback(0, info);
            graphics.renderCallbacks[i]->renderCallback(1, info);
            graphics.renderCallbacks[i]->renderCallback(2, info);
        }
    }
    // Swapping returns everything recorded since the last call and leaves the journal empty.
    Lines take() {
        Lines out;
        out.swap(seen);
        return out;
    }

    LogicEngine engine;
    GraphicsEngine graphics;
    RenderInfo info;
    Lines seen;
    RefPtr<Token> journal;
    std::vector<std::unique_ptr<MsgForwarder>> forwarders;
};

TEST(MsgForwarder, ForwardsToEveryTarget) {
    Rig rig;
    // rx lists two names and tx four entries. One delivery of "a" yields the trigger and then
    // every tx entry in order, with "say" carrying text and "n" the integer 3.
    MsgForwarder* f = rig.load(R"(rx="a b" tx="x y say,'hello world' n,3")");
    EXPECT_EQ(f->getTx().size(), 4u);
    rig.post("a");
    rig.frame();
    EXPECT_EQ(rig.take(), (Lines{"a", "x", "y", "say=1: hello world", "n=2: 0003"}));
}

TEST(MsgForwarder, TxSplitting) {
    Rig rig;
    // tx splits at each space outside quotes. The leading space yields an empty first entry and
    // the double space another one, the trailing space adds none, and the quoted space stays
    // inside 'c d'.
    MsgForwarder* f = rig.load(R"(tx=" a  b 'c d' ")");
    std::vector<std::string> tx;
    for (const String& s : f->getTx()) tx.push_back(s.c_str());
    EXPECT_EQ(tx, (std::vector<std::string>{"", "a", "", "b", "'c d'"}));
}

// rx "a,2" fires only for the integer 2, so three posts of a yield one "hit". passOnData copies
// the trigger value 4.5 onto "copy", but not when select="random" is set. All six posts land in
// the first frame, so the z forwarder later reads ui:zoom as 7 and who as bob, while an unknown
// reference stays as written.
TEST(MsgForwarder, ValueFilterPassOnDataAndReferences) {
    Rig rig;
    rig.load(R"(rx="a,2" tx="hit")");
    rig.load(R"(rx="p" tx="copy" passOnData="1")");
    rig.load(R"(rx="p" tx="nocopy" passOnData="1" select="random")");
    rig.load(R"(rx="z" tx="zoom,${ui:zoom} name${who} keep${never}")");
    rig.post("a");
    rig.post("a,1");
    rig.post("a,2");
    rig.post("p,4.5");
    rig.post("ui:zoom,7");
    rig.post("who,'bob'");
    rig.frame();
    rig.post("z");
    rig.frame();
    Lines out = rig.take();
    EXPECT_EQ(std::count(out.begin(), out.end(), "hit"), 1);
    EXPECT_NE(std::find(out.begin(), out.end(), "copy=6: 4.500000"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "nocopy"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "zoom=2: 0007"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "namebob"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "keep${never}"), out.end());
}

TEST(MsgForwarder, Selections) {
    Rig rig;
    // With weights 1,0,0, each of the five posts delivered in one frame picks the first entry.
    rig.load(R"(rx="w" tx="first second third" select="weighted-random:1,0,0")");
    for (int i = 0; i < 5; ++i) rig.post("w");
    rig.frame();
    Lines out = rig.take();
    EXPECT_EQ(std::count(out.begin(), out.end(), "first"), 5);

    struct {
        const char* attrs;
        const char* log;
    } failures[] = {
        {R"(rx="q" tx="a b c" select="weighted-random:1,1")",
         "MsgForwarder[bad] invalid weighted-random selector weighted-random:1,1, exactly 3 weights are "
         "required!"},
        {R"(rx="q" tx="a b" select="sometimes")", "MsgForwarder[bad] unknown selector \"sometimes\""},
        // no tx entries to pick from, and weights that pick nothing
        {R"(rx="q" select="random")", "MsgForwarder[bad] random: no tx entries, nothing forwarded"},
        {R"(rx="q" tx="a b" select="weighted-random:0,0")",
         "MsgForwarder[bad] weighted-random:0,0 picked no tx entry, nothing forwarded"},
        {R"(rx="q" tx="a b" select="weighted-random:-1,-2")",
         "MsgForwarder[bad] weighted-random:-1,-2 picked no tx entry, nothing forwarded"},
    };
    // Each failure row uses a fresh rig named "bad", so the log line carries that name, and the
    // journal must hold only the trigger.
    for (const auto& c : failures) {
        Rig r;
        r.load(std::string("name=\"bad\" ") + c.attrs);
        kvtest::StderrCapture cap;
        r.post("q");
        r.frame();
        EXPECT_NE(cap.text().find(c.log), std::string::npos) << c.attrs;
        EXPECT_EQ(r.take(), (Lines{"q"})) << c.attrs;
    }
}

TEST(MsgForwarder, FrameDelay) {
    Rig rig;
    rig.load(R"(rx="a" tx="late" delayFrames="2")");
    rig.post("a");
    std::vector<int> at;
    // Frames are numbered 0 to 4 and take runs after each, so at records the frame whose journal
    // first holds "late".
    for (int f = 0; f < 5; ++f) {
        rig.frame();
        for (const std::string& s : rig.take())
            if (s == "late") at.push_back(f);
    }
    // queued in frame 0's update; posted by the second pass-0 call after it
    // and delivered in the next update
    EXPECT_EQ(at, (std::vector<int>{2}));
}

// A 0.1 s frame first moves time off zero. The second post comes 0.2 s after the first, and both
// still produce "late", each 0.5 s after its post plus one 0.05 s frame, so a new trigger does not
// cancel a pending one. The tolerance is one frame step.
TEST(MsgForwarder, TimeDelay) {
    Rig rig;
    rig.load(R"(rx="a" tx="late" delay="0.5")");
    rig.frame(0.1f);
    rig.post("a");
    double t0 = rig.engine.getTime();
    std::vector<double> at;
    bool second = false;
    for (int f = 0; f < 20; ++f) {
        if (!second && rig.engine.getTime() >= t0 + 0.2 - 1e-6) {
            rig.post("a");
            second = true;
        }
        rig.frame(0.05f);
        for (const std::string& s : rig.take())
            if (s == "late") at.push_back(rig.engine.getTime());
    }
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0] - t0, 0.5 + 0.05, 0.051);
    EXPECT_NEAR(at[1] - at[0], 0.2, 0.051);

    // delay 0 still waits for a timer step; no delay posts at once
    Rig r2;
    r2.load(R"(rx="a" tx="zero" delay="0")");
    r2.load(R"(rx="a" tx="now" delayFrames="0")");
    r2.post("a");
    r2.frame();
    Lines out = r2.take();
    EXPECT_NE(std::find(out.begin(), out.end(), "zero"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "now"), out.end());
}

}  // namespace
