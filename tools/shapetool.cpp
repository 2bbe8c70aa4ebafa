// shapetool: reads a character's shape file from a resource package with
// the shape's own reader, builds its armature and prints its bones, its
// actions and the skinning matrices of the pose at a given time. There is no
// GL context: the armature has no debug program and logs so once.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Graphics/ActionShape.h"
#include "Graphics/Armature.h"
#include "ToolOptions.h"
#include "platform/linux/LinuxSystem.h"
#include "system/ZlibDecoder.h"

namespace {

// Its description of the output lines must match the formats that printBones, printActions,
// printMatrices and main actually print, so a change to one needs the same change in the other.
void usage(FILE* out) {
    std::fprintf(out,
                 "usage: shapetool [--time S] [--action NAME] PACKAGE DOCUMENT\n"
                 "Reads the shape file DOCUMENT (scenes/NAME.xml, or NAME.xml below scenes/)\n"
                 "of PACKAGE (a package folder or .qvpkg file) as the character reads it and\n"
                 "prints its bones, its actions and its skinning matrices.\n"
                 "  --action NAME    start the action NAME at time 0 (repeatable, in order)\n"
                 "  --time S         the pose S seconds later (default 0: the rest pose), reached\n"
                 "                   in the character's own sub-steps\n"
                 "  --help           this text\n"
                 "Output: \"bones N\", then \"bone I NAME parent PARENT length L\" (PARENT \"-\"\n"
                 "for a root); \"actions N\", then \"action NAME curves C keys K duration D\"\n"
                 "(seconds to its last key); \"pose time S actions A,B\"; then for every bone\n"
                 "\"matrix I NAME\" and its four rows, and \"tail I X Y Z\" (armature space).\n"
                 "Exit status: 0, 1 when the shape file is refused or an action is unknown,\n"
                 "2 on bad usage.\n");
}

// What one run of the tool prints, from its switches and arguments.
struct ShapetoolOptions {
    // Seconds of animation after the actions start. parse keeps it within 0..3600, and 0 leaves
    // the loaded pose because main then skips animate.
    float time = 0.0f;
    // Action names in command-line order. main checks every name against the shape before starting
    // any, then starts them in this order.
    std::vector<std::string> actions;
    bool help = false;
    std::string package;
    std::string document;

    // Returns false after printing its own message. A value switch given as the last argument
    // fails the i + 1 < argc test and falls through to the unknown-option branch, so a trailing
    // --time is refused as an unknown option.
    bool parse(int argc, char** argv) {
        std::vector<std::string> positional;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--help") {
                help = true;
            } else if (a == "--time" && i + 1 < argc) {
                char* end = nullptr;
                time = std::strtof(argv[++i], &end);
                // end must reach the string's terminator, so trailing text such as 1.5s is
                // refused. !(time >= 0) also rejects NaN, which fails every ordered comparison.
                if (!end || *end || !(time >= 0.0f) || time > 3600.0f) {
                    std::fprintf(stderr, "shapetool: --time takes seconds from 0 to 3600\n");
                    return false;
                }
            } else if (a == "--action" && i + 1 < argc) {
                actions.push_back(argv[++i]);
            } else if (a.compare(0, 2, "--") == 0) {
                std::fprintf(stderr, "shapetool: unknown option %s\n", a.c_str());
                return false;
            } else {
                positional.push_back(a);
            }
        }
        // With --help the positional words are never checked, so --help alone succeeds.
        if (help) return true;
        return takePackageAndDocument("shapetool", positional, package, document);
    }
};

void printBones(const Armature& armature) {
    std::printf("bones %zu\n", armature.bones.size());
    for (size_t i = 0; i < armature.bones.size(); ++i) {
        const Bone& b = *armature.bones[i];
        // A bone with no parent prints - as its parent, which is how the usage text marks a root.
        std::printf("bone %zu %s parent %s length %g\n", i, b.name.c_str(), b.parent ? b.parent->name.c_str() : "-",
                    double(b.length));
    }
}

