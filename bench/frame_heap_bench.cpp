// Heap traffic of steady frames: the universe plays the main package's run
// on a headless context at 1280x720 with the host's heap settings, and in
// each of the sub-levels 100 (the night sky), 200 (the planet), 400 (the
// terrain) and 500 (the forest) counts, over 300 frames after three
// settling seconds:
//   brk_per_frame      calls that move the heap's top (ours and the
//                      driver's, every thread of the process);
//   mmap_per_frame     mmap and munmap calls (blocks of their own mapping,
//                      driver buffers, thread stacks);
//   minflt_per_frame   minor page faults of the whole process.
// Goal: 0 brk and at most 2 page faults a frame. When the heap's top is
// trimmed after every frame, the frame's temporaries grow it again (two brk
// calls and dozens of page faults a temporary); the run then fails with an
// error and the program exits 1.
//
// Steady frames only: a sub-level whose setup runs on workers (the planet's
// generation, texture loads and stepped upload) is measured once its setup
// has ended, waited for at tiny steps so that the wait takes none of the
// sub-level's seconds. The frame after each measured window has its draws
// counted by name: the run fails when it lacks the draws of what its
// sub-level shows (the frames then measured another scene).
//
// The calls are counted by a seccomp filter that passes brk, mmap and
// munmap to a supervising thread of this program, which counts each and
// lets it go on unchanged (Linux 5.5 or later on x86-64; elsewhere the
// counts read -1 and only the page faults are judged). Frames between the
// measured sub-levels run at quarter-second steps; the measured frames at
// 1/600 s, so that 300 of them stay inside their sub-level.
//
//   build/release/bench/bench_frame_heap [--frames-to=DIR] [--perf-control=FIFO]
//
// --frames-to saves the frame after each measured window as
// DIR/frame_heap_<sub-level>.png; --perf-control writes "enable" and
// "disable" around the measured windows to perf record's control FIFO:
//   mkfifo ctl
//   perf record -e page-faults:u --call-graph dwarf -D -1 --control=fifo:ctl
//     -- build/release/bench/bench_frame_heap --perf-control=ctl
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "BenchAudioSystem.h"
#include "KoruvantUniverseImpl.h"
#include "KoruvantWorld.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "gl/GLStateImpl.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/HeapTuning.h"
#include "platform/linux/LinuxSystem.h"

