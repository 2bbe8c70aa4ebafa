/*
 * Tests StateMachine documents loaded through LogicRig. Each test posts messages, steps frames,
 * then checks the journal of delivered messages, the current state name, integer words on the
 * message board and lines logged to stderr. The groups cover reading the XML into states and
 * actions, matching On events and When conditions against message values, what each action kind
 * posts or writes, and how gotos are arbitrated, redirected, delayed and dropped. Many tests build
 * a fresh rig per case so board contents and logs cannot carry over between cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LogicRig.h"
#include "TestSupport.h"

namespace {

typedef std::vector<std::string> Lines;

// Substring search, used on captured stderr so each check can ignore the rest of the log.
bool contains(const std::string& log, const char* text) { return log.find(text) != std::string::npos; }

// ---------------------------------------------------------------------------
// Reading the document

TEST(StateMachineModel, PriorityRules) {
    // The priority rules: "high" maps to 2, a number to itself, unreadable text to 0 and a missing
    // prio to 1. A positive delay without prio gives 0, a negative delay counts as no delay and
    // gives 1, and an explicit prio wins over a delay.
    LogicRig rig;
    StateMachine* sm = rig.load(R"(<StateMachine name="p"><State name="init">
        <OnEnter prio="high"/><OnEnter prio="3"/><OnEnter prio="abc"/><OnEnter/>
        <OnEnter delay="0.5"/><OnEnter delay="-1"/><OnEnter prio="7" delay="2"/>
        </State></StateMachine>)");
    ASSERT_TRUE(sm);
    const auto& a = sm->getStates()[0]->enterActions;
    ASSERT_EQ(a.size(), 7u);
    int expected[] = {2, 3, 0, 1, 0, 1, 7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(a[size_t(i)].prio, expected[i]) << i;
}

TEST(StateMachineModel, DocumentQuirksAndErrors) {
    LogicRig rig;
    kvtest::StderrCapture cap;
    // A lowercase "state" element is skipped silently, but a lowercase "onenter" logs an error.
    // passOnData="yes" leaves RunOnLeave as the only flag set. The later of two Goto elements
    // wins. enableOn makes init start disabled even with enabled="true", while disableOn alone
    // leaves "two" enabled.
    StateMachine* sm = rig.load(R"(<StateMachine name="q" enabled="0">
        <state name="ignored"/>
        <State name="init" enableOn="x" enabled="true">
          <OnEnter emit="a" passOnData="yes" runOnLeave="1"/>
          <onenter emit="b"/>
          <Goto state="one"/><Goto state="two" delay="1"/>
          <OnLeave emit="c" delay="0.5"/>
        </State>
        <State name="two" disableOn="y"/>
        </StateMachine>)");
    std::string log = cap.text();
    ASSERT_TRUE(sm);
    ASSERT_EQ(sm->getStates().size(), 2u);
    const sm_int::State* init = sm->getStates()[0];
    EXPECT_EQ(init->enterActions[0].flags, sm_int::Action::RunOnLeave);
    EXPECT_STREQ(init->gotoState.c_str(), "two");
    EXPECT_FALSE(init->enabled);
    EXPECT_TRUE(sm->getStates()[1]->enabled);
    EXPECT_FALSE(sm->isEnabled());
    EXPECT_TRUE(contains(log, "ERROR: invalid state action \"onenter\": <onenter"));
    EXPECT_TRUE(contains(log,
                         "ERROR: Goto does not support delay! (use <OnEnter goto=\"..\" delay=\"..\"> instead) "
                         "[state init]"));
    EXPECT_TRUE(contains(log, "StateMachine[q] [state init] ERROR: delay on OnLeave does not make sense!"));
    EXPECT_FALSE(contains(log, "ignored"));
    // init is disabled, so the start goto changes nothing.
    EXPECT_EQ(LogicRig::stateOf(sm), "-");
}

TEST(StateMachineModel, GeneratedNameAndStartState) {
    LogicRig rig;
    // Without a name, the machine gets one made of lowercase hex digits, registers under it with
    // the engine and starts in "init".
    StateMachine* sm = rig.load(R"(<StateMachine><State name="init"><OnEnter emit="hello"/></State></StateMachine>)");
    ASSERT_TRUE(sm);
    std::string n = sm->getName().c_str();
    EXPECT_FALSE(n.empty());
    EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(LogicRig::stateOf(sm), "init");
    EXPECT_EQ(rig.engine.find(sm->getName()), sm);
    // Enter actions ran during loading; their messages wait for a dispatch.
    EXPECT_TRUE(rig.take().empty());
    rig.frame();
    EXPECT_EQ(rig.take(), (Lines{"hello"}));

    kvtest::StderrCapture cap;
    // A document without an init state logs the failed start goto with an empty current state and
    // stays at "-".
    StateMachine* none = rig.load(R"(<StateMachine name="n"><State name="other"/></StateMachine>)");
    EXPECT_TRUE(contains(cap.text(), "ERROR: StateMachine[n]::gotoState: Unknown state \"init\" (in state \"\")"));
    EXPECT_EQ(LogicRig::stateOf(none), "-");
}

// ---------------------------------------------------------------------------
// Conditions and events

TEST(StateMachineConditions, EventValuesAndPatterns) {
    LogicRig rig;
    rig.load(R"(<StateMachine name="e"><State name="init">
        <On event="x" emit="any"/>
        <On event="x,1" emit="one"/>
        <On event="game:*" emit="game"/>
        <On event="a*b" emit="never"/>
        </State></StateMachine>)");
    // "x" matches any value, while "x,1" needs exactly one integer word 1, so it misses 1.0, 1,1
    // and the unsigned 1. A trailing star matches any name with that prefix, even the bare
    // "game:", but a star inside "a*b" does not match "aXb".
    const char* posts[] = {"x", "x,1", "x,1.0", "x,1,1", "game:start", "game:", "gam", "aXb"};
    Lines got;
    for (const char* p : posts) {
        rig.post(p);
        rig.frame();
        for (const std::string& s : rig.take())
            if (s == "any" || s == "one" || s == "game" || s == "never") got.push_back(std::string(p) + ">" + s);
    }
    // the unsigned 1 (type 3) does not match the integer 1 either
    rig.engine.getMessageBoard()->post("x").appendUInt(1);
    rig.frame();
    for (const std::string& s : rig.take())
        if (s == "one") got.push_back("uint>one");
    EXPECT_EQ(got, (Lines{"x>any", "x,1>any", "x,1>one", "x,1.0>any", "x,1,1>any", "game:start>game", "game:>game"}));
}

struct CondCase {
    const char* condition;
    std::vector<const char*> posts;
    bool expected;
};

TEST(StateMachineConditions, Operators) {
    // The numeric operators fit a sum of the listed values: a 1 plus b 2 gives 3, so GT2 and GEQ3
    // hold and LT3 does not. A message never posted makes EQ0 false, and a list without an
    // operator is false. The text '5' counts as 5, and the float 0.5 does not count for ANY.
    const CondCase cases[] = {
        {"ANY:a,b", {"a,1"}, true},
        {"ALL:a,b", {"a,1"}, false},
        {"NONE:a,b", {"a,0", "b,0"}, true},
        {"ALL:a", {"a"}, true},
        {"EQ0:a", {}, false},
        {"EQ0:a", {"a,0"}, true},
        {"GT2:a,b", {"a,1", "b,2"}, true},
        {"LT3:a,b", {"a,1", "b,2"}, false},
        {"GEQ3:a,b", {"a,1", "b,2"}, true},
        {"!ALL:a,b", {"a,1", "b,1"}, false},
        {"a,b", {"a,1", "b,1"}, false},
        {"EQ5:a", {"a,'5'"}, true},
        {"ANY:a", {"a,0.5"}, false},
    };
    for (const CondCase& c : cases) {
        LogicRig rig;
        for (const char* p : c.posts) rig.post(p);
        // The frame runs before loading, so the posted values are already on the board when the
        // When is first evaluated on entering init.
        rig.frame();
        std::string xml = std::string(R"(<StateMachine name="c"><State name="init"><When condition=")") + c.condition +
                          R"(" emit="hit"/></State></StateMachine>)";
        kvtest::StderrCapture cap;
        rig.load(xml);
        rig.frame();
        Lines out = rig.take();
        bool hit = std::find(out.begin(), out.end(), "hit") != out.end();
        EXPECT_EQ(hit, c.expected) << c.condition;
    }
}

// A text value is converted with one warning and a float is skipped with another; both name the
// state and the message.
TEST(StateMachineConditions, TypeWarnings) {
    LogicRig rig;
    rig.post("s,'7'");
    rig.post("f,1.5");
    rig.frame();
    kvtest::StderrCapture cap;
    rig.load(
        R"(<StateMachine name="w"><State name="init"><When condition="ANY:s,f" emit="hit"/></State></StateMachine>)");
    std::string log = cap.text();
    EXPECT_TRUE(contains(log,
                         "StateMachine[w]::evalCond warning in state \"init\", expecting integer but got string, "
                         "possibly inefficient and unexpected [msg s]"));
    EXPECT_TRUE(contains(log,
                         "StateMachine[w]::evalCond warning in state \"init\", expecting integer but got type 6, "
                         "ignoring [msg f]"));
}

TEST(StateMachineConditions, WhenRunsOnEveryPositiveDeliveryAndOnEntry) {
    LogicRig rig;
    // Posting go,1 before start means run is entered with the condition already true, so the When
    // runs on entry and again on delivery. Afterwards only deliveries that make it true count:
    // go,0 adds nothing and go,3 adds one.
    StateMachine* sm = rig.load(R"(<StateMachine name="w"><State name="init"><On event="start" goto="run"/></State>
        <State name="run"><When condition="ANY:go" inc="count"/></State></StateMachine>)");
    rig.post("go,1");
    rig.post("start");
    rig.frame();
    // entered run with go pending at 1: one run on entry, one on delivery
    EXPECT_EQ(LogicRig::stateOf(sm), "run");
    rig.frame();
    int entry = rig.word("count");
    rig.post("go,0");
    rig.frame();
    rig.post("go,3");
    rig.frame();
    EXPECT_EQ(rig.word("count"), entry + 1);
    EXPECT_GE(entry, 1);
}

TEST(StateMachineConditions, IgnoredWhileNotCurrentOrDisabled) {
    LogicRig rig;
    // disabledState is init, so "off" parks the machine there and x is ignored. After "on", only
    // the handlers of the current state, init, fire.
    StateMachine* sm = rig.load(R"(<StateMachine name="d" enableOn="on" disableOn="off" disabledState="init">
        <State name="init"><On event="x" emit="init-x"/></State>
        <State name="other"><On event="x" emit="other-x"/></State></StateMachine>)");
    rig.frame();
    rig.post("off");
    rig.frame();
    EXPECT_FALSE(sm->isEnabled());
    rig.post("x");
    rig.frame();
    Lines l = rig.take();
    EXPECT_EQ(std::count(l.begin(), l.end(), "init-x") + std::count(l.begin(), l.end(), "other-x"), 0);
    rig.post("on");
    rig.frame();
    rig.post("x");
    rig.frame();
    l = rig.take();
    EXPECT_EQ(std::count(l.begin(), l.end(), "init-x"), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "other-x"), 0);
}

TEST(StateMachineConditions, StateEnableByValue) {
    LogicRig rig;
    // The steps pin how enableOn and disableOn compare values. The integer 1 does not match
    // "unlock,1", but the floats 1.0 and 0.6 do. The float 0.2 and the integer 1 match "lock,0",
    // but 0.7 does not. A bare "unlock" with no value matches.
    StateMachine* sm = rig.load(R"(<StateMachine name="u"><State name="init"><On event="try" goto="locked"/></State>
        <State name="locked" enableOn="unlock,1" disableOn="lock,0"/></StateMachine>)");
    const sm_int::State* locked = sm->getStates()[1];
    struct {
        const char* post;
        bool enabled;
    } steps[] = {{"unlock,1", false}, {"unlock,1.0", true}, {"lock,0.7", true},    {"lock,0.2", false},
                 {"unlock", true},    {"lock,1,2", false},  {"unlock,0.6,1", true}};
    for (const auto& s : steps) {
        rig.post(s.post);
        rig.frame();
        EXPECT_EQ(locked->enabled, s.enabled) << s.post;
    }
}

// ---------------------------------------------------------------------------
// Actions

TEST(StateMachineActions, EmitSelection) {
    // select names a message whose first word, optionally divided, indexes the ";" list: 5/2 gives
    // index 2, "c". Index 3 of three entries logs a warning. A select message without words emits
    // nothing and logs nothing, and a divisor of 0 logs an error.
    struct {
        const char* attrs;
        const char* stage;
        Lines out;
        const char* log;
    } cases[] = {
        {R"(emit="a;b;c")", nullptr, {"a", "b", "c"}, nullptr},
        {R"(emit="a;b;c" select="stage")", "stage,2", {"c"}, nullptr},
        {R"(emit="a;b;c" select="stage/2")", "stage,5", {"c"}, nullptr},
        {R"(emit="a;b;c" select="stage")",
         "stage,3",
         {},
         "StateMachine[m:init] WARNING, index 3 out of bounds for [a b c], ignoring"},
        {R"(emit="a;b;c" select="stage")", "stage", {}, nullptr},
        {R"(emit="a;b;c" select="stage/0")",
         "stage,1",
         {},
         "StateMachine[m:init] ERROR: divisor 0 in select \"stage/0\", nothing emitted"},
    };
    for (const auto& c : cases) {
        LogicRig rig;
        if (c.stage) rig.post(c.stage);
        rig.frame();
        rig.take();
        kvtest::StderrCapture cap;
        rig.load(std::string(R"(<StateMachine name="m"><State name="init"><On event="go" )") + c.attrs +
                 "/></State></StateMachine>");
        rig.post("go");
        rig.frame();
        Lines out = rig.take();
        out.erase(out.begin());  // "go" itself
        EXPECT_EQ(out, c.out) << c.attrs;
        std::string log = cap.text();
        if (c.log) {
            EXPECT_TRUE(contains(log, c.log)) << log;
        } else {
            EXPECT_FALSE(contains(log, "StateMachine[")) << log;
        }
    }
}

TEST(StateMachineActions, EmitValues) {
    LogicRig rig;
    rig.post("lvl,3");
    rig.post("name,'b'");
    rig.post("src,8,9");
    rig.frame();
    // Inside emit, "x,1.5" gives the integer 1 and only "x,1.5f" gives a float, while an empty
    // quote gives no value. ${src} copies all words, and both int(7) and the bare unknown ${none}
    // give type 3 words. A name reference joins text into the name, RANDOM(0:0) can only draw 0,
    // and \n inside quotes becomes a real line break.
    rig.load(R"(<StateMachine name="v"><State name="init">
        <On event="y" emit="pass" passOnData="1"/>
        <On event="go" emit="x,1,2,3;x,1.5;x,1.5f;x,'hi';x,'';x,${src};x,${none|int(7)};x,${none|none};x,${none};score${lvl};tag${name}!;p${a};q${never};hit%{RANDOM(0:0)};nl,'a\nb'"/>
        </State></StateMachine>)");
    rig.take();
    rig.post("y,4,5");
    rig.post("go");
    rig.frame();
    Lines out = rig.take();
    EXPECT_EQ(out, (Lines{"y=2: 0004 0005", "go", "pass=2: 0004 0005", "x=2: 0001 0002 0003", "x=2: 0001",
                          "x=6: 1.500000", "x=1: hi", "x", "x=2: 0008 0009", "x=3: 0007", "x=1: none", "x=3: ffffffff",
                          "score3", "tagb!", "p${a}", "q", "hit0", "nl=1: a\nb"}));
    // an enter action has no trigger: passOnData posts no value
    LogicRig rig2;
    rig2.load(
        R"(<StateMachine name="v2"><State name="init"><OnEnter emit="x" passOnData="1"/></State></StateMachine>)");
    rig2.frame();
    EXPECT_EQ(rig2.take(), (Lines{"x"}));
}

TEST(StateMachineActions, ResetIncAdd) {
    LogicRig rig;
    rig.post("d,42");
    rig.post("level,1");
    rig.post("total,10");
    rig.frame();
    // reset sets each name to 0, a given value or a referenced word (c takes d's 42). With
    // selectVar level 1, select picks 20; level 7 lies past the end and picks the last entry, 50.
    // inc "n,2,3" adds 2 modulo 3 starting from an unposted 0, giving 2, 1, 0, 2. add adds the
    // trigger's first word, so 10 plus 5 is 15 stored as type 3, and it does not create a missing
    // target.
    rig.load(R"(<StateMachine name="r"><State name="init">
        <On event="r" reset="a;b,5;c,${d}"/>
        <On event="bonus" reset="bonus-out" select="10,20,50" selectVar="level"/>
        <On event="bad" reset="z" select="1,2" selectVar="missing"/>
        <On event="i" inc="n,2,3"/>
        <On event="lives" inc="lives,-1"/>
        <On event="amount" add="total"/>
        <On event="amount" add="unknown"/>
        <On event="plain" add="total"/>
        </State></StateMachine>)");
    rig.take();
    rig.post("r");
    rig.frame();
    EXPECT_EQ(rig.word("a"), 0);
    EXPECT_EQ(rig.word("b"), 5);
    EXPECT_EQ(rig.word("c"), 42);
    rig.post("bonus");
    rig.frame();
    EXPECT_EQ(rig.word("bonus-out"), 20);
    rig.post("level,7");
    rig.frame();
    rig.post("bonus");
    rig.frame();
    EXPECT_EQ(rig.word("bonus-out"), 50);
    kvtest::StderrCapture cap;
    rig.post("bad");
    rig.frame();
    EXPECT_TRUE(contains(cap.text(), "StateMachine[r] Failed to read selectVar \"missing\""));
    std::vector<int32_t> counts;
    for (int k = 0; k < 4; ++k) {
        rig.post("i");
        rig.frame();
        counts.push_back(rig.word("n"));
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 0, 2}));
    rig.post("amount,5");
    rig.frame();
    EXPECT_EQ(rig.word("total"), 15);
    EXPECT_EQ(rig.engine.getMessageBoard()->peek("total")->value.type, 3u);
    EXPECT_EQ(rig.engine.getMessageBoard()->peek("unknown"), nullptr);
    // a trigger without words adds 0
    rig.post("plain");
    rig.frame();
    EXPECT_EQ(rig.word("total"), 15);
}

TEST(StateMachineActions, GotoSelections) {
    LogicRig rig;
    StateMachine* sm = rig.load(R"(<StateMachine name="g"><State name="init">
        <On event="next" goto="a,b,c" select="sequence" selectVar="seq"/>
        <On event="w" goto="a,b" select="weighted-random:1,0"/>
        <On event="wbad" goto="b,c" select="weighted-random:1"/>
        <On event="once" goto="a,b,c" select="random-once:used"/>
        <On event="idx" goto="a,b,c" select="${pick}"/>
        </State>
        <State name="a"><OnEnter emit="in:a" goto="init"/></State>
        <State name="b"><OnEnter emit="in:b" goto="init"/></State>
        <State name="c"><OnEnter emit="in:c" goto="init"/></State></StateMachine>)");
    // The state the trigger leads to (and back to init from there).
    auto visit = [&](const char* trigger) {
        rig.take();
        rig.post(trigger);
        rig.frame();
        for (const std::string& s : rig.take())
            if (s.rfind("in:", 0) == 0) return s.substr(3);
        return std::string("none");
    };
    EXPECT_EQ(visit("next"), "a");  // seq never posted: a, and seq stays unposted
    EXPECT_EQ(rig.engine.getMessageBoard()->peek("seq"), nullptr);
    rig.post("seq,0");
    rig.frame();
    std::string order;
    std::vector<int32_t> seqs;
    // Starting from seq 0, sequence goes to index seq and stores the next index modulo 3: a then
    // 1, b then 2, c then 0, a then 1.
    for (int k = 0; k < 4; ++k) {
        order += visit("next");
        seqs.push_back(rig.word("seq"));
    }
    EXPECT_EQ(order, "abca");
    EXPECT_EQ(seqs, (std::vector<int32_t>{1, 2, 0, 1}));
    for (int k = 0; k < 5; ++k) EXPECT_EQ(visit("w"), "a");
    kvtest::StderrCapture cap;
    // With one weight for two targets the error is logged and the test expects the first target,
    // b.
    EXPECT_EQ(visit("wbad"), "b");
    EXPECT_TRUE(contains(cap.text(),
                         "StateMachine[g] invalid weighted-random selector weighted-random:1, exactly 2 weights "
                         "are required!"));

    rig.post("used,0");
    rig.frame();
    std::string visited;
    // used starts at 0 and each draw picks an unused candidate and sets its bit, so three draws
    // visit a, b and c in some order and leave used at 7.
    for (int k = 0; k < 3; ++k) visited += visit("once");
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, "abc");
    EXPECT_EQ(rig.word("used"), 7);
    // every candidate used: no endless draw, a log line and no goto
    kvtest::StderrCapture cap2;
    EXPECT_EQ(visit("once"), "none");
    EXPECT_TRUE(contains(cap2.text(), "random-once used: every candidate of [a,b,c] has been used, no goto"));
    EXPECT_EQ(LogicRig::stateOf(sm), "init");

    // ${pick} reads the goto index from the board: 2 selects c, and both 5 and the later seq of -4
    // are logged and leave the machine in init.
    rig.post("pick,2");
    rig.frame();
    EXPECT_EQ(visit("idx"), "c");
    rig.post("pick,5");
    rig.frame();
    kvtest::StderrCapture cap3;
    EXPECT_EQ(visit("idx"), "none");
    EXPECT_TRUE(contains(cap3.text(), "StateMachine[g] goto index 5 out of range for [a,b,c], no goto"));
    rig.post("seq,-4");
    rig.frame();
    kvtest::StderrCapture cap4;
    EXPECT_EQ(visit("next"), "none");
    EXPECT_TRUE(contains(cap4.text(), "goto index -4 out of range"));
}

TEST(StateMachineActions, DelayedActionIsMovedByARetrigger) {
    LogicRig rig;
    // The retrigger 0.25 s after the first go moves the pending run instead of adding another, so
    // "late" arrives once, about 0.5 s after the retrigger plus one 0.125 s frame.
    rig.load(R"(<StateMachine name="t"><State name="init"><On event="go" emit="late" delay="0.5"/></State>
        </StateMachine>)");
    rig.frame(0.25f);
    rig.post("go");
    rig.frame(0.25f);
    rig.post("go");
    double retrigger = rig.engine.getTime();
    int lateCount = 0;
    double at = -1;
    for (int k = 0; k < 10; ++k) {
        rig.frame(0.125f);
        for (const std::string& s : rig.take())
            if (s == "late") {
                ++lateCount;
                at = rig.engine.getTime();
            }
    }
    EXPECT_EQ(lateCount, 1);
    EXPECT_NEAR(at, retrigger + 0.5 + 0.125, 0.13);
}

// ---------------------------------------------------------------------------
// Transitions

TEST(StateMachineTransitions, Arbitration) {
    LogicRig rig;
    // Of two equal-priority gotos in one delivery the first wins, and the second is logged with
    // both priorities as 1. A high-priority goto wins silently, and two gotos to the same target
    // enter it once without a warning.
    StateMachine* sm = rig.load(R"(<StateMachine name="s"><State name="init">
        <On event="two" goto="a"/><On event="two" goto="b"/>
        <On event="strong" goto="a"/><On event="strong" goto="b" prio="high"/>
        <On event="same" goto="a"/><On event="same" goto="a"/>
        </State><State name="a"/><State name="b"/></StateMachine>)");
    kvtest::StderrCapture cap;
    rig.post("two");
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "a");
    EXPECT_TRUE(contains(cap.text(),
                         "StateMachine[s] WARNING: multiple active gotos in the same state, ignoring! "
                         "[goto init -> 1 b] [active 1 a]"));

    LogicRig rig2;
    sm = rig2.load(R"(<StateMachine name="s"><State name="init">
        <On event="strong" goto="a"/><On event="strong" goto="b" prio="high"/>
        <On event="same" goto="a"/><On event="same" goto="a"/>
        </State><State name="a"><OnEnter emit="entered-a"/></State><State name="b"/></StateMachine>)");
    kvtest::StderrCapture cap2;
    rig2.post("strong");
    rig2.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "b");
    EXPECT_FALSE(contains(cap2.text(), "StateMachine["));

    LogicRig rig3;
    sm = rig3.load(R"(<StateMachine name="s"><State name="init">
        <On event="same" goto="a"/><On event="same" goto="a"/>
        </State><State name="a"><OnEnter emit="entered-a"/></State></StateMachine>)");
    kvtest::StderrCapture cap3;
    rig3.post("same");
    rig3.frame();
    Lines l = rig3.take();
    EXPECT_EQ(std::count(l.begin(), l.end(), "entered-a"), 1);
    EXPECT_FALSE(contains(cap3.text(), "StateMachine["));
}

TEST(StateMachineTransitions, FollowUpSelfAndDisabledTargets) {
    LogicRig rig;
    // A goto to the current state runs no leave or enter actions but re-evaluates its When, giving
    // when-init. A goto to a disabled state changes nothing and logs nothing. first's Goto runs at
    // once, so enter-first and enter-second land in the same frame. "locked" reaches the later
    // take because the journal was not cleared after that post.
    StateMachine* sm = rig.load(R"(<StateMachine name="f"><State name="init">
          <On event="go" goto="first"/><On event="self" goto="init"/><On event="locked" goto="closed"/>
          <OnEnter emit="enter-init"/><OnLeave emit="leave-init"/><When condition="ANY:flag" emit="when-init"/>
        </State>
        <State name="first"><OnEnter emit="enter-first"/><Goto state="second"/></State>
        <State name="second"><OnEnter emit="enter-second"/></State>
        <State name="closed" enabled="0"/></StateMachine>)");
    rig.post("flag,1");
    rig.frame();
    rig.take();
    rig.post("self");
    rig.frame();
    EXPECT_EQ(rig.take(), (Lines{"self", "when-init"}));
    kvtest::StderrCapture cap;
    rig.post("locked");
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "init");
    EXPECT_EQ(cap.text(), "");
    rig.post("go");
    rig.frame();
    EXPECT_EQ(rig.take(), (Lines{"locked", "go", "leave-init", "enter-first", "enter-second"}));
    EXPECT_EQ(LogicRig::stateOf(sm), "second");
    EXPECT_EQ(LogicRig::stateOf(sm), sm->getCurrentState()->name.c_str());
}

TEST(StateMachineTransitions, ReferenceAndLastTargets) {
    LogicRig rig;
    // ${next|menu} uses next's text, or menu while next is unposted. &lt;last&gt; returns to the
    // previous state and does nothing before one exists. The path runs init, menu, init, level2,
    // init, and back then leads to level2.
    StateMachine* sm = rig.load(R"(<StateMachine name="r"><State name="init">
          <On event="jump" goto="${next|menu}"/><On event="back" goto="&lt;last&gt;"/>
        </State><State name="menu"><On event="home" goto="init"/></State>
        <State name="level2"><On event="home" goto="init"/></State></StateMachine>)");
    rig.post("back");  // no last state yet: nothing happens
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "init");
    rig.post("jump");
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "menu");
    rig.post("home");
    rig.post("next,'level2'");
    rig.frame();
    rig.post("jump");
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "level2");
    rig.post("home");
    rig.frame();
    rig.post("back");
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "level2");
    rig.post("home");
    rig.post("next,'nowhere'");
    rig.frame();
    LogicRig rig2;
    StateMachine* sm2 = rig2.load(R"(<StateMachine name="r"><State name="init">
          <On event="jump" goto="${next|nowhere}"/></State></StateMachine>)");
    kvtest::StderrCapture cap;
    rig2.post("jump");
    rig2.frame();
    // When neither the reference nor its default names a state, the error shows the goto text
    // unresolved.
    EXPECT_TRUE(contains(cap.text(),
                         "ERROR: StateMachine[r]::gotoState: Unknown state \"${next|nowhere}\" (in state "
                         "\"init\")"));
    EXPECT_EQ(LogicRig::stateOf(sm2), "init");
}

TEST(StateMachineTransitions, ResetAndEnable) {
    LogicRig rig;
    // resetOn holds two names split by spaces, and "again" alone resets to init. "off" moves to
    // disabledState paused, and "on" returns to the state held before it, x.
    StateMachine* sm = rig.load(R"(<StateMachine name="e" resetOn="restart  again" enableOn="on" disableOn="off"
          disabledState="paused">
        <State name="init"><On event="go" goto="play"/></State>
        <State name="play"><On event="x" goto="x"/><OnEnter emit="late" delay="1" runOnLeave="1"/></State>
        <State name="x"/><State name="paused"/></StateMachine>)");
    rig.post("go");
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "play");
    // leaving with a pending delayed run that is marked runOnLeave: it runs now
    rig.post("x");
    rig.frame();
    Lines l = rig.take();
    EXPECT_EQ(std::count(l.begin(), l.end(), "late"), 1);
    EXPECT_EQ(LogicRig::stateOf(sm), "x");
    rig.post("off");
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "paused");
    rig.post("on");
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "x");
    rig.post("again");
    rig.frame();
    EXPECT_EQ(LogicRig::stateOf(sm), "init");

    // a reset while a goto of priority 1 is pending: the reset's request is
    // refused and the machine enters the pending target
    LogicRig rig2;
    StateMachine* sm2 = rig2.load(R"(<StateMachine name="p" resetOn="restart">
        <State name="init"><On event="go" goto="x"/></State>
        <State name="x"/></StateMachine>)");
    kvtest::StderrCapture cap;
    rig2.post("go");
    rig2.post("restart");
    rig2.frame();
    EXPECT_EQ(LogicRig::stateOf(sm2), "x");
    EXPECT_TRUE(contains(cap.text(),
                         "StateMachine[p] WARNING: multiple active gotos in the same state, ignoring! "
                         "[goto N/A -> 1 init] [active 1 x]"));
}

TEST(StateMachineTransitions, DisablingWithoutDisabledState) {
    LogicRig rig;
    // The machine starts disabled, and enabling it keeps it in init. Disabling without a
    // disabledState tries a goto to an empty name, logs it, and leaves the machine in init but
    // disabled.
    StateMachine* sm = rig.load(R"(<StateMachine name="n" disableOn="off" enableOn="on" enabled="false">
        <State name="init"><On event="x" emit="seen"/></State></StateMachine>)");
    rig.post("on");  // never changed state: stays in init, now reacting
    rig.frame();
    rig.post("x");
    rig.frame();
    Lines l = rig.take();
    EXPECT_EQ(std::count(l.begin(), l.end(), "seen"), 1);
    kvtest::StderrCapture cap;
    rig.post("off");
    rig.frame();
    EXPECT_TRUE(contains(cap.text(), "ERROR: StateMachine[n]::gotoState: Unknown state \"\" (in state \"init\")"));
    EXPECT_EQ(LogicRig::stateOf(sm), "init");
    EXPECT_FALSE(sm->isEnabled());
}

TEST(StateMachine, DestroyedBeforeItsEngineLeavesNothingBehind) {
    LogicRig rig;
    rig.load(R"(<StateMachine name="z"><State name="init"><OnEnter emit="a" delay="1"/>
        <On event="q" emit="b"/></State></StateMachine>)");
    rig.frame();
    // Clearing machines destroys the machine while its engine lives on. The 1 s delayed emit never
    // arrives, even after a 2 s frame, and q is no longer handled.
    rig.machines.clear();
    rig.post("q");
    rig.frame(2.0f);
    EXPECT_EQ(rig.take(), (Lines{"q"}));
}

}  // namespace

namespace {

TEST(StateMachineActions, DrawsThatCannotLand) {
    LogicRig rig;
    // Weights that are all zero or all negative pick nothing and log instead of drawing again.
    // RANDOM with a single number logs an error, and the name is emitted as written.
    StateMachine* sm = rig.load(R"(<StateMachine name="k"><State name="init">
        <On event="zero" goto="a,b" select="weighted-random:0,0"/>
        <On event="neg" goto="a,b" select="weighted-random:-1,-1"/>
        <On event="rnd" emit="sfx%{RANDOM(3)}"/>
        </State><State name="a"/><State name="b"/></StateMachine>)");
    kvtest::StderrCapture cap;
    rig.post("zero");
    rig.post("neg");
    rig.post("rnd");
    rig.frame();
    std::string log = cap.text();
    EXPECT_EQ(LogicRig::stateOf(sm), "init");
    EXPECT_TRUE(contains(log, "StateMachine[k] weighted-random weighted-random:0,0 picked no candidate, no goto"));
    EXPECT_TRUE(contains(log, "StateMachine[k] weighted-random weighted-random:-1,-1 picked no candidate, no goto"));
    EXPECT_TRUE(contains(log, "StateMachine[k:init] ERROR: \"sfx%{RANDOM(3)}\" needs two numbers"));
    Lines out = rig.take();
    EXPECT_NE(std::find(out.begin(), out.end(), "sfx%{RANDOM(3)}"), out.end());
}

TEST(StateMachineActions, MissingWordsReadAsZero) {
    LogicRig rig;
    // "empty" is posted with no words. Its reference reads 0 in a reset value and inside a name,
    // but as a whole argument in "v,${empty}" it adds no word, and inc takes it from 0 to 1.
    rig.post("empty");
    rig.frame();
    rig.load(R"(<StateMachine name="m"><State name="init">
        <On event="go" reset="r,${empty}" inc="empty" emit="e${empty}x;v,${empty}"/>
        </State></StateMachine>)");
    rig.take();
    rig.post("go");
    rig.frame();
    EXPECT_EQ(rig.word("r"), 0);
    EXPECT_EQ(rig.word("empty"), 1);
    Lines out = rig.take();
    EXPECT_NE(std::find(out.begin(), out.end(), "e0x"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "v"), out.end());
}

}  // namespace