// keys is the sum over all curves, and the duration is the latest key time across them, starting
// from 0. An action with no keys, or only negative key times, therefore reports duration 0.
void printActions(const ActionShape& shape) {
    std::printf("actions %zu\n", shape.actions.size());
    for (const RefPtr<Action>& a : shape.actions) {
        size_t keys = 0;
        float last = 0.0f;
        for (const RefPtr<Fcurve>& f : a->fcurves) {
            keys += f->keyFrames.size();
            for (const RefPtr<KeyFrame>& k : f->keyFrames)
                if (k->time() > last) last = k->time();
        }
        std::printf("action %s curves %zu keys %zu duration %g\n", a->name.c_str(), a->fcurves.size(), keys,
                    double(last));
    }
}

// Rounding noise below the printed precision is shown as 0, never as -0.
double shown(float v) { return std::fabs(v) < 5e-6f ? 0.0 : double(v); }

// boneMatrices[i] is read alongside bones[i], so both lists share one index. Each matrix prints
// row by row as m(row, column), followed by that bone's tail.
void printMatrices(const Armature& armature) {
    for (size_t i = 0; i < armature.bones.size(); ++i) {
        const Mat4f& m = armature.boneMatrices[i];
        std::printf("matrix %zu %s\n", i, armature.bones[i]->name.c_str());
        for (int row = 0; row < 4; ++row)
            std::printf("  %9.5f %9.5f %9.5f %9.5f\n", shown(m(row, 0)), shown(m(row, 1)), shown(m(row, 2)),
                        shown(m(row, 3)));
        const Vec3f& t = armature.bones[i]->tail;
        std::printf("tail %zu %.5f %.5f %.5f\n", i, shown(t.x), shown(t.y), shown(t.z));
    }
}

}  // namespace

int main(int argc, char** argv) {
    ShapetoolOptions options;
    // A non-negative status ends the run with that exit code. A negative status lets main go on
    // with the parsed options.
    if (int status = readToolOptions(options, argc, argv, &usage); status >= 0) return status;
    // The shape reads its file below "scenes/".
    std::string file = options.document;
    // Only one leading scenes/ is removed: scenes/a.xml becomes a.xml, and a.xml is passed
    // unchanged.
    if (file.compare(0, 7, "scenes/") == 0) file.erase(0, 7);

    LinuxSystem system;
    // The decoders are registered on the system before the package is added and pushed as world,
    // and loadShape reads through that system.
    registerZlibDecoders(&system);
    system.addResourcePackage("world", options.package.c_str());
    system.pushPackage("world");
    ActionShape shape;
    // Any non-zero result from loadShape is taken as a refusal and exits 1 before anything is
    // printed.
    if (shape.loadShape(&system, nullptr, String(file.c_str())) != 0) {
        std::fprintf(stderr, "shapetool: %s of %s is refused\n", options.document.c_str(), options.package.c_str());
        return 1;
    }
    // Every requested name is checked before any output, so an unknown action exits 1 with nothing
    // written to stdout.
    for (const std::string& name : options.actions) {
        bool known = false;
        // known latches true at the first match, and the comparison goes through the shape's
        // String type.
        for (const RefPtr<Action>& a : shape.actions) known = known || a->name == name.c_str();
        if (!known) {
            std::fprintf(stderr, "shapetool: %s has no action %s\n", options.document.c_str(), name.c_str());
            return 1;
        }
    }
    printBones(*shape.armature);
    printActions(shape);
    std::string started;
    // A repeated name is started again each time. started collects the names comma-separated for
    // the pose line, for example a,b.
    for (const std::string& name : options.actions) {
        shape.startAction(String(name.c_str()));
        started += (started.empty() ? "" : ",") + name;
    }
    // At time 0 animate is never called, so the matrices stay as loadShape left them, which the
    // usage text calls the rest pose.
    if (options.time > 0.0f) shape.animate(options.time);
    std::printf("pose time %g actions %s\n", double(options.time), started.empty() ? "-" : started.c_str());
    printMatrices(*shape.armature);
    return 0;
}
