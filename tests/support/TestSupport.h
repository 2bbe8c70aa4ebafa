#pragma once
// Small helpers shared by every test program.
#include <string>

#include "core/Log.h"

namespace kvtest {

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
