#pragma once
// HostOptions: how one run of the host is set up, from the settings file
// and the command line. The settings give the stored choices ("displaySync",
// "settings_gl3", "debug_simspeed"); the switches override them for this run
// only and are never written back.
#include <vector>

#include "String"

class SystemSettings;

// How frames are paced: free running, one frame per display refresh, or a
// 60 Hz timer. The numbers are the stored order of the titles.
enum class SyncMode { Off = 0, DisplayLink = 1, Timer = 2 };

// The title of a mode ("Off", "DisplayLink", "Timer").
const char* syncModeName(SyncMode mode);
// The mode of a title; false for anything else.
bool syncModeFromName(const char* name, SyncMode& mode);

struct HostOptions {
    // From the settings, then the switches.
    SyncMode sync = SyncMode::Timer;
    bool gl3 = false;
    float simSpeed = 0.0f;
    // The bounds of a speed factor's size (0 aside): see parseArguments.
    static constexpr float kMinSimSpeed = 0.001f;
    static constexpr float kMaxSimSpeed = 1000.0f;

    // Switches only.
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool headless = false;
    bool autorun = false;
    bool quickstart = false;
    bool drops = false;  // print the dropped frames per sub-level
    bool help = false;
    long frames = 0;             // end after this many frames; 0: no limit
    String package;              // empty: the default package
    std::vector<String> events;  // posted after loading, in order

    // Reads "displaySync", "settings_gl3" and "debug_simspeed"; a value that
    // does not parse is logged and its fallback kept.
    void readSettings(SystemSettings& settings);
    // Applies the switches. A bad one is logged with its text and false is
    // returned (the program then exits with status 2).
    bool parseArguments(int argc, const char* const* argv);

    // The text of --help.
    static const char* usage();
};
