// logicrun: runs a logic document without a window. It reads the document's
// StateMachine, MsgForwarder, Include and Property elements into one logic
// engine, steps the engine at a fixed time step for a number of frames
// (with the pass-0 render callbacks once per frame, as a rendered frame
// would), posts the given messages at the given frames, prints every
// delivered message with its frame number and value text, and finally the
// message board's table.
//
// With --analyze it instead replays a level script the way the heads-up
// display does before a run (KoruvantLevelAnalyzer) and prints the levels
// and sub-levels with their start and end times.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KoruvantLevelAnalyzer.h"
#include "Logic/LogicEngine.h"
#include "Logic/MsgForwarder.h"
#include "Logic/StateMachine.h"
#include "core/Log.h"
#include "core/NumberText.h"
#include "core/PropertyTable.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/RegularFile.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "platform/linux/LinuxSystem.h"

namespace {

const int kMaxIncludeDepth = 8;
// The depth cap alone still lets a document that includes itself n times
// load n^8 documents: the whole load takes at most this many includes.
const int kMaxIncludes = 256;

void usage(FILE* out) {
    fprintf(out,
            "usage: logicrun [options] FILE\n"
            "Runs the logic document FILE headless and prints every delivered message.\n"
            "  --frames N         frames to run (default 60)\n"
            "  --dt SECONDS       time step of a frame (default 0.016)\n"
            "  --post F:MESSAGE   post MESSAGE (text form: name,values) before frame F; repeatable\n"
            "  --no-dump          leave out the message board's table at the end\n"
            "  --help             this text\n"
            "Output lines: \"FRAME NAME [VALUE]\"; frames count from 0.\n"
            "\n"
            "usage: logicrun --analyze PACKAGE OBJECT:STATE [--levels PATH]\n"
            "Replays the level script PATH (default scenes/levels.xml) of the resource package PACKAGE (a\n"
            "folder or a .qvpkg file) headless, starting the state machine OBJECT in STATE, as the heads-up\n"
            "display does, and prints every level with its sub-levels:\n"
            "  \"level MAJOR\", then \"  MAJOR-MINOR index I start SECONDS end SECONDS\" per sub-level,\n"
            "  then \"entries N\" and \"gameover reached\" or \"gameover not reached\".\n"
            "Exits 0 when the replay reached game over, 1 otherwise.\n");
}

struct Post {
    int frame;
    std::string text;
};

class Runner {
public:
    Runner() : engine(nullptr, "logicrun"), graphics(nullptr, nullptr, "logicrun") {}
    ~Runner() {
        // Objects go before the engines they registered with.
        objects.clear();
    }

    bool loadFile(const std::string& path, const std::string& baseDir, int depth) {
        String read;
        if (!readRegularFile(path.c_str(), read, "logicrun")) {
            logError("logicrun: cannot read \"%s\"", path.c_str());
            return false;
        }
        texts.push_back(std::unique_ptr<std::string>(new std::string(read.c_str(), read.length())));
        const std::string& text = *texts.back();
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &properties, nullptr);
        if (v.state() != QuickXmlDocument::Complete || !v.enterFirstChild() || !v.next()) {
            logError("logicrun: \"%s\" is not a complete XML document", path.c_str());
            return false;
        }
        bool ok = true;
        if (v.enterFirstChild()) {
            while (v.next()) ok = loadElement(v, baseDir, depth) && ok;
            v.leave();
        }
        return ok;
    }

    bool loadElement(QuickXmlTreeVisitor& v, const std::string& baseDir, int depth) {
        String element = v.name();
        if (element == "Property") {
            String name, value;
            v.attr("name", &name).attr("value", &value);
            if (name.isEmpty()) {
                logError("logicrun: Property without a name skipped");
                return true;
            }
            properties.get(name)->set(value);
            return true;
        }
        if (element == "Include") {
            String file;
            v.attr("file", &file);
            // Included documents stay inside the folder of the top document.
            std::string f = file.c_str();
            if (f.empty() || f[0] == '/' || f.find("..") != std::string::npos) {
                logError("logicrun: Include \"%s\" refused: a relative path inside the document's folder is needed",
                         file.c_str());
                return false;
            }
            if (depth >= kMaxIncludeDepth) {
                logError("logicrun: Include \"%s\" nested too deeply", file.c_str());
                return false;
            }
            if (includes >= kMaxIncludes) {
                logError("logicrun: Include \"%s\" refused: more than %d includes in one load", file.c_str(),
                         kMaxIncludes);
                return false;
            }
            ++includes;
            return loadFile(baseDir + "/" + f, baseDir, depth + 1);
        }
        LogicBase* object = nullptr;
        if (element == "StateMachine")
            object = new StateMachine();
        else if (element == "MsgForwarder")
            object = new MsgForwarder();
        if (!object) {
            logError("logicrun: unknown element \"%s\" skipped", element.c_str());
            return true;
        }
        objects.push_back(std::unique_ptr<LogicBase>(object));
        if (object->deSerialize(nullptr, nullptr, &graphics, nullptr, &engine, v, false) != 0) {
            logError("Failed to deserialize object: %s", element.c_str());
            objects.pop_back();
        }
        return true;
    }

