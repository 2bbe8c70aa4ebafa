// The scene loaders over packages written by the test: sections and roots,
// includes across folders and packages, numbering, conditions and
// properties, every reported failure, the graphics file bit, ownership and
// the include bounds. Probe objects (SceneTestRig.h) show what real objects
// cannot: the order of creation and destruction and the package current
// while an object reads itself.
#include <gtest/gtest.h>

#include "Logic/LogicEngine.h"
#include "RecordingAudio.h"
#include "SceneTestRig.h"
#include "audio/SoundEngine.h"
#include "core/PropertyTable.h"

using kvtest::occurrences;
using kvtest::ProbeGraphicsLoader;
using kvtest::ProbeLogicLoader;
using kvtest::records;
using kvtest::SceneJournal;
using kvtest::StderrCapture;

namespace {

// Records and the journal are compared as lists of strings; a record reads "id includer path
// [objects]", so "2 1 scenes/b/inc.xml [b]" is document 2, opened by document 1, holding one
// object b.
typedef std::vector<std::string> Lines;

class SceneLoader : public ::testing::Test {
protected:
    // Members are built in declaration order, so sys exists before the graphics and logic engines
    // receive &sys.system; the graphics engine gets a null GL context.
    SceneLoader() : graphics(&sys.system, nullptr, "test"), logic(&sys.system, "test") {}

