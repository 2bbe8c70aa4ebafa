#pragma once
// Small helpers shared by every test program.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/Log.h"

namespace kvtest {

// Waits on work that runs on other threads (the planet's, the terrain's and
// the meadow's jobs, a child process) are bounded by wall time, generous
// enough for a loaded machine under a sanitizer: frames or polls alone run
// out early on a fast build whose worker is starved.
constexpr double kWorkerWaitSeconds = 300.0;
// A whole run of the main package to its result: below the test runner's
// own time-out of real-GL tests (2600 s, cmake/Koruvant.cmake), so that a
// run that does not end says where it stood; generous, since several whole
// runs share a loaded machine's cores (under the sanitizers, with six cores
// shared by twice as many jobs, the whole script took 1416 s at 16×16).
constexpr double kWholeRunSeconds = 2400.0;
// Work that should take milliseconds: a hang fails within this.
constexpr double kQuickWorkSeconds = 30.0;

// Wall time since construction.
class WallClock {
public:
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

private:
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Runs work on a thread of its own and waits at most seconds of wall time
// for it to return. Past the bound the test fails naming what, and the
// test program ends there with status 1: the hung work may still be using
// the test's objects, so nothing can safely go on (nor wait for a test
// runner's time-out of minutes).
void finishWithin(double seconds, const char* what, const std::function<void()>& work);

// The logger's debug lines on (or off) while it lives; the setting it found
// comes back after.
class DebugLog {
public:
    explicit DebugLog(bool on = true) : was(logDebugEnabled()) { logSetDebug(on); }
    ~DebugLog() { logSetDebug(was); }
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

private:
    bool was;
};

// Absolute path of a fixture below tests/data.
std::string dataPath(const std::string& relative);

// A file of the main package by its path inside the package: its source
// below data/main, or the file the build generates (meshes, textures).
// Empty when neither exists.
std::string mainPackageFile(const std::string& path);

// The names of the files of one folder of the main package (say "shaders"):
// its sources below data/main and the files the build generates there,
// sorted, without sub-folders.
std::vector<std::string> mainPackageFolder(const std::string& folder);

// Reads a whole file into a std::string; empty when it cannot be read.
std::string readFile(const std::string& path);

// Exit status and standard output of a command-line tool run through the
// shell; its standard error is dropped. status is -1 when it did not exit.
struct ToolRun {
    int status;
    std::string out;
    // What the program wrote to the standard error stream.
    std::string err;
};
ToolRun runTool(const std::string& program, const std::string& args);

// Captures what the program writes to the standard error stream (the log)
// between construction and text().
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text();

private:
    int savedFd = -1;
    int tmpFd = -1;
    bool done = false;
    std::string captured;
};

}  // namespace kvtest
