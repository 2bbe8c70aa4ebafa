#pragma once
// Frames that a test draws for a person to look at are written below the
// build tree, never into the working folder: "<name>_<variant>.png" in the
// build's "test-frames" folder, the variant being the process's GL variant
// ("default" when run by hand). The path is printed so that it can be
// opened.
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// The folder the frames go to (made on first use).
std::string framesForAPersonDir();
// Writes width x height RGBA pixels, bottom row first as GL reads them back,
// as a PNG and prints its path; returns the path, "" (with a test failure)
// when it could not be written.
std::string saveFrameForAPerson(const std::string& name, int width, int height, const std::vector<uint8_t>& bottomUp);

}  // namespace kvtest
