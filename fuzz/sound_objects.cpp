// Reads arbitrary bytes as a sound document: every MusicMixer and
// SoundFxMgr element below the root (or below its "Sounds" child) is read
// with the recording audio back end into one logic engine, which then runs
// for a few seconds while the messages the objects named are posted with
// assorted values. Paths with "fail" in them do not load, so that the
// ".mp3" retry and the dropping of sounds are reached; paths with "neg"
// report a negative duration.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Logic/LogicEngine.h"
#include "RecordingAudio.h"
#include "audio/MusicMixer.h"
#include "audio/SoundEngine.h"
#include "audio/SoundFxMgr.h"
#include "core/QuickXmlTreeVisitor.h"

namespace {

class FuzzAudio : public kvtest::RecordingAudioSystem {
public:
    AudioResource* getAudioResource(System* system, const String& path, int hint) override {
        std::string p = path.c_str();
        if (p.find("fail") != std::string::npos) failing.insert(p);
        if (p.find("neg") != std::string::npos) durations[p] = -1.0f;
        // The log is not needed and would grow with every call.
        log->clear();
        return kvtest::RecordingAudioSystem::getAudioResource(system, path, hint);
    }
};

struct Run {
    LogicEngine logic{nullptr, "ui"};
    FuzzAudio audio;
    SoundEngine sounds{nullptr, &audio};
    std::vector<std::unique_ptr<SoundBase>> objects;
    std::vector<String> messages;
    int count = 0;

    void read(TreeVisitor& v, int depth) {
        if (!v.enterFirstChild()) return;
        while (v.next() && count < 32) {
            String name = v.name();
            if (name == "Sounds" && depth == 0) {
                read(v, 1);
                continue;
            }
            SoundBase* object = nullptr;
            if (name == "MusicMixer")
                object = new MusicMixer();
            else if (name == "SoundFxMgr")
                object = new SoundFxMgr();
            if (!object) continue;
            ++count;
            objects.emplace_back(object);
            object->deSerialize(nullptr, &audio, &sounds, &logic, v, false);
            collect(object);
        }
        v.leave();
    }

    void add(const String& m) {
        if (!m.isEmpty() && messages.size() < 64) messages.push_back(m);
    }

    void collect(SoundBase* object) {
        if (auto* mixer = dynamic_cast<MusicMixer*>(object)) {
            for (const String* m :
                 {&mixer->rxstart, &mixer->rxstop, &mixer->rxvolume, &mixer->rxmute, &mixer->rxfadeto})
                add(*m);
            for (const auto& t : mixer->tracks)
                for (const String* m : {&t->rxin, &t->rxfadein, &t->rxfadeout, &t->rxfadeto, &t->rxrewind,
                                        &t->rxstarttime, &t->rxendtime})
                    add(*m);
        } else if (auto* fx = dynamic_cast<SoundFxMgr*>(object)) {
            for (const String* m :
                 {&fx->rxon, &fx->rxoff, &fx->rxFxVolume, &fx->rxVoiceVolume, &fx->rxFxMute, &fx->rxVoiceMute})
                add(*m);
            for (SoundFx* s : fx->sounds)
                for (const String& piece : s->rxmsg.split(' ')) {
                    Vector<String> fields = piece.split(',');
                    if (!fields.empty()) add(fields[0]);
                }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run run;
    {
        QuickXmlTreeVisitor v(data, size, nullptr, nullptr);
        if (v.enterFirstChild() && v.next()) run.read(v, 0);
    }
    MessageBoard* board = run.logic.getMessageBoard();
    for (int frame = 0; frame < 120; ++frame) {
        if (!run.messages.empty() && frame % 3 == 0) {
            MessageValue& value = board->post(run.messages[size_t(frame / 3) % run.messages.size()]);
            switch (frame % 4) {
                case 0:
                    value.appendInt(frame % 2);
                    break;
                case 1:
                    value.appendFloat(float(frame) / 40.0f);
                    value.appendFloat(1.0f);
                    value.appendFloat(-2.0f);
                    value.appendFloat(3.0f);
                    break;
                case 2:
                    value.appendFloat(0.0f);
                    break;
                default:
                    break;
            }
        }
        run.logic.update(frame % 17 != 16, 0.05f);
        run.audio.log->clear();
    }
    run.objects.clear();
    return 0;
}
