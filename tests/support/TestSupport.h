#pragma once
// Small helpers shared by every test program.
#include <string>

namespace kvtest {

// Absolute path of a fixture below tests/data.
std::string dataPath(const std::string& relative);

// Reads a whole file into a std::string; empty when it cannot be read.
std::string readFile(const std::string& path);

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
