// The Linux audio back end, on the music the build generates: how fast
// VorbisStream decodes (seconds of music per CPU-second, beside
// libvorbisfile reading the file itself), the CPU of one refill of a
// streaming source, and what a command costs the main thread, which only
// records settings and queues the work for the sound worker.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "String"
#include "openal/LinuxAudioSystem.h"
#include "openal/OpenALAudioSystem.h"
#include "openal/SoundWorker.h"
#include "openal/StreamAudioSystem.h"
#include "openal/VorbisStream.h"
#include "system/MemResource.h"
#include "system/Profiler.h"
#include "system/System.h"

namespace {

const char* kRunMusic = KV_MAIN_GENERATED_DIR "/music/run.ogg";
const char* kClick = KV_MAIN_GENERATED_DIR "/sounds/click.wav";

std::string readFile(const char* path) {
    std::string out;
    FILE* f = std::fopen(path, "rb");
    if (!f) return out;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    std::fclose(f);
    return out;
}

// Answers the two generated files by their package paths.
class FileSystem : public System {
public:
    FileSystem() : music(readFile(kRunMusic)), click(readFile(kClick)) { pushPackage("bench"); }
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String& path) override {
        const std::string& bytes = path == "music/run.ogg" ? music : click;
        return RefPtr<Resource>(new MemResource("bench", "bench", path, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                0, bytes.size(), false));
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}

    std::string music, click;
    Profiler profiler{this};
};

void BM_VorbisStream_decode(benchmark::State& state) {
    std::string bytes = readFile(kRunMusic);
    std::vector<uint8_t> pcm(16384);
    double seconds = 0.0;
    for (auto _ : state) {
        VorbisStream stream;
        if (!stream.open("music/run.ogg", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
            state.SkipWithError("the generated music does not open");
            return;
        }
        int64_t frames = 0;
        for (uint32_t n; (n = stream.decode(pcm.data(), uint32_t(pcm.size()))) > 0;)
            frames += n / uint32_t(2 * stream.channels());
        seconds += double(frames) / double(stream.frequency());
    }
    state.counters["music_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisStream_decode)->Unit(benchmark::kMillisecond);

// The peer: libvorbisfile reading the file through stdio.
void BM_libvorbisfile_fopen_decode(benchmark::State& state) {
    char buffer[16384];
    double seconds = 0.0;
    for (auto _ : state) {
        OggVorbis_File file;
        if (ov_fopen(kRunMusic, &file) != 0) {
            state.SkipWithError("the generated music does not open");
            return;
        }
        int section = 0;
        long total = 0;
        for (long n; (n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) total += n;
        seconds += double(total) / (2.0 * ov_info(&file, -1)->channels * double(ov_info(&file, -1)->rate));
        ov_clear(&file);
    }
    state.counters["music_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_libvorbisfile_fopen_decode)->Unit(benchmark::kMillisecond);

// The back end on a loopback device, the worker's own refills off: the
// benchmark mixes and refills by hand.
struct LoopbackAudio {
    LoopbackAudio() {
        audio.worker->setRefill(SoundWorker::Command());
        ok = audio.openAL->startLoopback(44100);
        audio.stream->silent = !ok;
    }
    ~LoopbackAudio() { audio.stop(); }
    LinuxAudioSystem audio;
    FileSystem system;
    bool ok = false;
};

// One refill: one buffer of 16384 bytes decoded and queued again after the
// mixer has played it.
void BM_StreamAudioSystem_refill(benchmark::State& state) {
    LoopbackAudio rig;
    if (!rig.ok) {
        state.SkipWithError("no loopback device");
        return;
    }
    std::unique_ptr<AudioResource> music(rig.audio.getAudioResource(&rig.system, "music/run.ogg", 3));
    music->setPropertyi(AudioProperty::Looping, 1);
    music->play();
    rig.audio.worker->sync();
    std::vector<int16_t> mixed(2 * 4096);
    for (auto _ : state) {
        state.PauseTiming();
        rig.audio.openAL->render(mixed.data(), 4096);
        state.ResumeTiming();
        // On this thread, so that its CPU counts: the worker is idle.
        rig.audio.stream->refill();
    }
    music->stop();
    music.reset();
}
BENCHMARK(BM_StreamAudioSystem_refill)->Unit(benchmark::kMicrosecond);

// The main thread's time for a command: a streamed volume change and a
// play, each queued for the worker, and an effect's play, which OpenAL
// starts at once.
void BM_command_main_thread(benchmark::State& state) {
    LoopbackAudio rig;
    if (!rig.ok) {
        state.SkipWithError("no loopback device");
        return;
    }
    std::unique_ptr<AudioResource> music(rig.audio.getAudioResource(&rig.system, "music/run.ogg", 3));
    std::unique_ptr<AudioResource> click(rig.audio.getAudioResource(&rig.system, "sounds/click.wav", 1));
    int which = int(state.range(0));
    if (which == 0) {
        music->setPropertyi(AudioProperty::Looping, 1);
        music->play();
    }
    float volume = 0.5f;
    long commands = 0;
    for (auto _ : state) {
        if (which == 0) {
            music->setPropertyf(AudioProperty::Volume, volume);
            volume = 1.5f - volume;
        } else if (which == 1) {
            music->play();
        } else {
            click->play();
        }
        // Keep the worker's queue short without timing the wait.
        if (++commands % 256 == 0) {
            state.PauseTiming();
            rig.audio.worker->sync();
            state.ResumeTiming();
        }
    }
    state.SetLabel(which == 0 ? "stream volume" : which == 1 ? "stream play" : "effect play");
    music->stop();
    music.reset();
    click.reset();
}
// A fixed count: the worker's share of a play (a restart decodes three
// buffers) is far above the main thread's, which sets the iterations.
BENCHMARK(BM_command_main_thread)->Arg(0)->Arg(1)->Arg(2)->Iterations(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
