// Resident memory of the two programs that play a run headless, koruvant
// --headless and headless-run, each started twice at 640x360: once ending
// after 300 frames, once after 1200. The peak resident memory of each child
// (getrusage through wait4) is reported in MB, with the growth from the
// short run to the long one. A run's memory must not grow with its frames:
// more than 10% growth is an error, and the program exits 1.
//
//   build/release/bench/bench_run_memory
//
// Built in a release build; under AddressSanitizer the freed-memory
// quarantine grows with every frame by design, so the figures mean nothing
// there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

const double kAllowedGrowth = 0.10;
bool grew = false;

// A folder of its own for the child's settings, removed afterwards.
struct ScratchDir {
    ScratchDir() {
        char name[] = "/tmp/kv-run-memory-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~ScratchDir() {
        if (path.empty()) return;
        std::string settings = path + "/koruvant/settings";
        std::remove(settings.c_str());
        std::remove((path + "/koruvant").c_str());
        std::remove((path + "/settings").c_str());
        std::remove(path.c_str());
    }
    std::string path;
};

// Runs the program to its end with its output discarded; the child's peak
// resident memory in MB, or -1 when it could not be run.
// With lastMB, the child's resident memory is also sampled every quarter
// second and the last sample kept there.
double peakResidentMB(const std::vector<std::string>& args, const std::string& configHome,
                      double* lastMB = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + configHome, "EGL_PLATFORM=surfaceless",
                                    "ALSOFT_DRIVERS=null"};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) && entry.rfind("EGL_PLATFORM=", 0) && entry.rfind("DISPLAY=", 0) &&
            entry.rfind("WAYLAND_DISPLAY=", 0) && entry.rfind("ALSOFT_DRIVERS=", 0))
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    struct rusage usage = {};
    std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    for (;;) {
        pid_t done = wait4(pid, &status, lastMB ? WNOHANG : 0, &usage);
        if (done == pid) break;
        if (done != 0) return -1.0;
        if (FILE* f = std::fopen(statusPath.c_str(), "r")) {
            char line[256];
            long kb = 0;
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) *lastMB = double(kb) / 1024.0;
            std::fclose(f);
        }
        usleep(250000);
    }
    if (!WIFEXITED(status)) return -1.0;
    return double(usage.ru_maxrss) / 1024.0;
}

std::vector<std::string> command(bool koruvant, long frames, const std::string& dir) {
    if (koruvant)
        return {KV_KORUVANT, "--headless", "--size=640x360", "--frames=" + std::to_string(frames)};
    return {KV_HEADLESS_RUN, "--size", "640x360", "--frames", std::to_string(frames), "--settings", dir + "/settings"};
}

void BM_RunResidentMemory(benchmark::State& state) {
    bool koruvant = state.range(0) == 0;
    double short300 = 0.0, long1200 = 0.0;
    for (auto _ : state) {
        ScratchDir a, b;
        short300 = peakResidentMB(command(koruvant, 300, a.path), a.path);
        long1200 = peakResidentMB(command(koruvant, 1200, b.path), b.path);
    }
    state.SetLabel(koruvant ? "koruvant --headless" : "headless-run");
    state.counters["peak_MB_300"] = short300;
    state.counters["peak_MB_1200"] = long1200;
    if (short300 <= 0.0 || long1200 <= 0.0) {
        grew = true;
        state.SkipWithError("the program did not run to its frame limit");
        return;
    }
    double growth = long1200 / short300 - 1.0;
    state.counters["growth_pct"] = growth * 100.0;
    if (growth > kAllowedGrowth) {
        grew = true;
        state.SkipWithError("resident memory grows with the frames");
    }
}
BENCHMARK(BM_RunResidentMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The whole script at coarse steps: headless-run at 1280x720, one second a
// frame, invincible from its first frames, every sub-level from 100 to the
// result. Its peak resident memory, and the resident memory sampled every
// quarter second: the last sample before the child ends (the camp fire's
// level, after the meadow's teardown). A figure, not a check: the run takes
// many minutes on llvmpipe (--benchmark_filter=Whole runs it alone). The
// last sample may fall in the child's own teardown at its end.
void BM_WholeRunResidentMemory(benchmark::State& state) {
    double peak = 0.0, last = 0.0;
    for (auto _ : state) {
        ScratchDir dir;
        std::vector<std::string> args = {KV_HEADLESS_RUN, "--size",   "1280x720", "--step",
                                         "1",             "--settings", dir.path + "/settings"};
        for (const char* frame : {"3", "10", "30"}) {
            args.push_back("--event");
            args.push_back(std::string(frame) + ":game:invincible,1");
        }
        peak = peakResidentMB(args, dir.path, &last);
    }
    state.counters["peak_MB"] = peak;
    state.counters["last_MB"] = last;
    if (peak <= 0.0) state.SkipWithError("the run did not reach its result");
}
BENCHMARK(BM_WholeRunResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return grew ? 1 : 0;
}
