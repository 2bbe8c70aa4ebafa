// SetParam on a real logic engine and a QuadGraphics without GL: where the
// value comes from, splicing of message values by type, the documents the
// graphics re-read, system properties, misses, and "tx" after every
// trigger.
#include "ui/SetParam.h"

#include <functional>

#include "PropertySystem.h"
#include "UiWorld.h"
#include "core/Property.h"
#include "core/PropertyTable.h"
#include "system/System.h"

namespace {

typedef std::vector<std::string> Lines;

// A System with a string table and a property table.
class StringsSystem : public kvtest::PropertySystem {
public:
    // Gives fixed texts for the keys "title" and "menu_run" only; any other key comes back wrapped
    // in braces, which is what the case with a never-posted resource key expects.
    String getString(const String& key) override {
        if (key == "title") return String("Koruvant ${n}");
        if (key == "menu_run") return String("Run");
        return String("{") + key + "}";
    }
};

class SetParamTest : public kvtest::UiWorld {
protected:
    // The string system replaces the world's system, so the SetParams loaded later read its
    // strings and write their variables into its property table; the menu quad's label starts out
    // as "old".
    void SetUp() override {
        UiWorld::SetUp();
        system = &strings;
        menu = addQuads("<QuadGraphics name='menu'><Quad name='label' text='old'/></QuadGraphics>");
    }
    std::string property(const char* name) {
        Property* p = strings.table.lookup(String(name));
        return p ? p->value.c_str() : "<none>";
    }
    StringsSystem strings;
    QuadGraphics* menu = nullptr;
};

TEST_F(SetParamTest, ValuePrecedence) {
    const struct {
        const char* name;
        const char* entry;
        const char* trigger;
        const char* expected;
    } cases[] = {
        {"resource string first", "toResId='menu_run' to='to' toFloat='f'", "go", "Run"},
        {"then to", "to='to' toFloat='f'", "go", "to"},
        {"then the entry's toFloat", "toFloat='f'", "go", "f"},
        {"then the element's toFloat", "", "go", "element"},
        {"a resource key from a message", "toResId='${key}'", "go", "Run"},
        {"a resource key from a message never posted", "toResId='${nokey}'", "go", "{${nokey}}"},
        {"a resource string spliced on request", "toResId='title' interpolateText='1'", "go", "Koruvant 7"},
        {"a resource string not spliced by default", "toResId='title'", "go", "Koruvant ${n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These messages are posted before each load so that ${key} and ${n} have values to splice
        // when "go" fires.
        post("key,'menu_run'");
        post("n,7");
        load<SetParam>(
            std::string("<SetParam event='go' toFloat='element'><Set variable='v' ") + c.entry + "/></SetParam>",
            "SetParam");
        post(c.trigger);
        EXPECT_EQ(property("v"), c.expected);
        fresh();
    }
}

TEST_F(SetParamTest, TheMessageValueWhenNothingElseIsGiven) {
    load<SetParam>("<SetParam event='title'><Set variable='v'/></SetParam>", "SetParam");
    post("title,'Scores'");
    EXPECT_EQ(property("v"), "Scores");
}

TEST_F(SetParamTest, SplicingByType) {
    // The element's own "variable" makes its single entry; this test only calls interpolate, and
    // the message "s" is refilled for each case.
    SetParam* s = load<SetParam>("<SetParam name='sp' event='go' variable='v'/>", "SetParam");
    const struct {
        const char* name;
        std::function<void(MessageValue&)> fill;
        const char* expected;
    } cases[] = {
        {"int", [](MessageValue& v) { v.appendInt(42); }, "Score 42 "},
        {"float",
         [](MessageValue& v) {
             v.appendInt(6144);
             v.type = 6;
         },
         "Score 1.500000 "},
        {"text", [](MessageValue& v) { v.setString(String("7-3")); }, "Score 7-3 "},
        {"64-bit",
         [](MessageValue& v) {
             // Two words of 1 are read as one 64-bit value: 1 × 2^32 + 1 = 4294967297.
             v.appendInt(1);
             v.appendInt(1);
             v.type = 4;
         },
         "Score 4294967297 "},
        {"64-bit of one word",
         [](MessageValue& v) {
             // A single word of -1 is read as an unsigned 32-bit value, 4294967295.
             v.appendInt(-1);
             v.type = 5;
         },
         "Score 4294967295 "},
        {"an int value without words", [](MessageValue& v) { v.type = 2; }, "Score  "},
        {"a float value without words", [](MessageValue& v) { v.type = 6; }, "Score  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // post hands back the value to fill in place; reset clears the words left by the previous
        // case before dispatch delivers the message.
        MessageValue& value = logic->getMessageBoard()->post("s");
        value.reset();
        c.fill(value);
        dispatch();
        EXPECT_EQ(std::string(s->interpolate(String("Score ${s} ")).c_str()), c.expected);
    }
    kvtest::StderrCapture log;
    // An unknown name and an unclosed "${" are both kept as written, but only the unknown name is
    // logged.
    EXPECT_EQ(std::string(s->interpolate(String("Score ${missing} and ${s")).c_str()), "Score ${missing} and ${s");
    EXPECT_EQ(messages(log.text()), (Lines{"SetParam[sp] cannot find \"missing\""}));
    // '$' before a digit, among the last three characters, or unclosed.
    EXPECT_EQ(std::string(s->interpolate(String("Price $5 ${s}")).c_str()), "Price $5 ");
    // After the last case "s" has no words, so each ${s} here splices to nothing.
    EXPECT_EQ(std::string(s->interpolate(String("a ${}")).c_str()), "a ${}");
    EXPECT_EQ(std::string(s->interpolate(String("x${s}$")).c_str()), "x$");
}

TEST_F(SetParamTest, WritesTheQuadAndTheGraphicsThroughAnUpdateDocument) {
    load<SetParam>(
        "<SetParam event='show' tx='shown ui:count,2'>"
        "<Set target='menu' attribute='opacity' to='0.5'/>"
        "<Set target='menu:label' attribute='text' to='Score ${s}' variable='label' interpolateText='1'/>"
        "<Set target='menu:page/label' attribute='visible' to='false'/></SetParam>",
        "SetParam");
    // "s" is posted before the trigger so that the label's text can splice it; take drops the
    // posts made so far, leaving only the trigger and its texts.
    post("s,9");
    take();
    post("show");
    EXPECT_EQ(menu->opacity, 0.5f);
    EXPECT_EQ(quad(menu, "label").text, "Score 9");
    // The path "page/label" reaches the same "label" quad, which the text check above also reads.
    EXPECT_FALSE(quad(menu, "label").visible);
    EXPECT_EQ(property("label"), "Score 9");
    EXPECT_EQ(take(), (Lines{"show", "shown", "ui:count:2"}));
}

// "a" has a missing target yet still writes its variable, "b" has no entries at all, and "c" has
// no event; only "a" and "b" are logged.
TEST_F(SetParamTest, MissesAreLoggedAndTheRestStillWorks) {
    kvtest::StderrCapture log;
    load<SetParam>("<SetParam name='a' event='go' tx='done'><Set target='gone' variable='v' to='1'/></SetParam>",
                   "SetParam");
    load<SetParam>("<SetParam name='b' event='go' tx='b:done'/>", "SetParam");
    load<SetParam>("<SetParam name='c' target='menu'/>", "SetParam");
    EXPECT_EQ(messages(log.text()),
              (Lines{"SetParam[a]:86 cannot find target \"gone\"", "SetParam[b]: WARNING, no targets."}));
    take();
    post("go");
    EXPECT_EQ(property("v"), "1");
    // The texts of "a" and "b" follow the trigger in the order the two were loaded.
    EXPECT_EQ(take(), (Lines{"go", "done", "b:done"}));
    EXPECT_EQ(logic->find("c"), static_cast<LogicBase*>(objects.back().get()));
}

TEST_F(SetParamTest, OwnAttributesMakeTheOnlyEntry) {
    SetParam* s = load<SetParam>("<SetParam event='go' target='menu:label' attribute='text' to='hi'/>", "SetParam");
    // With no Set children the element's own attributes form the only entry, and its graphics is
    // the whole "menu" QuadGraphics, not the quad.
    ASSERT_EQ(s->sets.size(), 1u);
    EXPECT_EQ(s->sets[0]->graphics, static_cast<GraphicsBase*>(menu));
    post("go");
    EXPECT_EQ(quad(menu, "label").text, "hi");
}

TEST_F(SetParamTest, PatternEventsPostTxButSetNothing) {
    // A pattern event still posts "tx", but the entry writes no variable.
    load<SetParam>("<SetParam event='ui:*' tx='seen' variable='v' to='x'/>", "SetParam");
    take();
    post("ui:a");
    EXPECT_EQ(property("v"), "<none>");
    EXPECT_EQ(take(), (Lines{"ui:a", "seen"}));
}

}  // namespace
