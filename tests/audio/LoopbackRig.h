#pragma once
// The Linux composite audio system on OpenAL Soft's loopback device, for
// tests that listen to what it plays: the worker's own refill passes are
// off, and render runs a refill pass on the worker before each block it
// mixes, so the result does not depend on timing.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WavTestFile.h"
#include "core/TaskQueue.h"
#include "openal/LinuxAudioSystem.h"
#include "openal/OpenALAudioSystem.h"
#include "openal/SoundWorker.h"
#include "openal/StreamAudioSystem.h"

namespace kvtest {

// Rendered 16-bit stereo frames and what a listener would measure of them.
struct Pcm {
    int rate = 0;
    std::vector<int16_t> samples;  // left, right, left, ...

    int frames() const { return int(samples.size() / 2); }
    float at(int frame, int channel) const { return float(samples[size_t(2 * frame + channel)]) / 32768.0f; }
    // The root mean square of both channels over frames [from, to).
    float rms(int from, int to) const {
        double sum = 0.0;
        int n = 0;
        for (int f = from; f < to && f < frames(); ++f, ++n)
            for (int c = 0; c < 2; ++c) sum += double(at(f, c)) * double(at(f, c));
        return n ? float(std::sqrt(sum / double(2 * n))) : 0.0f;
    }
    // Seconds from the first to the last frame above a quiet threshold.
    float audibleSeconds(float threshold = 0.02f) const {
        int first = -1, last = -1;
        for (int f = 0; f < frames(); ++f)
            if (std::fabs(at(f, 0)) > threshold || std::fabs(at(f, 1)) > threshold) {
                if (first < 0) first = f;
                last = f;
            }
        return first < 0 ? 0.0f : float(last - first + 1) / float(rate);
    }
    // The left channel's rising swings per second over [from, to): from
    // below -0.01 to above 0.01, so that the mixer's dither in silence
    // counts for nothing.
    float frequency(int from, int to) const {
        int crossings = 0;
        bool low = false;
        for (int f = from; f < to && f < frames(); ++f) {
            if (at(f, 0) < -0.01f) low = true;
            if (low && at(f, 0) > 0.01f) {
                ++crossings;
                low = false;
            }
        }
        return float(crossings) * float(rate) / float(to - from);
    }
    void append(const Pcm& more) { samples.insert(samples.end(), more.samples.begin(), more.samples.end()); }
    // As a 16-bit stereo WAV file.
    std::string wav() const {
        std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
        std::string fmt = le16(1) + le16(2) + le32(uint32_t(rate)) + le32(uint32_t(rate * 4)) + le16(4) + le16(16);
        std::string body = "WAVEfmt " + le32(16) + fmt + "data" + le32(uint32_t(data.size())) + data;
        return "RIFF" + le32(uint32_t(body.size())) + body;
    }
};

class LoopbackRig {
public:
    // The composite on a loopback device mixing at the given rate.
    bool start(int frequency) {
        rate = frequency;
        audio.reset(new LinuxAudioSystem());
        audio->worker->setRefill(SoundWorker::Command());
        if (!audio->openAL->startLoopback(frequency)) return false;
        audio->stream->silent = false;
        return true;
    }
    void stop() {
        if (audio) audio->stop();
        mainQueue().drain();
    }
    // Mixes the next seconds, a refill pass before every block; the end
    // notices reach the main queue, which is drained after each block.
    Pcm render(float seconds) {
        Pcm out;
        out.rate = rate;
        int frames = int(std::lround(seconds * float(rate)));
        out.samples.resize(size_t(2 * frames));
        const int block = 512;
        for (int done = 0; done < frames; done += block) {
            audio->worker->sync([this] { audio->stream->refill(); });
            int n = frames - done < block ? frames - done : block;
            audio->openAL->render(&out.samples[size_t(2 * done)], n);
            mainQueue().drain();
        }
        return out;
    }

    // Mixes the next seconds while the worker is held up: no refill pass
    // runs until they are mixed, as on a machine too busy to schedule it.
    Pcm renderStalled(float seconds) {
        std::mutex mutex;
        std::condition_variable wake;
        bool held = true;
        audio->worker->async([&] {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return !held; });
        });
        Pcm out;
        out.rate = rate;
        int frames = int(std::lround(seconds * float(rate)));
        out.samples.resize(size_t(2 * frames));
        audio->openAL->render(out.samples.data(), frames);
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
        }
        wake.notify_all();
        audio->worker->sync();
        return out;
    }

    int rate = 0;
    std::unique_ptr<LinuxAudioSystem> audio;
};

}  // namespace kvtest
