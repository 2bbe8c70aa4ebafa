#pragma once
// A recording audio back end for the tests of the sound objects and the
// universe: every load, property, play, stop, pause and listener call, in
// order, as text lines; loads succeed unless the test names the path as
// failing, and each sound reports the duration the test gives it. Updates
// are counted, not recorded.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "system/AudioSystem.h"

namespace kvtest {

class RecordingAudioSystem : public AudioSystem {
public:
    // What a recorded sound was last told.
    struct Sound {
        std::string path;
        int hint = 0;
        float volume = 1.0f;
        float pitch = 1.0f;
        int looping = 0;
        float startPosition = 0.0f;
        float endPosition = -1.0f;
        Vec3f position;
        bool playing = false;
        int plays = 0;
        int stops = 0;
        int pauses = 0;
        bool released = false;
    };

    RecordingAudioSystem();

    void start() override { log->push_back("start"); }
    void stop() override { log->push_back("stop"); }
    void update() override { ++updates; }
    // "listener PX,PY,PZ DX,DY,DZ UX,UY,UZ"
    void setListener(const Vec3f& position, const Vec3f& direction, const Vec3f& up) override;
    // "exclusive 0|1"
    void setSystemExclusive(bool exclusive) override;
    // "load PATH HINT" then, for a failing path, "failed PATH".
    AudioResource* getAudioResource(System* system, const String& path, int hint) override;

    // The last sound loaded from path; null when none was.
    Sound* sound(const std::string& path);
    // The recorded lines that begin with "PATH ", in order.
    std::vector<std::string> callsOf(const std::string& path) const;
    void clear() { log->clear(); }

    // Lines of every sound: "PATH volume V", "PATH pitch V", "PATH looping N",
    // "PATH start V", "PATH end V", "PATH position X,Y,Z",
    // "PATH velocity X,Y,Z", "PATH get N", "PATH play", "PATH stop",
    // "PATH pause", "PATH release"; numbers as "%g".
    std::shared_ptr<std::vector<std::string>> log;
    const std::vector<std::string>& calls() const { return *log; }
    int updates = 0;
    // Paths that fail to load.
    std::set<std::string> failing;
    // The duration property of a path (1.0 when not given).
    std::map<std::string, float> durations;
    std::vector<std::shared_ptr<Sound>> sounds;
};

}  // namespace kvtest
