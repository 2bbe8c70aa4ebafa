// soundgen: makes the interface's sound files into a folder.
//   sounds/click.wav, page.wav, chime1.wav .. chime6.wav, levelcomplete.wav
//       effects synthesised as 16-bit PCM WAV, mono, 22050 Hz;
//   sounds/gameover.wav
//       the game-over voice line, spoken by espeak-ng (or, when it cannot
//       be run, a falling synthesised tone, which the tool says);
//   music/menu.ogg, music/run.ogg
//       loopable phrases encoded as Ogg Vorbis: every note's tail wraps
//       round to the start, so the loop has no seam.
// Every step is deterministic (a fixed noise generator, a fixed stream
// serial), so the same input gives the same bytes on one machine.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "openal/OggVorbisWriter.h"

namespace {

const int kEffectRate = 22050;
const int kMusicRate = 22050;
const float kTwoPi = 6.28318530718f;

typedef std::vector<float> Samples;

// A small linear congruential generator for noise: fixed, unlike rand().
struct Noise {
    uint32_t state = 0x1234567u;
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 23) - 1.0f;
    }
};

float midiHz(int note) { return 440.0f * std::pow(2.0f, float(note - 69) / 12.0f); }

bool writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
    return ok;
}

void put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

int16_t toPcm(float v) {
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    return int16_t(std::lround(v * 32767.0f));
}

// A mono 16-bit PCM RIFF/WAVE file.
std::string wavFile(const std::vector<int16_t>& pcm, int rate) {
    std::string out = "RIFF";
    uint32_t dataBytes = uint32_t(pcm.size() * 2);
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // linear PCM
    put16(out, 1);  // one channel
    put32(out, uint32_t(rate));
    put32(out, uint32_t(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (int16_t s : pcm) put16(out, uint16_t(s));
    return out;
}

std::string wavFile(const Samples& samples, int rate) {
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) pcm[i] = toPcm(samples[i]);
    return wavFile(pcm, rate);
}

// A bell-like tone: a few inharmonic partials with exponential decay and a
// short attack, added into out at the given start.
void addBell(Samples& out, int start, float hz, float seconds, float level, int rate) {
    const float partials[][2] = {{1.0f, 1.0f}, {2.0f, 0.45f}, {2.76f, 0.25f}, {5.4f, 0.1f}};
    int n = int(seconds * float(rate));
    for (int i = 0; i < n && start + i < int(out.size()); ++i) {
        float t = float(i) / float(rate);
        float attack = std::fmin(1.0f, t / 0.004f);
        float v = 0.0f;
        for (const auto& p : partials) v += p[1] * std::sin(kTwoPi * hz * p[0] * t) * std::exp(-t * 4.0f * p[0]);
        out[size_t(start + i)] += level * attack * v;
    }
}

Samples click() {
    Samples s(size_t(kEffectRate * 0.05f));
    Noise noise;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / float(kEffectRate);
        float env = std::exp(-t * 120.0f);
        s[i] = env * (0.55f * std::sin(kTwoPi * 1800.0f * t) + 0.15f * noise.next());
    }
    return s;
}

// A soft rising sweep of filtered noise and tone, like a page turned.
Samples page() {
    Samples s(size_t(kEffectRate * 0.25f));
    Noise noise;
    float low = 0.0f, phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / float(kEffectRate);
        float env = std::sin(3.14159265f * t / 0.25f);
        low += 0.25f * (noise.next() - low);
        phase += kTwoPi * (400.0f + 1600.0f * t / 0.25f) / float(kEffectRate);
        s[i] = env * env * (0.35f * low + 0.25f * std::sin(phase));
    }
    return s;
}

// Level n's chime: two bells, a fifth apart, rising a whole tone per level.
Samples chime(int level) {
    Samples s(size_t(kEffectRate * 0.7f));
    float root = midiHz(72 + 2 * (level - 1));
    addBell(s, 0, root, 0.7f, 0.3f, kEffectRate);
    addBell(s, int(0.09f * float(kEffectRate)), root * 1.5f, 0.6f, 0.25f, kEffectRate);
    return s;
}