namespace {

const int kWidth = 1280, kHeight = 720;
const float kCoarseStep = 0.25f;
const float kSettleStep = 1.0f / 60.0f;
const float kMeasuredStep = 1.0f / 600.0f;
const int kSettleFrames = 180;
const int kMeasuredFrames = 300;
// The most coarse frames from one measured sub-level to the next (the
// terrain's levels wait for their generation jobs).
const int kMostCoarseFrames = 4000;
const double kMostFaultsPerFrame = 2.0;

// Frames at this step while a sub-level's setup finishes: the setup runs on
// workers in wall time, which must not use up the sub-level's own seconds.
const float kWaitStep = 1.0f / 6000.0f;
// The longest wall time waited for a setup.
const double kMostWaitSeconds = 600.0;

// A measured sub-level, the draws (by the names the GL layer counts them
// under, one of them enough) that show it, and the message that ends its
// setup, waited for before the frames settle (none: it needs none). A frame
// without those draws measures some other scene; frames before the setup's
// end measure the setup.
struct Measured {
    int level;
    const char* shows[2];
    const char* setupDone;
};
const Measured kMeasured[] = {
    {100, {"StarParticleSystem", nullptr}, nullptr},
    // The planet is generated on its worker and uploaded a slice a frame;
    // the level waits for it at most 8 s, which at quarter-second steps is
    // 32 frames, so the sub-level starts before the planet stands.
    {200, {"PlanetGrid", nullptr}, "Planet:SetupComplete"},
    // The terrain's patches, or the tessellated terrain where the context
    // has tessellation.
    {400, {"TerrainXL", "Terrain Tesselated"}, nullptr},
    {500, {"LonelyTrunk", nullptr}, nullptr},
};
const int kMeasuredCount = int(sizeof kMeasured / sizeof kMeasured[0]);

bool failed = false;
// With --frames-to=DIR, the frame after each measured window is saved there.
std::string frameFolder;
// With --perf-control=FIFO, "enable" and "disable" are written to the FIFO
// (perf record's --control) around each measured window, so that a profile
// holds only the measured frames.
int perfControl = -1;

void tellPerf(const char* command) {
    if (perfControl < 0) return;
    if (write(perfControl, command, std::strlen(command)) < 0) std::perror("bench_frame_heap: perf control");
}

// --- Counting brk and mmap calls -------------------------------------------

std::atomic<long> brkCalls{0}, mmapCalls{0};
bool counting = false;

#if defined(__x86_64__) && defined(SECCOMP_USER_NOTIF_FLAG_CONTINUE)

int seccompCall(unsigned op, unsigned flags, void* arg) { return int(syscall(SYS_seccomp, op, flags, arg)); }

// Receives every notified call, counts it and lets it continue. The thread
// itself makes none of the watched calls: it was started before the filter,
// and its loop only reads and answers notifications.
void superviseCalls(int listener) {
    struct seccomp_notif request;
    struct seccomp_notif_resp response;
    for (;;) {
        __builtin_memset(&request, 0, sizeof request);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) continue;
        if (request.data.nr == SYS_brk)
            brkCalls.fetch_add(1, std::memory_order_relaxed);
        else
            mmapCalls.fetch_add(1, std::memory_order_relaxed);
        __builtin_memset(&response, 0, sizeof response);
        response.id = request.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
}

// Installs the filter on the calling thread, inherited by every thread it
// starts from now on (the driver's among them).
bool startCounting() {
    struct sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_brk, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_munmap, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    struct sock_fprog fprog = {(unsigned short)(sizeof program / sizeof program[0]), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    // The listener's descriptor comes back from the call that installs the
    // filter; the supervisor waits for it, so it is started first.
    static std::atomic<int> listener{-1};
    std::thread supervisor([] {
        int fd;
        while ((fd = listener.load()) == -1) std::this_thread::yield();
        if (fd >= 0) superviseCalls(fd);
    });
    int fd = seccompCall(SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &fprog);
    listener.store(fd >= 0 ? fd : -2);
    // The filter lasts as long as the process; so does its supervisor.
    supervisor.detach();
    return fd >= 0;
}
#else
bool startCounting() { return false; }
#endif

// --- The run ---------------------------------------------------------------

long minorFaults() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Run {
    KoruvantUniverseImpl* universe = nullptr;
    HeadlessSurface* surface = nullptr;
    int level = -1;
    // Which measured sub-levels' setups have ended, watched on the level's
    // board from the first frame that has a level.
    bool setupDone[kMeasuredCount] = {};
    Vector<RefPtr<Token>> setupWatches;

    // As the host's loop: the frame is presented (the headless surface
    // waits until it is drawn), so the driver keeps no frame's queued work.
    void frame(float step) {
        universe->render();
        surface->present();
        universe->update(step);
        if (setupWatches.empty() && universe->world) watchSetups();
    }

    void watchSetups() {
        for (int i = 0; i < kMeasuredCount; ++i) {
            if (!kMeasured[i].setupDone) continue;
            bool* done = &setupDone[i];
            setupWatches.push_back(
                universe->world->subscribe(String(kMeasured[i].setupDone), [done](const Message*) { *done = true; }));
        }
    }
};

// Plays on at coarse steps until the run reports the sub-level; false when
// it did not come.
bool reach(Run& run, int level) {
    for (int i = 0; i < kMostCoarseFrames && run.level != level; ++i) run.frame(kCoarseStep);
    return run.level == level;
}

struct Traffic {
    double brk = -1.0, mmap = -1.0, faults = 0.0;
    // The frames' draw calls and primitives (the interface's included).
    double draws = 0.0, primitives = 0.0;
    // What one frame after the measured ones draws, by name and count.
    std::string drawn;
    bool stayed = false;
    // That frame draws what the sub-level shows.
    bool shows = false;
    // Frames and wall seconds waited for the sub-level's setup; it ended.
    int waitFrames = 0;
    double waitSeconds = 0.0;
    bool setupDone = true;
};

double wallSeconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

Traffic measure(Run& run, int index) {
    const Measured& m = kMeasured[index];
    Traffic t;
    GLStateImpl* gl = run.universe->glContext;
    const double waitStart = wallSeconds();
    while (!run.setupDone[index] && m.setupDone && wallSeconds() - waitStart < kMostWaitSeconds) {
        run.frame(kWaitStep);
        ++t.waitFrames;
    }
    t.waitSeconds = wallSeconds() - waitStart;
    t.setupDone = !m.setupDone || run.setupDone[index];
    for (int i = 0; i < kSettleFrames; ++i) run.frame(kSettleStep);
    long brk0 = brkCalls.load(), mmap0 = mmapCalls.load(), faults0 = minorFaults();
    long draws = 0, primitives = 0;
    tellPerf("enable\n");
    for (int i = 0; i < kMeasuredFrames; ++i) {
        run.frame(kMeasuredStep);
        draws += gl->drawCallCount();
        primitives += gl->primitiveCount();
    }
    tellPerf("disable\n");
    if (counting) {
        t.brk = double(brkCalls.load() - brk0) / kMeasuredFrames;
        t.mmap = double(mmapCalls.load() - mmap0) / kMeasuredFrames;
    }
    t.faults = double(minorFaults() - faults0) / kMeasuredFrames;
    t.draws = double(draws) / kMeasuredFrames;
    t.primitives = double(primitives) / kMeasuredFrames;
    // One frame more, its draws counted by name (which allocates).
    gl->setCountDrawsPerName(true);
    run.frame(kMeasuredStep);
    gl->setCountDrawsPerName(false);
    for (const auto& e : GLStateImpl::drawsPerName())
        t.drawn += std::string(t.drawn.empty() ? "" : ", ") + e.key.c_str() + " " + std::to_string(e.value);
    for (const char* name : m.shows)
        if (name && GLStateImpl::drawsPerName().get(name) > 0) t.shows = true;
    if (!frameFolder.empty())
        run.surface->savePNG((frameFolder + "/frame_heap_" + std::to_string(m.level) + ".png").c_str());
    t.stayed = run.level == m.level;
    return t;
}

void BM_SteadyFrameHeapTraffic(benchmark::State& state) {
    tuneHeapForLargeBuffers();
    counting = startCounting();
    HeadlessSurface host;
    if (!host.create(HostSurface::Core32, kWidth, kHeight)) {
        state.SkipWithError("no headless GL context");
        failed = true;
        return;
    }
    char folder[] = "/tmp/kv_bench_frame_heapXXXXXX";
    LinuxSystemSources sources;
    if (mkdtemp(folder)) sources.settingsPath = (std::string(folder) + "/settings").c_str();
    Traffic traffic[kMeasuredCount];
    bool reached = true;
    for (auto _ : state) {
        KoruvantUniverseImpl universe(new kvbench::BenchSystem(sources));
        universe.loadInterface(KV_MAIN_PACKAGE);
        universe.loadWorld(KV_MAIN_PACKAGE);
        universe.resize(kWidth, kHeight, 1.0f);
        universe.postEvent("ui:run-trigger", false);
        Run run;
        run.universe = &universe;
        run.surface = &host;
        RefPtr<Token> watch =
            universe.uiBoard()->observe("system:gamelevel", makeMessageFnCallback([&run](const Message* m) {
                                            if (!m->value.empty()) run.level = int(m->value.words[0]);
                                        }));
        for (int i = 0; i < kMeasuredCount && reached; ++i) {
            if (!reach(run, kMeasured[i].level)) {
                reached = false;
                break;
            }
            // Dropped frames on a loaded machine must not end the run.
            universe.postEvent("game:invincible,1", true);
            traffic[i] = measure(run, i);
        }
        watch.reset();
        run.setupWatches.clear();
    }
    unlink(sources.settingsPath.c_str());
    rmdir(folder);
    host.destroy();
    for (int i = 0; i < kMeasuredCount; ++i) {
        const Traffic& t = traffic[i];
        std::string at = "_" + std::to_string(kMeasured[i].level);
        state.counters["brk" + at] = t.brk;
        state.counters["mmap" + at] = t.mmap;
        state.counters["minflt" + at] = t.faults;
        // Also on an error, which hides the counters.
        std::printf("sub-level %d: %.2f brk, %.2f mmap/munmap, %.2f minor faults a frame%s\n", kMeasured[i].level,
                    t.brk, t.mmap, t.faults, t.stayed ? "" : " (left it)");
        if (kMeasured[i].setupDone)
            std::printf("  waited %d frames (%.1f s) for %s%s\n", t.waitFrames, t.waitSeconds, kMeasured[i].setupDone,
                        t.setupDone ? "" : ", which did not come");
        std::printf("  %.1f draw calls and %.0f primitives a frame; then one frame draws: %s\n", t.draws, t.primitives,
                    t.drawn.empty() ? "nothing" : t.drawn.c_str());
    }
    if (!reached) {
        failed = true;
        state.SkipWithError("the run did not reach a measured sub-level");
        return;
    }
    for (int i = 0; i < kMeasuredCount; ++i) {
        const Traffic& t = traffic[i];
        if (!t.stayed) {
            failed = true;
            state.SkipWithError("the run left a sub-level while it was measured");
            return;
        }
        if (!t.setupDone) {
            failed = true;
            state.SkipWithError("a measured sub-level's setup did not end");
            return;
        }
        if (!t.shows) {
            failed = true;
            std::printf("sub-level %d: its frames do not draw %s\n", kMeasured[i].level, kMeasured[i].shows[0]);
            state.SkipWithError("the measured frames do not draw what their sub-level shows");
            return;
        }
        if (t.brk > 0.0 || t.faults > kMostFaultsPerFrame) {
            failed = true;
            state.SkipWithError("steady frames move the heap's top or fault pages in");
            return;
        }
    }
}
// One pass through the run: every sub-level is measured once.
BENCHMARK(BM_SteadyFrameHeapTraffic)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--frames-to=", 0) == 0) {
            frameFolder = a.substr(12);
        } else if (a.rfind("--perf-control=", 0) == 0) {
            perfControl = open(a.substr(15).c_str(), O_WRONLY);
            if (perfControl < 0) {
                std::perror("bench_frame_heap: --perf-control");
                return 2;
            }
        } else {
            std::fprintf(stderr, "bench_frame_heap: unknown switch %s\n", argv[i]);
            return 2;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