    void run(int frames, float dt, const std::vector<Post>& posts, bool dump) {
        int frame = 0;
        RefPtr<Token> journal = engine.getMessageBoard()->observe(
            "*", makeMessageFnCallback([&frame](const Message* m) {
                String text = m->value.toText();
                printf("%d %s%s%s\n", frame, m->name.c_str(), text.isEmpty() ? "" : " ", text.c_str());
            }));
        RenderInfo info;
        for (frame = 0; frame < frames; ++frame) {
            for (const Post& p : posts) {
                if (p.frame != frame) continue;
                String name;
                MessageValue value;
                parseMessageSpec(p.text.c_str(), name, value);
                engine.getMessageBoard()->post(name) = value;
            }
            engine.update(true, dt);
            engine.lateUpdate();
            for (size_t i = 0; i < graphics.renderCallbacks.size(); ++i)
                graphics.renderCallbacks[i]->renderCallback(0, info);
        }
        journal.reset();
        if (dump) {
            Vector<String, 10> lines;
            engine.getMessageBoard()->dumpLines(lines);
            printf("MessageBoard: %s\n", engine.getMessageBoard()->getName().c_str());
            for (size_t i = 0; i < lines.size(); ++i) printf("%s\n", lines[i].c_str());
        }
    }

private:
    PropertyTable properties;
    LogicEngine engine;
    GraphicsEngine graphics;
    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<std::unique_ptr<LogicBase>> objects;
    int includes = 0;
};

// Numbers on the command line are taken only whole: "abc", "12x" or an
// empty text is an error, not 0.
// A frame count or number: a whole number in 0..INT_MAX.
bool parseFrameCount(const char* text, int& out) {
    long v = 0;
    if (!parseLongText(text, v) || v < 0 || v > INT_MAX) return false;
    out = int(v);
    return true;
}

// Seconds: a finite number, not negative.
bool parseSeconds(const char* text, float& out) {
    double v = 0.0;
    if (!parseFiniteText(text, v) || v < 0.0 || v > 1e30) return false;
    out = float(v);
    return true;
}

int badNumber(const char* option, const char* wanted, const char* got) {
    fprintf(stderr, "logicrun: %s needs %s, got \"%s\"\n", option, wanted, got);
    return 2;
}

}  // namespace

// The analyzer mode: 0 when the replay reached game over.
int analyze(const std::string& package, const std::string& start, const std::string& levels) {
    size_t colon = start.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == start.size() ||
        start.find(':', colon + 1) != std::string::npos) {
        fprintf(stderr, "logicrun: --analyze needs OBJECT:STATE, got \"%s\"\n", start.c_str());
        return 2;
    }
    LinuxSystem system;
    system.addResourcePackage("world", package.c_str());
    KoruvantLevelAnalyzer::Report report;
    KoruvantLevelAnalyzer analyzer(&system);
    bool ok = analyzer.analyze(("world:" + levels).c_str(), start.substr(0, colon).c_str(),
                               start.substr(colon + 1).c_str(), report);
    for (const auto& level : report.levels) {
        printf("level %d\n", level.major);
        for (const auto& sub : level.subLevels)
            printf("  %s index %d start %.3f end %.3f\n", sub.level.toString().c_str(), sub.index, sub.start, sub.end);
    }
    printf("entries %d\n", report.entryCount);
    printf("gameover %s\n", analyzer.reachedGameOver() ? "reached" : "not reached");
    return ok && analyzer.reachedGameOver() ? 0 : 1;
}

// What one run of the tool does, from its switches: the analyzer mode
// (--analyze PACKAGE PATH:NAME) or a logic document run for some frames.
struct LogicrunOptions {
    bool help = false;
    bool analyzeMode = false;
    std::string levels = "scenes/levels.xml";
    std::vector<std::string> analyzeArgs;
    int frames = 60;
    float dt = 0.016f;
    bool dump = true;
    std::vector<Post> posts;
    std::string file;

    // 0 when the switches can be used, else the exit status (2), with a
    // line naming the bad switch.
    int parse(int argc, char** argv) {
        if (argc >= 2 && std::string(argv[1]) == "--analyze") {
            analyzeMode = true;
            for (int i = 2; i < argc; ++i) {
                std::string a = argv[i];
                if (a == "--levels" && i + 1 < argc)
                    levels = argv[++i];
                else
                    analyzeArgs.push_back(a);
            }
            return analyzeArgs.size() == 2 ? 0 : 2;
        }
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--help") {
                help = true;
            } else if (a == "--frames" && i + 1 < argc) {
                if (!parseFrameCount(argv[++i], frames)) return badNumber("--frames", "a frame count", argv[i]);
            } else if (a == "--dt" && i + 1 < argc) {
                if (!parseSeconds(argv[++i], dt)) return badNumber("--dt", "a finite number of seconds", argv[i]);
            } else if (a == "--no-dump") {
                dump = false;
            } else if (a == "--post" && i + 1 < argc) {
                std::string p = argv[++i];
                size_t colon = p.find(':');
                if (colon == std::string::npos || colon == 0) {
                    fprintf(stderr, "logicrun: --post needs FRAME:MESSAGE, got \"%s\"\n", p.c_str());
                    return 2;
                }
                int frame = 0;
                if (!parseFrameCount(p.substr(0, colon).c_str(), frame))
                    return badNumber("--post", "a frame number before ':'", p.c_str());
                posts.push_back(Post{frame, p.substr(colon + 1)});
            } else if (!a.empty() && a[0] == '-') {
                fprintf(stderr, "logicrun: unknown option %s\n", a.c_str());
                return 2;
            } else {
                file = a;
            }
        }
        return help || !file.empty() ? 0 : 2;
    }
};

int main(int argc, char** argv) {
    LogicrunOptions o;
    if (int status = o.parse(argc, argv)) {
        usage(stderr);
        return status;
    }
    if (o.help) {
        usage(stdout);
        return 0;
    }
    if (o.analyzeMode) return analyze(o.analyzeArgs[0], o.analyzeArgs[1], o.levels);
    std::string dir = ".";
    size_t slash = o.file.rfind('/');
    if (slash != std::string::npos) dir = o.file.substr(0, slash);
    Runner runner;
    if (!runner.loadFile(o.file, dir, 0)) return 1;
    runner.run(o.frames, o.dt, o.posts, o.dump);
    return 0;
}
