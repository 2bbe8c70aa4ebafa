// scenecheck: loads one scene document of a resource package with the
// benchmark's own scene loaders (graphics objects on a headless GL context)
// and prints what came of it: every document opened with the objects made
// from it, every log line, and the properties the load set. Content authors
// run it on every document they write.
#include <cxxabi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "EngineObjectLoaders.h"
#include "Logic/LogicEngine.h"
#include "ObjectList.h"
#include "ToolOptions.h"
#include "audio/SoundEngine.h"
#include "core/PropertyTable.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "openal/LinuxAudioSystem.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/LinuxSystem.h"
#include "system/PNGDecoder.h"
#include "system/ZlibDecoder.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: scenecheck [options] PACKAGE DOCUMENT\n"
                 "Loads the scene document DOCUMENT (a path inside the package, such as\n"
                 "scenes/cube.xml) of PACKAGE (a package folder or .qvpkg file) with the\n"
                 "benchmark's scene loaders, graphics objects on a headless GL context, and\n"
                 "prints what the load made of it.\n"
                 "  --section NAME   the section to read: Graphics (default) with the graphics\n"
                 "                   loader, Sounds with the sound loader, any other name\n"
                 "                   (Logic, KoruvantLevel) with the logic loader\n"
                 "  --graphics DOC   a graphics document loaded into the same engines before\n"
                 "                   DOCUMENT (repeatable, in order), as the benchmark loads an\n"
                 "                   interface's graphics before its logic; reported first\n"
                 "  --package NAME   the package the document is loaded from (default world);\n"
                 "                   PACKAGE is mounted as common, ui and world\n"
                 "  --legacy         a compatibility context instead of a 3.2 core profile\n"
                 "  --help           this text\n"
                 "Output: \"file ID parent PARENT PATH\" for every document opened, in order,\n"
                 "each followed by \"  CLASS NAME\" for every object made from it (an\n"
                 "ObjectList's sub-scene follows it, indented further); \"log: LINE\" for every\n"
                 "log line; \"property NAME = VALUE\" for every property the load changed;\n"
                 "last \"result R\" (0, or -1 when an element failed).\n"
                 "Exit status: 0 when the load succeeded and logged nothing, 1 when not,\n"
                 "2 on bad usage.\n");
}

// Falls back to the raw type name when demangling fails; std::free is given the null pointer in
// that case, which does nothing.
std::string className(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

// Declared ahead because the LogicBase overload of printObject calls it to print an ObjectList's
// sub-scene, and the template itself calls printObject.
template <class T>
void printRecords(const EngineLoaderCore<T>& loader, const std::string& indent);

// For a LogicBase pointer this non-template overload wins over the template. An ObjectList with a
// loader gets its sub-scene printed four spaces further in: at top level the object line starts
// with two spaces, the sub-scene's file lines with four and their objects with six.
void printObject(LogicBase* object, const std::string& indent) {
    std::printf("%s  %s %s\n", indent.c_str(), className(typeid(*object)).c_str(), object->getName().c_str());
    auto* list = dynamic_cast<ObjectList*>(object);
    if (list && list->loader) printRecords(*list->loader, indent + "    ");
}

// Graphics and sound objects print only their class and name. typeid on the dereferenced pointer
// names the object's own class when the type is polymorphic.
template <class T>
void printObject(T* object, const std::string& indent) {
    std::printf("%s  %s %s\n", indent.c_str(), className(typeid(*object)).c_str(), object->getName().c_str());
}

template <class T>
void printRecords(const EngineLoaderCore<T>& loader, const std::string& indent) {
    // Files print in the loader's order, each followed by the objects made from it.
    for (const auto& file : loader.files) {
        std::printf("%sfile %d parent %d %s\n", indent.c_str(), file->id, file->parentId, file->path.c_str());
        for (const auto& object : file->objects) printObject(object.get(), indent);
    }
}

// Copies the system's variables into a std::map, so the later comparison can look names up and the
// changes print in name order.
std::map<std::string, std::string> properties(System& system) {
    std::map<std::string, std::string> out;
    for (const auto& entry : *system.getVariables()) out[entry.key.c_str()] = entry.value->value.c_str();
    return out;
}

// Sends the log (the standard error stream) into a file until release, so
// that its lines can be printed with the report.
class LogCapture {
public:
    // Flushing first sends text already buffered for stderr to the real stream, not the temporary
    // file. The stream is redirected only when both the temporary file and the saved descriptor
    // exist.
    LogCapture() {
        std::fflush(stderr);
        file = std::tmpfile();
        saved = dup(2);
        if (file && saved >= 0) dup2(fileno(file), 2);
    }
    ~LogCapture() { release(); }
    // Restores the stream and returns the lines, each without its time
    // stamp.
    std::vector<std::string> release() {
        std::vector<std::string> lines;
        // When the descriptor could not be saved, the stream was never redirected, so there is
        // nothing to restore or read.
        if (saved < 0) return lines;
        // This flush must come before the dup2: it pushes text still buffered for stderr into the
        // temporary file.
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        // Marking the descriptor as gone makes the destructor's call to release do nothing after
        // an explicit call.
        saved = -1;
        if (!file) return lines;
        std::rewind(file);
        char buffer[4096];
        // A line longer than the buffer arrives in pieces, and each piece becomes its own entry.
        while (std::fgets(buffer, sizeof buffer, file)) {
            std::string line = buffer;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            // A line such as "[t/dt...] text" keeps only "text". A line with that start but no "]
            // " is kept whole.
            if (line.compare(0, 5, "[t/dt") == 0) {
                size_t end = line.find("] ");
                if (end != std::string::npos) line.erase(0, end + 2);
            }
            lines.push_back(line);
        }
        std::fclose(file);
        file = nullptr;
        return lines;
    }

private:
    FILE* file = nullptr;
    int saved = -1;
};

// What one run of the tool checks, from its switches and arguments.
struct ScenecheckOptions {
    std::string section = "Graphics";
    std::string packageName = "world";
    bool legacy = false;
    bool help = false;
    std::string package;
    std::string document;
    std::vector<std::string> graphicsDocuments;

    // False, with a line naming the fault, when the switches or arguments
    // cannot be used.
    bool parse(int argc, char** argv) {
        // A value-taking switch given as the last argument has no value, so it falls through to
        // the unknown-option branch and is reported there.
        std::vector<std::string> positional;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--help") {
                help = true;
            } else if (a == "--legacy") {
                legacy = true;
            } else if (a == "--graphics" && i + 1 < argc) {
                graphicsDocuments.push_back(argv[++i]);
            } else if ((a == "--section" || a == "--package") && i + 1 < argc) {
                (a == "--section" ? section : packageName) = argv[++i];
            } else if (a.compare(0, 2, "--") == 0) {
                std::fprintf(stderr, "scenecheck: unknown option %s\n", a.c_str());
                return false;
            } else {
                positional.push_back(a);
            }
        }
        // With --help the other checks are skipped, so "--help" alone is accepted.
        if (help) return true;
        if (section.empty() || packageName.empty()) {
            std::fprintf(stderr, "scenecheck: the section and the package name cannot be empty\n");
            return false;
        }
        return takePackageAndDocument("scenecheck", positional, package, document);
    }
};

}  // namespace

