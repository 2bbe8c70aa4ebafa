#pragma once
// Builds tar archives in memory for tests: ustar headers with a valid
// checksum, data padded to 512 bytes, two zero blocks at the end.
#include <string>

namespace kvtest {

class TarWriter {
public:
    // Appends a member. sizeField, when given, is written into the size
    // field instead of the data's length (for damaged archives).
    TarWriter& add(const std::string& name, const std::string& data, const char* sizeField = nullptr);
    // Appends a directory member (size 0).
    TarWriter& addDirectory(const std::string& name);
    // The archive with its two end blocks.
    std::string finish() const;
    // The archive without end blocks.
    const std::string& bytes() const { return out; }

private:
    std::string out;
};

// Writes bytes to path; false when it cannot.
bool writeBytes(const std::string& path, const std::string& bytes);

// A fresh, empty directory below the system's temporary folder, removed with
// the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return dir; }
    // Writes a file below the directory, creating the folders on the way.
    std::string write(const std::string& relative, const std::string& bytes) const;
    std::string mkdir(const std::string& relative) const;

private:
    std::string dir;
};

}  // namespace kvtest
