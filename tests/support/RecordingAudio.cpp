/*
 * Records every call to the audio back end. Each loaded path gets a Sound record kept in sounds
 * and a RecordedResource that updates that record and appends "PATH what" lines to the log it
 * shares with the system. Both the record and the log are held by shared pointers, so a resource
 * deleted after the system still has a record and a log to write to. sound and callsOf then look
 * back over these.
 */
#include "RecordingAudio.h"

#include "String"

namespace kvtest {

namespace {

// "%g" keeps lines short and drops trailing zeros: 0.5 prints as "0.5", 2.0 as "2".
std::string number(float v) { return String::format("%g", double(v)).c_str(); }

std::string vec(const Vec3f& v) { return number(v.x) + "," + number(v.y) + "," + number(v.z); }

class RecordedResource : public AudioResource {
public:
    RecordedResource(std::shared_ptr<RecordingAudioSystem::Sound> sound, std::shared_ptr<std::vector<std::string>> log,
                     float duration)
        : sound(std::move(sound)), log(std::move(log)), duration(duration) {}
    // Deleting the resource is itself recorded, as "PATH release", and marks its Sound released.
    ~RecordedResource() override {
        sound->released = true;
        record("release");
    }
    int setPropertyi(int property, int value) override {
        if (property == AudioProperty::Looping) sound->looping = value;
        // Looping has its own line form; any other integer property is logged with its number, as
        // "seti 7 1", and still answers 0.
        record(property == AudioProperty::Looping ? "looping " + std::to_string(value)
                                                  : "seti " + std::to_string(property) + " " + std::to_string(value));
        return 0;
    }
    int setPropertyf(int property, float value) override {
        switch (property) {
            case AudioProperty::Volume:
                sound->volume = value;
                record("volume " + number(value));
                break;
            case AudioProperty::Pitch:
                sound->pitch = value;
                record("pitch " + number(value));
                break;
            case AudioProperty::StartPosition:
                sound->startPosition = value;
                record("start " + number(value));
                break;
            case AudioProperty::EndPosition:
                sound->endPosition = value;
                record("end " + number(value));
                break;
            // An unknown float property is logged but changes no field of the Sound.
            default:
                record("setf " + std::to_string(property) + " " + number(value));
        }
        return 0;
    }
    int setProperty(int property, const Vec3f& value) override {
        if (property == AudioProperty::Position) {
            sound->position = value;
            record("position " + vec(value));
            return 0;
        }
        // Velocity is logged but not kept in the Sound.
        if (property == AudioProperty::Velocity) {
            record("velocity " + vec(value));
            return 0;
        }
        record("set " + std::to_string(property) + " " + vec(value));
        // Only an unknown vector property answers -1.
        return -1;
    }
    float getPropertyf(int property) override {
        record("get " + std::to_string(property));
        // Only Duration has a value, the one fixed when the resource was made; any other property
        // answers -1.
        return property == AudioProperty::Duration ? duration : -1.0f;
    }
    int play() override {
        sound->playing = true;
        ++sound->plays;
        record("play");
        return 0;
    }
    int stop() override {
        sound->playing = false;
        ++sound->stops;
        record("stop");
        return 0;
    }
    int pause() override {
        // Stop and pause both clear playing; only their counters tell them apart.
        sound->playing = false;
        ++sound->pauses;
        record("pause");
        return 0;
    }

private:
    void record(const std::string& what) { log->push_back(sound->path + " " + what); }

    std::shared_ptr<RecordingAudioSystem::Sound> sound;
    std::shared_ptr<std::vector<std::string>> log;
    float duration;
};

}  // namespace

RecordingAudioSystem::RecordingAudioSystem() : log(std::make_shared<std::vector<std::string>>()) {}

void RecordingAudioSystem::setListener(const Vec3f& position, const Vec3f& direction, const Vec3f& up) {
    log->push_back("listener " + vec(position) + " " + vec(direction) + " " + vec(up));
}

void RecordingAudioSystem::setSystemExclusive(bool exclusive) {
    log->push_back(std::string("exclusive ") + (exclusive ? "1" : "0"));
}

AudioResource* RecordingAudioSystem::getAudioResource(System*, const String& path, int hint) {
    std::string p = path.c_str();
    log->push_back("load " + p + " " + std::to_string(hint));
    // A failing path is still logged as a load before "failed", and it gets no Sound record.
    if (failing.count(p)) {
        log->push_back("failed " + p);
        return nullptr;
    }
    auto s = std::make_shared<Sound>();
    s->path = p;
    s->hint = hint;
    sounds.push_back(s);
    auto d = durations.find(p);
    // e.g. durations["a.ogg"] = 2.5 makes this resource answer 2.5 for Duration; a path not in the
    // map answers 1.0.
    return new RecordedResource(s, log, d == durations.end() ? 1.0f : d->second);
}

RecordingAudioSystem::Sound* RecordingAudioSystem::sound(const std::string& path) {
    // Searches from the back so that a path loaded twice gives its latest record.
    for (size_t i = sounds.size(); i-- > 0;)
        if (sounds[i]->path == path) return sounds[i].get();
    return nullptr;
}

std::vector<std::string> RecordingAudioSystem::callsOf(const std::string& path) const {
    std::vector<std::string> out;
    for (const std::string& line : *log)
        if (line.compare(0, path.size() + 1, path + " ") == 0) out.push_back(line.substr(path.size() + 1));
    return out;
}

}  // namespace kvtest