// A rising major arpeggio ending on the octave, held.
Samples levelComplete() {
    Samples s(size_t(kEffectRate * 1.2f));
    const int notes[] = {67, 71, 74, 79};
    for (int i = 0; i < 4; ++i)
        addBell(s, int(0.11f * float(i) * float(kEffectRate)), midiHz(notes[i]), i == 3 ? 0.85f : 0.4f, 0.22f,
                kEffectRate);
    return s;
}

// Three falling tones: the game-over line when no speech engine runs.
Samples gameOverTone() {
    Samples s(size_t(kEffectRate * 1.2f));
    const int notes[] = {64, 60, 55};
    for (int i = 0; i < 3; ++i) {
        int start = int(0.3f * float(i) * float(kEffectRate));
        int n = int((i == 2 ? 0.6f : 0.3f) * float(kEffectRate));
        float hz = midiHz(notes[i]);
        for (int k = 0; k < n && start + k < int(s.size()); ++k) {
            float t = float(k) / float(kEffectRate);
            float env = std::fmin(1.0f, t / 0.01f) * std::exp(-t * 3.0f);
            s[size_t(start + k)] += 0.4f * env * (std::sin(kTwoPi * hz * t) + 0.3f * std::sin(kTwoPi * 2 * hz * t));
        }
    }
    return s;
}

// Reads the 16-bit mono samples and rate of a WAV file as espeak-ng writes
// it; false for anything else.
bool readSpeech(const std::string& bytes, std::vector<int16_t>* pcm, int* rate) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    auto u16 = [&bytes](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&u16](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t at = 12;
    bool format = false;
    while (at + 8 <= bytes.size()) {
        uint32_t size = u32(at + 4);
        size_t body = at + 8;
        size_t left = bytes.size() - body;
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16 && left >= 16) {
            if (u16(body) != 1 || u16(body + 2) != 1 || u16(body + 14) != 16) return false;
            *rate = int(u32(body + 4));
            format = true;
        } else if (bytes.compare(at, 4, "data") == 0 && format) {
            // A stream written to a pipe carries no true size: take what is there.
            size_t n = size < left ? size : left;
            pcm->resize(n / 2);
            for (size_t i = 0; i < pcm->size(); ++i) (*pcm)[i] = int16_t(u16(body + 2 * i));
            return !pcm->empty();
        }
        if (size > left) return false;
        at = body + size + (size & 1);
    }
    return false;
}

// The voice line spoken by espeak-ng, written again with an exact header;
// false when espeak-ng cannot be run or gives no speech.
bool speak(const std::string& espeak, const std::string& text, std::string* wav) {
    std::string command = espeak + " -v en-us -s 140 -p 35 -a 150 --stdout \"" + text + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string bytes;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) bytes.append(chunk, n);
    if (pclose(pipe) != 0) return false;
    std::vector<int16_t> pcm;
    int rate = 0;
    if (!readSpeech(bytes, &pcm, &rate) || rate <= 0) return false;
    *wav = wavFile(pcm, rate);
    return true;
}

// A stereo loop: notes are added with their tails wrapping round to the
// start, so that the end flows into the beginning.
struct Loop {
    explicit Loop(float seconds)
        : frames(int(seconds * float(kMusicRate))), left(size_t(frames)), right(size_t(frames)) {}
    int frames;
    Samples left, right;