    kvtest::SceneSystem sys;
    GraphicsEngine graphics;
    LogicEngine logic;
    SceneJournal journal;
};

// The Include beside the sections and the second Logic section are both passed over: the logic
// loader records only l1, and "outside" never appears.
const char* kBoth =
    "<?xml version=\"1.0\"?>\n"
    "<Scene>\n"
    "  <!-- one document, three sections -->\n"
    "  <Include file=\"inc.xml\"/>\n"
    "  <Graphics><Probe name=\"g1\"/><Probe name=\"g2\"/></Graphics>\n"
    "  <Logic><Probe name=\"l1\"/></Logic>\n"
    "  <Logic><Probe name=\"second-logic\"/></Logic>\n"
    "  <Sounds/>\n"
    "</Scene>\n";

TEST_F(SceneLoader, SectionsBelowSceneOrAsRoot) {
    sys.mount("world", {{"scenes/both.xml", kBoth},
                        {"scenes/logic.xml", "<Logic><Probe name=\"r1\"/><Probe name=\"r2\"/></Logic>"},
                        {"scenes/level.xml", "<KoruvantLevel><Probe name=\"k1\"/></KoruvantLevel>"},
                        {"scenes/graphics.xml", "<Graphics><Probe name=\"rg\"/></Graphics>"},
                        {"scenes/inc.xml", "<Logic><Probe name=\"outside\"/></Logic>"},
                        {"scenes/nothing.xml", "<Scene><Graphics><Probe name=\"g\"/></Graphics></Scene>"}});
    ProbeLogicLoader logicLoader(&sys.system, &graphics, &logic, &journal);
    ProbeGraphicsLoader graphicsLoader(&sys.system, &graphics, &journal);
    StderrCapture log;
    // Without a section name the graphics loader reads the Graphics section, here g1 and g2 from
    // both.xml.
    EXPECT_EQ(graphicsLoader.load("world", "scenes/both.xml"), 0);
    EXPECT_EQ(logicLoader.load("world", "scenes/both.xml", "Logic"), 0);
    EXPECT_EQ(logicLoader.load("world", "scenes/logic.xml", "Logic"), 0);
    // A root whose name equals the requested section is read as that section, so level.xml yields
    // k1 under "KoruvantLevel".
    EXPECT_EQ(logicLoader.load("world", "scenes/level.xml", "KoruvantLevel"), 0);
    EXPECT_EQ(graphicsLoader.load("world", "scenes/graphics.xml"), 0);
    // Root "Scene" without the section, and a root of another name.
    EXPECT_EQ(logicLoader.load("world", "scenes/nothing.xml", "Logic"), 0);
    // A root of another name, or a Scene root lacking the section, still returns 0 with an empty
    // record and logs nothing.
    EXPECT_EQ(logicLoader.load("world", "scenes/graphics.xml", "Logic"), 0);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(records(graphicsLoader), (Lines{"1 0 scenes/both.xml [g1 g2]", "1 0 scenes/graphics.xml [rg]"}));
    EXPECT_EQ(records(logicLoader),
              (Lines{"1 0 scenes/both.xml [l1]", "1 0 scenes/logic.xml [r1 r2]", "1 0 scenes/level.xml [k1]",
                     "1 0 scenes/nothing.xml []", "1 0 scenes/graphics.xml []"}));
}

TEST_F(SceneLoader, IncludesNumberDepthFirstAcrossFoldersAndPackages) {
    sys.mount("world", {{"scenes/a/top.xml",
                         "<Logic><Probe name=\"t1\"/><Include file=\"../b/inc.xml\"/><Probe name=\"t2\"/>"
                         "<Include file=\"other:../c/inc.xml\"/><Probe name=\"t3\"/>"
                         "<Include file=\"missing.xml\"/><Include file=\"../../../../secret.xml\"/></Logic>"},
                        {"scenes/b/inc.xml", "<Logic><Probe name=\"b\"/><Include file=\"deeper/x.xml\"/></Logic>"},
                        {"scenes/b/deeper/x.xml", "<Logic><Probe name=\"x\"/></Logic>"}});
    sys.mount("other", {{"scenes/c/inc.xml", "<Logic><Probe name=\"c\"/><Include file=\"d.xml\"/></Logic>"},
                        {"scenes/c/d.xml", "<Logic><Probe name=\"d\"/></Logic>"}});
    ProbeLogicLoader loader(&sys.system, &graphics, &logic, &journal);
    StderrCapture log;
    // Includes are numbered in the order they are opened, depth first: top is 1, ../b/inc.xml is
    // 2, its deeper/x.xml is 3 with includer 2, then other:../c/inc.xml is 4 and its d.xml is 5
    // with includer 4. Paths resolve against the including document's folder, and d.xml stays in
    // package other without naming it.
    EXPECT_EQ(loader.load("world", "scenes/a/top.xml", "Logic"), 0);
    // An include that cannot be opened is logged with its resolved path, scenes/a/missing.xml, and
    // the load still returns 0.
    EXPECT_EQ(occurrences(log.text(), "EngineObjectLoader: Failed to open: \"world\" \"scenes/a/missing.xml\""), 1);
    // A path that climbs out of its package opens nothing.
    EXPECT_EQ(occurrences(log.text(), "EngineObjectLoader: Failed to open: \"world\" \"scenes/../secret.xml\""), 1);
    EXPECT_EQ(records(loader),
              (Lines{"1 0 scenes/a/top.xml [t1 t2 t3]", "2 1 scenes/b/inc.xml [b]", "3 2 scenes/b/deeper/x.xml [x]",
                     "4 1 other:scenes/c/inc.xml [c]", "5 4 other:scenes/c/d.xml [d]"}));
    // The included package is current while its objects read themselves.
    EXPECT_EQ(journal, (Lines{"t1@world", "b@world", "x@world", "t2@world", "c@other", "d@other", "t3@world"}));
    // Once the load returns, the current package is back to the one the load started in.
    EXPECT_EQ(sys.system.getCurrentPackage(), "world");
}

TEST(SceneConditions, Table) {
    kvtest::SceneSystem sys;
    sys.system.getVariables()->get("mode")->set("fast");
    const struct {
        const char* name;
        const char* condition;
        bool expect;
    } cases[] = {
        {"empty", "", true},
        {"equal", "mode == fast", true},
        {"equal is case-sensitive", "mode == Fast", false},
        {"differs", "mode != slow", true},
        {"does not differ", "mode != fast", false},
        {"runs of blanks", "  mode   ==  fast ", true},
        {"four words", "mode == fast now", true},
        {"two words", "mode ==", true},
        {"other operator", "mode <> fast", true},
        {"missing property is empty", "nosuch == fast", false},
        {"and now exists, empty", "nosuch != fast", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a condition of three blank-separated words "name op value" with == or != is
        // compared, case-sensitively; an empty condition, one of two or four words, or one with
        // another operator all hold.
        EXPECT_EQ(EngineLoaderBase::checkCondition(&sys.system, c.condition), c.expect);
    }
    // Reading a missing property as empty adds it to the variables, so nosuch exists after the
    // last two cases.
    EXPECT_TRUE(sys.system.getVariables()->contains("nosuch"));
}

TEST_F(SceneLoader, PropertiesSteerLaterConditionsAndReferences) {
    // Worked trace: quality starts low, so the first Property's condition holds and sets it to
    // high; the second then sees high and does not set ultra. For the same reason hi.xml is
    // included and lo.xml is not.
    sys.system.getVariables()->get("quality")->set("low");
    sys.mount("world", {{"scenes/p.xml",
                         "<Logic>"
                         "<Property name=\"quality\" default=\"high\" condition=\"quality == low\"/>"
                         "<Property name=\"quality\" default=\"ultra\" condition=\"quality == low\"/>"
                         "<Property name=\"empty\" default=\"\"/>"
                         "<Property name=\"\" default=\"x\"/>"
                         "<Include file=\"hi.xml\" condition=\"quality == high\"/>"
                         "<Include file=\"lo.xml\" condition=\"quality == low\"/>"
                         "<Probe name=\"ref\" value=\"@{quality}\"/>"
                         "<Probe name=\"skipped-not\" value=\"@{later|none}\"/>"
                         "<Property name=\"later\" default=\"set\"/>"
                         "</Logic>"},
                        {"scenes/hi.xml", "<Logic><Probe name=\"hi\"/></Logic>"},
                        {"scenes/lo.xml", "<Logic><Probe name=\"lo\"/></Logic>"}});
    ProbeLogicLoader loader(&sys.system, &graphics, &logic, &journal);
    EXPECT_EQ(loader.load("world", "scenes/p.xml", "Logic"), 0);
    EXPECT_EQ(sys.property("quality"), "high");
    // A Property with an empty default creates no variable.
    EXPECT_FALSE(sys.system.getVariables()->contains("empty"));
    EXPECT_EQ(sys.property("later"), "set");
    EXPECT_EQ(records(loader), (Lines{"1 0 scenes/p.xml [ref skipped-not]", "2 1 scenes/hi.xml [hi]"}));
    auto* ref = static_cast<kvtest::ProbeLogic*>(loader.files[0]->objects[0].get());
    auto* before = static_cast<kvtest::ProbeLogic*>(loader.files[0]->objects[1].get());
    // @{quality} is replaced with the value current when the object reads itself, high.
    EXPECT_EQ(ref->value, "high");
    // later is set only after this probe, so @{later|none} takes the text after the bar.
    EXPECT_EQ(before->value, "none");
}

TEST_F(SceneLoader, FailuresAreReportedAndNeverRolledBack) {
    sys.mount("world", {{"scenes/f.xml",
                         "<Logic><Probe name=\"a\"/><Nope/><stateMachine/><Probe name=\"bad\" fail=\"true\"/>"
                         "<Probe name=\"b\"/><Include file=\"inner.xml\"/><Include file=\"broken.xml\"/></Logic>"},
                        {"scenes/inner.xml", "<Logic><Probe name=\"i\" fail=\"true\"/><Missing/></Logic>"},
                        {"scenes/broken.xml", "<Logic><Probe name=\"x\"/></Graphics>"},
                        {"scenes/fine.xml", "<Logic><Probe name=\"f\"/><Include file=\"inner.xml\"/></Logic>"}});
    ProbeLogicLoader loader(&sys.system, &graphics, &logic, &journal);
    StderrCapture log;
    testing::internal::CaptureStdout();
    // Any failure makes the whole load return -1, yet loading goes on after each one: b and both
    // includes are still read.
    EXPECT_EQ(loader.load("world", "scenes/f.xml", "Logic"), -1);
    std::string out = testing::internal::GetCapturedStdout();
    std::string text = log.text();
    const struct {
        const char* line;
        int count;
    } reports[] = {{"Failed to create object: Nope\n", 1},
                   {"Failed to create object: stateMachine\n", 1},
                   {"Failed to deserialize object: Probe\n", 2},
                   {"Failed to create object: Missing\n", 1},
                   {"Error parsing \"scenes/broken.xml\"\n", 1}};
    // The lower-case stateMachine is reported as an unknown type just like Nope; the two
    // deserialize failures are bad and i, the latter inside inner.xml.
    for (const auto& r : reports) EXPECT_EQ(occurrences(text, r.line), r.count) << r.line;
    // The failed element is shown in the log, never on the standard output.
    EXPECT_EQ(out, "");
    // On its own line, its closing line break kept as one: an empty line
    // follows it.
    EXPECT_NE(text.find("The object's element: <Probe name=\"bad\" fail=\"true\"/>\n\n[t/dt"), std::string::npos)
        << text;
    // The failing objects went at once; everything else stays.
    EXPECT_EQ(journal, (Lines{"a@world", "bad@world", "~bad", "b@world", "i@world", "~i"}));
    // A document that fails to parse keeps its record, as number 3 with no objects, and inner.xml
    // keeps one though its only probe failed.
    EXPECT_EQ(records(loader),
              (Lines{"1 0 scenes/f.xml [a b]", "2 1 scenes/inner.xml []", "3 1 scenes/broken.xml []"}));
    // The failed objects left no subscription behind.
    journal.clear();
    for (const char* name : {"a:ping", "bad:ping", "i:ping"}) logic.getMessageBoard()->post(name);
    logic.update(true, 0.016f);
    EXPECT_EQ(journal, (Lines{"a:ping"}));
    // Failures inside an included document leave the includer's result.
    testing::internal::CaptureStdout();
    EXPECT_EQ(loader.load("world", "scenes/fine.xml", "Logic"), 0);
    testing::internal::GetCapturedStdout();
}

// A package cannot forge a result line: the element of a failed object is
// logged on one line with its line breaks escaped, and nothing reaches the
// standard output.
TEST_F(SceneLoader, AFailedElementIsLoggedOnOneEscapedLine) {
    sys.mount("world",
              {{"scenes/s.xml",
                "<Logic><Probe name=\"x&#10;Koruvant score: 99-99\" note=\"a\nb\tc\" fail=\"true\"/></Logic>"}});
    ProbeLogicLoader loader(&sys.system, &graphics, &logic, &journal);
    StderrCapture log;
    testing::internal::CaptureStdout();
    // The load's result is not checked here; only what reaches standard output and the log is.
    loader.load("world", "scenes/s.xml", "Logic");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string text = log.text();
    // The &#10; entity puts a real line break into the name; it must not start a new log line,
    // where "Koruvant score" would look like a line of its own.
    EXPECT_EQ(text.find("\nKoruvant score"), std::string::npos) << text;
    EXPECT_NE(text.find("x\\nKoruvant score: 99-99"), std::string::npos) << text;
    // A literal line break in an attribute is logged as \n and a tab as \x09 inside the element.
    EXPECT_NE(text.find("a\\nb\\x09c"), std::string::npos) << text;
}

TEST_F(SceneLoader, LoadingWithoutAnEngineStops) {
    sys.mount("world", {{"scenes/l.xml", "<Logic/>"}});
    ProbeLogicLoader loader(&sys.system, &graphics, nullptr, &journal);
    // With no logic engine the load aborts with a message mentioning "engine" instead of returning
    // an error.
    EXPECT_DEATH(loader.load("world", "scenes/l.xml", "Logic"), "engine");
}

TEST_F(SceneLoader, MissingDocumentLeavesNoRecord) {
    sys.mount("world", {});
    ProbeLogicLoader loader(&sys.system, &graphics, &logic, &journal);
    StderrCapture log;
    // A document that cannot be opened is only logged: the result is 0 and no record is made.
    EXPECT_EQ(loader.load("world", "scenes/none.xml", "Logic"), 0);
    EXPECT_EQ(occurrences(log.text(), "EngineObjectLoader: Failed to open: \"world\" \"scenes/none.xml\""), 1);
    EXPECT_TRUE(loader.files.empty());
}

TEST_F(SceneLoader, GraphicsFileBitFollowsTheDocument) {
    sys.mount("world", {{"scenes/g.xml",
                         "<Graphics><Probe name=\"a\"/><Include file=\"inc.xml\"/><Probe name=\"b\" fail=\"true\"/>"
                         "<Probe name=\"c\"/><Probe name=\"d\" fail=\"true\"/></Graphics>"},
                        {"scenes/inc.xml", "<Graphics><Probe name=\"i\"/></Graphics>"}});
    ProbeGraphicsLoader loader(&sys.system, &graphics, &journal);
    StderrCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(loader.load("world", "scenes/g.xml"), -1);
    testing::internal::GetCapturedStdout();
    // Each entry pairs a probe with the number it noted while reading: 2 for g.xml, 4 inside
    // inc.xml, and 2 again once the include ends. The failed probes b and d are destroyed right
    // after their own entry.
    EXPECT_EQ(journal, (Lines{"a:2", "i:4", "b:2", "~b", "c:2", "d:2", "~d"}));
    // After the load the engine's current file bit is back to kNoFileBit, even though the load
    // failed.
    EXPECT_EQ(graphics.currentFileBit, int32_t(GraphicsEngine::kNoFileBit));
    // A failed object is out of the engine before it goes.
    EXPECT_EQ(graphics.findGraphics("b"), nullptr);
    EXPECT_EQ(graphics.findGraphics("d"), nullptr);
    EXPECT_NE(graphics.findGraphics("c"), nullptr);
    // What stays registered is a, i and c, three objects.
    EXPECT_EQ(graphics.opaque.size(), 3u);
}

TEST_F(SceneLoader, SecondLoadNumbersFromOneAndKeepsTheFirst) {
    sys.mount("world", {{"scenes/a.xml", "<Graphics><Probe name=\"a\"/><Include file=\"b.xml\"/></Graphics>"},
                        {"scenes/b.xml", "<Graphics><Probe name=\"b\"/></Graphics>"}});
    ProbeGraphicsLoader loader(&sys.system, &graphics, &journal);
    // Loading the same document twice creates every object again.
    EXPECT_EQ(loader.load("world", "scenes/a.xml"), 0);
    EXPECT_EQ(loader.load("world", "scenes/a.xml"), 0);
    // Records of both loads pile up in files, and each load numbers its documents from 1 again.
    EXPECT_EQ(records(loader),
              (Lines{"1 0 scenes/a.xml [a]", "2 1 scenes/b.xml [b]", "1 0 scenes/a.xml [a]", "2 1 scenes/b.xml [b]"}));
    EXPECT_EQ(journal, (Lines{"a:2", "b:4", "a:2", "b:4"}));
    // The objects of both loads, a and b twice, remain in the engine.
    EXPECT_EQ(graphics.opaque.size(), 4u);
}

TEST_F(SceneLoader, DestroysLastOpenedDocumentFirstAndLastCreatedObjectFirst) {
    sys.mount("world", {{"scenes/a.xml",
                         "<Graphics><Probe name=\"a1\"/><Include file=\"b.xml\"/><Probe name=\"a2\"/></Graphics>"},
                        {"scenes/b.xml", "<Graphics><Probe name=\"b1\"/><Probe name=\"b2\"/></Graphics>"}});
    {
        ProbeGraphicsLoader loader(&sys.system, &graphics, &journal);
        EXPECT_EQ(loader.load("world", "scenes/a.xml"), 0);
        journal.clear();
    }
    // Destroying the loader removes documents newest first (b.xml, opened second) and, within each
    // document, objects newest first.
    EXPECT_EQ(journal, (Lines{"~b2", "~b1", "~a2", "~a1"}));
    // Nothing of them is left in the engine.
    EXPECT_TRUE(graphics.opaque.empty());
    EXPECT_EQ(graphics.findGraphics("a1"), nullptr);
}

TEST_F(SceneLoader, IncludesAreBoundedInDepthAndNumber) {
    std::string tenSelf = "<Logic><Probe name=\"p\"/>";
    for (int i = 0; i < 10; ++i) tenSelf += "<Include file=\"ten.xml\"/>";
    tenSelf += "</Logic>";
    sys.mount("world", {{"scenes/self.xml", "<Logic><Probe name=\"s\"/><Include file=\"self.xml\"/></Logic>"},
                        {"scenes/ping.xml", "<Logic><Include file=\"pong.xml\"/></Logic>"},
                        {"scenes/pong.xml", "<Logic><Include file=\"ping.xml\"/></Logic>"},
                        {"scenes/ten.xml", tenSelf}});
    ProbeLogicLoader loader(&sys.system, &graphics, &logic, &journal);
    {
        StderrCapture log;
        EXPECT_EQ(loader.load("world", "scenes/self.xml", "Logic"), 0);
        // The first document and sixteen levels below it.
        EXPECT_EQ(loader.files.size(), 17u);
        EXPECT_EQ(loader.files.last()->id, 17);
        // The refused level is logged once, naming both the including and the included path.
        EXPECT_EQ(occurrences(log.text(), "deeper than 16 levels, not loaded"), 1);
        EXPECT_NE(log.text().find("\"scenes/self.xml\" includes \"scenes/self.xml\" deeper"), std::string::npos);
    }
    {
        StderrCapture log;
        EXPECT_EQ(loader.load("world", "scenes/ping.xml", "Logic"), 0);
        // Records keep piling up across loads; ping and pong including each other reach the same
        // depth limit and add another 17.
        EXPECT_EQ(loader.files.size(), 17u + 17u);
        EXPECT_EQ(occurrences(log.text(), "deeper than 16 levels"), 1);
    }
    {
        StderrCapture log;
        EXPECT_EQ(loader.load("world", "scenes/ten.xml", "Logic"), 0);
        // ten.xml includes itself ten times per level, so the depth limit alone would allow far
        // too many documents; the count stops at kMaxIncludesPerLoad (1024 in the log text),
        // giving the first document plus 1024 includes and a single refusal line.
        EXPECT_EQ(loader.files.size(), 17u + 17u + 1u + size_t(kMaxIncludesPerLoad));
        EXPECT_EQ(occurrences(log.text(), "past 1024 includes in one load, not loaded"), 1);
    }
}

TEST_F(SceneLoader, LogicObjectsGetTheLoadersEnginesAndSoundObjectsTheirs) {
    sys.mount("world", {{"scenes/l.xml",
                         "<Logic><StateMachine name=\"sm\"><State name=\"init\"/></StateMachine>"
                         "<MsgForwarder name=\"fw\"/><ObjectList name=\"ol\" file=\"cam.xml\"/>"
                         "<CameraLogic name=\"cl\" target=\"cam\"/></Logic>"},
                        {"scenes/cam.xml", "<Graphics><Camera name=\"cam\"/></Graphics>"},
                        {"scenes/s.xml", "<Sounds><MusicMixer name=\"music\"/></Sounds>"}});
    // The loader here creates real logic objects rather than probes; ObjectList reads cam.xml and
    // CameraLogic names that document's camera as its target.
    EngineObjectLoader<LogicBase> loader(&sys.system, &graphics, &logic);
    StderrCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(loader.load("world", "scenes/l.xml", "Logic"), 0) << log.text();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(records(loader), (Lines{"1 0 scenes/l.xml [sm fw ol cl]"}));
    // Sound objects read themselves with the loader's audio system, sound
    // engine and logic engine.
    kvtest::RecordingAudioSystem audio;
    SoundEngine sounds(&sys.system, &audio);
    // The sound loader takes the audio system, logic engine and sound engine its objects read
    // themselves with.
    EngineObjectLoader<SoundBase> soundLoader(&sys.system, &audio, &logic, &sounds);
    EXPECT_EQ(soundLoader.load("world", "scenes/s.xml"), 0);
    EXPECT_EQ(records(soundLoader), (Lines{"1 0 scenes/s.xml [music]"}));
    ASSERT_EQ(sounds.objects.size(), 1u);
    // The mixer the loader created is the same object the sound engine finds by name.
    EXPECT_EQ(sounds.find("music"), soundLoader.files[0]->objects[0].get());
    // Neither the logic load nor the sound load wrote anything to the log.
    EXPECT_EQ(log.text(), "");
}

}  // namespace
