// The benchmark's program in a real window, on an X server of the test's own
// (Xvfb, started and stopped here; the test is skipped without Xvfb or
// xdotool): a click and the Return key, sent by xdotool, each start a run
// that prints its score; a screenshot of the window shows the interface's
// red quad in the lower-left quarter; Xvfb's refused swap interval makes
// display-link pacing fall back to the timer; SIGTERM ends it cleanly.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        if (access((p.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A pixel of a window as 0xRRGGBB, read from the X server in a child
// process (Xlib's globals are not ours to free); -1 when it cannot be read.
std::vector<long> windowPixels(const std::string& display, unsigned long window,
                               const std::vector<std::pair<int, int>>& points) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<long> out(points.size(), -1);
        if (Display* d = XOpenDisplay(display.c_str())) {
            for (size_t i = 0; i < points.size(); ++i) {
                XImage* image = XGetImage(d, window, points[i].first, points[i].second, 1, 1, AllPlanes, ZPixmap);
                if (image) {
                    out[i] = long(XGetPixel(image, 0, 0) & 0xffffff);
                    XDestroyImage(image);
                }
            }
        }
        ssize_t ignored = write(fds[1], out.data(), out.size() * sizeof(long));
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::vector<long> out(points.size(), -1);
    ssize_t got = read(fds[0], out.data(), out.size() * sizeof(long));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (got != ssize_t(out.size() * sizeof(long))) return {};
    return out;
}

class KoruvantWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        // Xvfb picks a free display and writes its number to descriptor 3.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server.reset(new kvtest::Child("Xvfb", {"-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                                       {}, serverDir, fds[1]));
        close(fds[1]);
        ASSERT_TRUE(server->started());
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << kvtest::readFile(serverDir.path() + "/child.err");
        display = ":" + number;
        package = kvtest::writeHostTestPackage(dir);
    }
    void TearDown() override {
        if (server) {
            server->signal(SIGTERM);
            server->wait(10.0);
        }
    }
    std::vector<std::string> env() {
        return {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "XDG_CONFIG_HOME=" + dir.path() + "/config",
                "ALSOFT_DRIVERS=null",
                // SDL's D-Bus connection and Mesa's X driver keep global
                // allocations past exit that are not the program's.
                "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    }
    // Runs xdotool; its first line of output.
    std::string xdotool(const std::string& args) {
        kvtest::TempDir out;
        kvtest::ChildRun r = kvtest::runChild("xdotool", kvtest::splitArgs(args), {"DISPLAY=" + display}, out, 20.0);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        return r.out.substr(0, r.out.find('\n'));
    }
    // Waits until the child has printed want (or ended, or 60 s passed).
    bool waitForOutput(kvtest::Child& child, const std::string& want) {
        while (child.elapsed() < 60.0 && !child.done()) {
            if (child.out() == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return child.out() == want;
    }

    kvtest::TempDir serverDir;
    std::unique_ptr<kvtest::Child> server;
    std::string display;
    kvtest::TempDir dir;
    std::string package;
};

TEST_F(KoruvantWindow, ClicksAndKeysReachTheUniverseAndTheWindowShowsTheFrame) {
    kvtest::Child program(KV_KORUVANT, {"--size=160x120", "--package=" + package, "--sync=DisplayLink"}, env(), dir);
    ASSERT_TRUE(program.started());
    std::string window = xdotool("search --sync --name ^Koruvant$");
    ASSERT_FALSE(window.empty());

    // The interface's red quad covers the lower-left quarter; the rest is
    // the cleared black.
    std::vector<long> probes;
    for (int i = 0; i < 100 && (probes.empty() || probes[0] != 0xff0000); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        probes = windowPixels(display, std::stoul(window), {{5, 114}, {70, 70}, {150, 5}, {120, 110}});
    }
    EXPECT_EQ(probes, (std::vector<long>{0xff0000, 0xff0000, 0x000000, 0x000000}));

    // The menu waits: a click starts the run, which prints its score.
    xdotool("mousemove --window " + window + " 40 80 click 1");
    EXPECT_TRUE(waitForOutput(program, "Koruvant score: 1-1\n")) << program.out();
    // At the result, Return starts another run; the window stays open.
    xdotool("windowfocus --sync " + window + " key Return");
    EXPECT_TRUE(waitForOutput(program, "Koruvant score: 1-1\nKoruvant score: 1-1\n")) << program.out();
    EXPECT_FALSE(program.done());

    program.signal(SIGTERM);
    kvtest::ChildRun r = program.wait(60.0);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_NE(r.err.find("the swap interval cannot be set; pacing by the timer instead"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("running headless"), std::string::npos) << r.err;
    EXPECT_NE(kvtest::readFile(dir.path() + "/config/koruvant/settings").find("debugPanelVisibility=false"),
              std::string::npos);
}

}  // namespace