    void add(int at, float v, float pan) {
        size_t i = size_t(((at % frames) + frames) % frames);
        left[i] += v * (1.0f - pan);
        right[i] += v * (1.0f + pan);
    }
    // A soft pad voice: detuned sines with slow attack and release.
    void pad(float start, float seconds, float hz, float level, float pan) {
        int at = int(start * float(kMusicRate));
        int n = int(seconds * float(kMusicRate));
        for (int i = 0; i < n; ++i) {
            float t = float(i) / float(kMusicRate);
            float env = std::fmin(1.0f, t / 0.6f) * std::fmin(1.0f, (seconds - t) / 0.8f);
            float v = std::sin(kTwoPi * hz * t) + 0.5f * std::sin(kTwoPi * hz * 1.003f * t) +
                      0.2f * std::sin(kTwoPi * hz * 2.0f * t);
            add(at + i, level * env * v, pan);
        }
    }
    // A plucked voice: a decaying tone with a little second harmonic.
    void pluck(float start, float seconds, float hz, float level, float pan) {
        int at = int(start * float(kMusicRate));
        int n = int(seconds * float(kMusicRate));
        for (int i = 0; i < n; ++i) {
            float t = float(i) / float(kMusicRate);
            float env = std::fmin(1.0f, t / 0.005f) * std::exp(-t * 5.0f);
            float v = std::sin(kTwoPi * hz * t) + 0.35f * std::sin(kTwoPi * 2.0f * hz * t);
            add(at + i, level * env * v, pan);
        }
    }
    // A bass note: a sine with a short attack, held.
    void bass(float start, float seconds, float hz, float level) {
        int at = int(start * float(kMusicRate));
        int n = int(seconds * float(kMusicRate));
        for (int i = 0; i < n; ++i) {
            float t = float(i) / float(kMusicRate);
            float env = std::fmin(1.0f, t / 0.01f) * std::fmin(1.0f, (seconds - t) / 0.03f) * std::exp(-t * 1.5f);
            add(at + i, level * env * (std::sin(kTwoPi * hz * t) + 0.25f * std::sin(kTwoPi * 2.0f * hz * t)), 0.0f);
        }
    }
    // A kick: a falling sine; a hat: short high noise.
    void kick(float start, float level) {
        int at = int(start * float(kMusicRate));
        float phase = 0.0f;
        for (int i = 0; i < kMusicRate / 6; ++i) {
            float t = float(i) / float(kMusicRate);
            phase += kTwoPi * (50.0f + 100.0f * std::exp(-t * 30.0f)) / float(kMusicRate);
            add(at + i, level * std::exp(-t * 18.0f) * std::sin(phase), 0.0f);
        }
    }
    void hat(float start, float level, float pan, Noise& noise) {
        int at = int(start * float(kMusicRate));
        float last = 0.0f;
        for (int i = 0; i < kMusicRate / 25; ++i) {
            float t = float(i) / float(kMusicRate);
            float n = noise.next();
            add(at + i, level * std::exp(-t * 90.0f) * (n - last), pan);
            last = n;
        }
    }
};

// The menu: a slow pad progression (A minor, F, C, G) with a quiet
// plucked line over it, 16 s at 60 beats a minute.
Loop menuLoop() {
    Loop loop(16.0f);
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 55, 64}, {55, 59, 62}};
    const int line[16] = {76, 72, 69, 72, 77, 72, 69, 72, 76, 72, 67, 72, 74, 71, 67, 71};
    for (int c = 0; c < 4; ++c) {
        float at = 4.0f * float(c);
        for (int v = 0; v < 3; ++v) loop.pad(at, 4.6f, midiHz(chords[c][v]), 0.07f, -0.3f + 0.3f * float(v));
        loop.bass(at, 3.9f, midiHz(chords[c][0] - 12), 0.12f);
    }
    for (int i = 0; i < 16; ++i) loop.pluck(float(i), 1.5f, midiHz(line[i]), 0.06f, i % 2 ? 0.4f : -0.4f);
    return loop;
}

