/*
 * Reads the host's run options from two sources: the three stored settings, then the command-line
 * switches, which override them for one run. Every value goes through a strict text check before
 * it is converted. A setting that fails is logged and leaves its default in place. A switch that
 * fails stops parsing with false. The same checks bound the speed factor and the screen size.
 */
#include "platform/linux/HostOptions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Log.h"
#include "core/NumberText.h"
#include "system/SystemSettings.h"

namespace {

// Kept in SyncMode's numeric order: syncModeName and syncModeFromName both index it by the enum's
// value.
const char* const kSyncNames[] = {"Off", "DisplayLink", "Timer"};
// The largest screen the host makes.
const int kMaxSide = 16384;

// Numbers are taken as written in the help: decimal digits, a minus sign
// where a value may be negative, a point and decimals where it may have a
// fraction. No blanks, plus signs, exponents or hexadecimal.
bool isPlainNumber(const char* text, bool signAndFraction) {
    const char* p = text;
    if (signAndFraction && *p == '-') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    // Examples with signAndFraction: "-1.5" passes, while "1." (no decimals), ".5" (no digits
    // before the point) and "" fail.
    if (p == digits) return false;
    if (signAndFraction && *p == '.') {
        const char* decimals = ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (p == decimals) return false;
    }
    return *p == 0;
}

// A speed factor that still ends a run: 0 (the level's own speed), or a
// factor from a thousandth to a thousand, negative ones dividing. Beyond it
// a run never ends, or the factor is posted as a text that reads as 0. The
// bounds are compared with the value as written, before it becomes a float.
bool parseSpeed(const char* text, float& out) {
    double v = 0.0;
    // The plain-number check runs first, so text such as " 2" or "1e3" is refused before any
    // conversion.
    if (!isPlainNumber(text, true) || !parseFiniteText(text, v)) return false;
    double magnitude = std::fabs(v);
    // 0.0005 and 2000 are refused, while -0.5 and 0 pass. "-0" gives -0.0, which compares equal to
    // 0 and so passes too.
    if (v != 0.0 && (magnitude < 0.001 || magnitude > 1000.0)) return false;
    out = float(v);
    return true;
}

// "WxH" in plain digits.
bool parseSize(const char* text, int& width, int& height) {
    // Splits at the first 'x'. "x720" fails (empty width), and "12x34x5" fails because "34x5" is
    // not plain digits.
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, size_t(x - text));
    return isPlainNumber(w.c_str(), false) && isPlainNumber(x + 1, false) &&
           parseSizeText(text, kMaxSide, width, height);
}

bool parseBool(const char* text, bool& out) {
    // Case-sensitive: "True" or "yes" is refused, and out is left untouched on refusal.
    if (!std::strcmp(text, "true") || !std::strcmp(text, "1") || !std::strcmp(text, "YES")) {
        out = true;
        return true;
    }
    if (!std::strcmp(text, "false") || !std::strcmp(text, "0") || !std::strcmp(text, "NO")) {
        out = false;
        return true;
    }
    return false;
}

// The universe's own messages: the result, the submission, the sub-level
// reached ("system:") and the stored settings it publishes ("setting:").
// Posted from the command line they would forge the score that is stored
// and submitted.
bool isUniverseEvent(const char* event) {
    // The prefix lengths 7 and 8 match the two literals exactly.
    return !std::strncmp(event, "system:", 7) || !std::strncmp(event, "setting:", 8);
}

// The value of "--name=value" when arg is that switch, else null.
const char* valueOf(const char* arg, const char* name) {
    size_t n = std::strlen(name);
    // The name must be followed by '='. "--size" alone or "--sizes=1" returns null and ends as a
    // bad switch. "--package=" returns an empty value.
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return nullptr;
    return arg + n + 1;
}

}  // namespace

const char* syncModeName(SyncMode mode) {
    int i = int(mode);
    // A value outside the three modes yields an empty title.
    return i >= 0 && i < 3 ? kSyncNames[i] : "";
}

bool syncModeFromName(const char* name, SyncMode& mode) {
    for (int i = 0; i < 3; ++i) {
        if (!std::strcmp(name, kSyncNames[i])) {
            mode = SyncMode(i);
            return true;
        }
    }
    return false;
}

void HostOptions::readSettings(SystemSettings& settings) {
    String sync = settings.get("displaySync");
    // syncModeFromName, parseBool and parseSpeed write their output only on success. A bad setting
    // therefore keeps the field's default, and an empty one is not parsed at all.
    if (!sync.isEmpty() && !syncModeFromName(sync.c_str(), this->sync))
        logError("Setting displaySync \"%s\" is not Off, DisplayLink or Timer; using Timer", sync.c_str());
    String gl = settings.get("settings_gl3");
    if (!gl.isEmpty() && !parseBool(gl.c_str(), gl3))
        logError("Setting settings_gl3 \"%s\" is not true or false; using false", gl.c_str());
    String speed = settings.get("debug_simspeed");
    if (!speed.isEmpty() && !parseSpeed(speed.c_str(), simSpeed))
        logError("Setting debug_simspeed \"%s\" is not 0 or a number of 0.001 to 1000 either sign; using 0.0",
                 speed.c_str());
}