int main(int argc, char** argv) {
    ScenecheckOptions options;
    // A status of zero or more means the tool should exit now with it, for help or bad usage. A
    // negative status means go on.
    if (int status = readToolOptions(options, argc, argv, &usage); status >= 0) return status;
    const std::string& section = options.section;
    const std::string& packageName = options.packageName;

    HeadlessSurface host;
    // The GL context lives on a 16 by 16 headless surface.
    if (!host.create(options.legacy ? HostSurface::Legacy : HostSurface::Core32, 16, 16)) return 1;

    int result = 0;
    std::vector<std::string> log;
    {
        LinuxSystem system;
        registerPNGDecoder(&system);
        registerZlibDecoders(&system);
        // The one package serves all three mount names, so documents that name common or ui
        // resolve into it too.
        for (const char* mount : {"common", "ui", "world"}) system.addResourcePackage(mount, options.package.c_str());
        system.pushPackage(packageName.c_str());
        GLStateImpl context(true);
        context.setShaderPath(String("shaders/"));
        context.setTexturePath(String("textures/"));
        GraphicsEngine graphics(&system, &context, "world");
        LogicEngine logic(&system, "world");
        SoundEngine sounds(&system, nullptr);
        // Taken before any loading, so only properties the load sets or changes are reported.
        std::map<std::string, std::string> before = properties(system);

        String package(packageName.c_str());
        String path(options.document.c_str());
        // Started after the engines exist, so only lines logged by the loads are captured and
        // decide the exit status.
        LogCapture capture;
        std::fflush(stdout);
        // Declared before the document's own loader, so that they outlive
        // the objects that refer to theirs.
        std::vector<std::unique_ptr<EngineObjectLoader<GraphicsBase>>> loadedFirst;
        // Each graphics document gets its own loader, kept in loadedFirst until the end of the
        // block. A later failure's code replaces an earlier one in result.
        for (const std::string& document : options.graphicsDocuments) {
            loadedFirst.emplace_back(new EngineObjectLoader<GraphicsBase>(&system, &graphics));
            int r = loadedFirst.back()->load(package, String(document.c_str()));
            printRecords(*loadedFirst.back(), "");
            if (r != 0) result = r;
        }
        if (section == "Graphics") {
            EngineObjectLoader<GraphicsBase> loader(&system, &graphics);
            // Records are printed even when the load fails, showing how far it got.
            int r = loader.load(package, path);
            if (r != 0) result = r;
            printRecords(loader, "");
        } else if (section == "Sounds") {
            // The sound objects load through the silent back end the
            // universe makes, started before and stopped after, as there.
            RefPtr<AudioSystem> audio(createLinuxAudioSystem());
            // Started before the sound loader is built and stopped only after its records are
            // printed.
            audio->start();
            EngineObjectLoader<SoundBase> loader(&system, audio.get(), &logic, &sounds);
            int r = loader.load(package, path);
            if (r != 0) result = r;
            printRecords(loader, "");
            audio->stop();
        } else {
            EngineObjectLoader<LogicBase> loader(&system, &graphics, &logic);
            // Unlike the other two loaders, the logic loader is told the section to read, such as
            // Logic or KoruvantLevel.
            int r = loader.load(package, path, String(section.c_str()));
            if (r != 0) result = r;
            printRecords(loader, "");
        }
        // Released before printing, so the report's lines reach the real stdout and stderr stays
        // restored for the rest of the run.
        log = capture.release();
        for (const std::string& line : log) std::printf("log: %s\n", line.c_str());
        // Only names present after the load are visited, so a property the load removed is not
        // reported. A new property counts as changed unless its value is empty.
        for (const auto& p : properties(system)) {
            auto old = before.find(p.first);
            std::string was = old == before.end() ? "" : old->second;
            if (p.second != was) std::printf("property %s = %s\n", p.first.c_str(), p.second.c_str());
        }
        std::printf("result %d\n", result);
    }
    host.destroy();
    // Any captured log line makes the run fail, even when every load returned 0.
    return result == 0 && log.empty() ? 0 : 1;
}