// The run: driving, 8 s at 120 beats a minute: a kick on every beat, hats
// between, an eighth-note bass and an arpeggio over A minor, F, C, G.
Loop runLoop() {
    Loop loop(8.0f);
    Noise noise;
    const int roots[4] = {45, 41, 48, 43};
    const int arps[4][4] = {{69, 72, 76, 72}, {65, 69, 72, 69}, {67, 72, 76, 72}, {67, 71, 74, 71}};
    for (int bar = 0; bar < 4; ++bar) {
        float at = 2.0f * float(bar);
        for (int beat = 0; beat < 4; ++beat) {
            loop.kick(at + 0.5f * float(beat), 0.35f);
            loop.hat(at + 0.5f * float(beat) + 0.25f, 0.12f, 0.3f, noise);
        }
        for (int e = 0; e < 8; ++e) loop.bass(at + 0.25f * float(e), 0.22f, midiHz(roots[bar]), 0.16f);
        for (int s = 0; s < 16; ++s)
            loop.pluck(at + 0.125f * float(s), 0.3f, midiHz(arps[bar][s % 4] + (s >= 8 ? 12 : 0)), 0.05f,
                       s % 2 ? 0.5f : -0.5f);
    }
    return loop;
}

// Encodes a stereo loop as Ogg Vorbis at a fixed quality and serial.
std::string encodeVorbis(const Loop& loop) {
    // The peak decides one scale for the whole loop, so nothing clips.
    float peak = 0.0f;
    for (int i = 0; i < loop.frames; ++i)
        peak = std::fmax(peak, std::fmax(std::fabs(loop.left[size_t(i)]), std::fabs(loop.right[size_t(i)])));
    float scale = peak > 0.7f ? 0.7f / peak : 1.0f;
    auto fill = [&loop, scale](float** buffer, int first, int count) {
        for (int i = 0; i < count; ++i) {
            buffer[0][i] = scale * loop.left[size_t(first + i)];
            buffer[1][i] = scale * loop.right[size_t(first + i)];
        }
    };
    std::string out = encodeOggVorbis(2, kMusicRate, 0.2f, 0x4b56, loop.frames, fill);
    if (out.empty()) std::fprintf(stderr, "soundgen: the Vorbis encoder refused its settings\n");
    return out;
}

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: soundgen --out DIR [--espeak PROGRAM]\n"
                 "Makes the interface's sounds into DIR: sounds/click.wav, page.wav,\n"
                 "chime1.wav .. chime6.wav, levelcomplete.wav (synthesised 16-bit PCM),\n"
                 "sounds/gameover.wav (spoken by PROGRAM, espeak-ng by default; a\n"
                 "synthesised tone when it cannot be run) and music/menu.ogg and\n"
                 "music/run.ogg (loops in Ogg Vorbis). The same input gives the same bytes.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, espeak = "espeak-ng";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            usage(stdout);
            return 0;
        }
        if ((a == "--out" || a == "--espeak") && i + 1 < argc) {
            (a == "--out" ? out : espeak) = argv[++i];
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (out.empty()) {
        usage(stderr);
        return 2;
    }
    std::string sounds = out + "/sounds/", music = out + "/music/";
    bool ok = writeFile(sounds + "click.wav", wavFile(click(), kEffectRate));
    ok = writeFile(sounds + "page.wav", wavFile(page(), kEffectRate)) && ok;
    for (int level = 1; level <= 6; ++level)
        ok = writeFile(sounds + "chime" + std::to_string(level) + ".wav", wavFile(chime(level), kEffectRate)) && ok;
    ok = writeFile(sounds + "levelcomplete.wav", wavFile(levelComplete(), kEffectRate)) && ok;
    std::string voice;
    if (!speak(espeak, "Game over", &voice)) {
        std::fprintf(stderr, "soundgen: %s could not speak; sounds/gameover.wav is a synthesised tone\n",
                     espeak.c_str());
        voice = wavFile(gameOverTone(), kEffectRate);
    }
    ok = writeFile(sounds + "gameover.wav", voice) && ok;
    std::string menu = encodeVorbis(menuLoop()), run = encodeVorbis(runLoop());
    ok = !menu.empty() && !run.empty() && ok;
    ok = writeFile(music + "menu.ogg", menu) && writeFile(music + "run.ogg", run) && ok;
    return ok ? 0 : 1;
}