bool HostOptions::parseArguments(int argc, const char* const* argv) {
    // argv[0], the program's name, is skipped. Later switches win: "--gl3 --legacy" ends with the
    // legacy profile.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = nullptr;
        bool ok = true;
        if (!std::strcmp(a, "--help")) {
            help = true;
        } else if (!std::strcmp(a, "--fullscreen")) {
            fullscreen = true;
        } else if (!std::strcmp(a, "--headless")) {
            headless = true;
        } else if (!std::strcmp(a, "--autorun")) {
            autorun = true;
        } else if (!std::strcmp(a, "--quickstart")) {
            quickstart = true;
        } else if (!std::strcmp(a, "--drops")) {
            drops = true;
        } else if (!std::strcmp(a, "--gl3")) {
            gl3 = true;
        } else if (!std::strcmp(a, "--legacy")) {
            gl3 = false;
        } else if ((v = valueOf(a, "--size"))) {
            ok = parseSize(v, width, height);
        } else if ((v = valueOf(a, "--sync"))) {
            ok = syncModeFromName(v, sync);
        } else if ((v = valueOf(a, "--simspeed"))) {
            ok = parseSpeed(v, simSpeed);
        } else if ((v = valueOf(a, "--frames"))) {
            // "--frames=0" is refused even though 0 means no limit in the field; only the default
            // gives an unlimited run.
            ok = isPlainNumber(v, false) && parseLongText(v, frames) && frames > 0;
        } else if ((v = valueOf(a, "--package"))) {
            ok = *v != 0;
            package = v;
        } else if ((v = valueOf(a, "--post"))) {
            ok = *v != 0;
            // Returns directly with its own message, so the generic bad-switch line is not logged
            // as well.
            if (ok && isUniverseEvent(v)) {
                logError(
                    "koruvant: bad switch \"%s\": --post takes the level's and the interface's events, "
                    "not the universe's own",
                    a);
                return false;
            }
            // Kept in command-line order, which is the order they are posted in.
            events.push_back(String(v));
        } else {
            // Any unknown switch lands here, including a bare argument without "--".
            ok = false;
        }
        if (!ok) {
            logError("koruvant: bad switch \"%s\" (see --help)", a);
            return false;
        }
    }
    // --help only sets the flag; the caller decides to print the usage and stop.
    return true;
}

const char* HostOptions::usage() {
    return "usage: koruvant [switches]\n"
           "Runs the benchmark: in a window when a display is there, else headless\n"
           "(surfaceless EGL, drawing into an off-screen framebuffer).\n"
           "  --size=WxH          the window or off-screen size in pixels (default 1280x720)\n"
           "  --fullscreen        full screen at launch\n"
           "  --headless          no window even with a display\n"
           "  --autorun           start the run at once and end the program at its result\n"
           "                      (always so headless)\n"
           "  --package=PATH      the resource package (default: main.qvpkg beside the\n"
           "                      program, else the build's)\n"
           "  --sync=MODE         frame pacing for this run: Off, DisplayLink or Timer\n"
           "                      (default: the setting displaySync, else Timer)\n"
           "  --gl3, --legacy     an OpenGL 3.2 core or a legacy context for this run\n"
           "                      (default: the setting settings_gl3)\n"
           "  --simspeed=F        relative simulation speed for this run: 0 leaves it;\n"
           "                      F from 0.001 to 1000 multiplies the simulation's time by F,\n"
           "                      -0.001 to -1000 divides it by -F (2 and -0.5 both run\n"
           "                      twice as fast, 0.5 and -2 half as fast);\n"
           "                      default: the setting debug_simspeed\n"
           "  --post=EVENT        post EVENT (name,value,...) after loading; repeatable;\n"
           "                      the universe's own \"system:\" and \"setting:\" events\n"
           "                      are refused\n"
           "  --quickstart        every frame advances 1 s until 2 s have passed\n"
           "  --frames=N          end after N frames (for measurements)\n"
           "  --drops             at each result also print \"Dropped frames:\" and the\n"
           "                      frames dropped in each sub-level (\"1-4=12\")\n"
           "  --help              this text\n"
           "Prints \"Koruvant score: MAJOR-MINOR\" on standard output at each result.\n"
           "Exit status: 0 at the result, when the window closes or at the frame limit,\n"
           "1 when no GL context or package can be had, or when a headless run cannot\n"
           "reach its result (a level without a script, one that did not load whole,\n"
           "a script that never reaches a game over, a game over before the first\n"
           "sub-level, which scores nothing, or no sub-level started for 5 minutes\n"
           "of played time, each frame counting at most 10 s, so that a run stopped\n"
           "and resumed goes on; the log says which), 2 on a bad switch, 128+N on\n"
           "signal N.\n"
           "Settings live in $XDG_CONFIG_HOME/koruvant/settings.\n";
}
