#pragma once
// The sound objects on the real logic engine with the recording back end:
// an object is read from an element written by the test, messages are
// posted in their text form and time advances in steps of the fade timer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "RecordingAudio.h"
#include "audio/SoundBase.h"
#include "audio/SoundEngine.h"
#include "core/QuickXmlTreeVisitor.h"

namespace kvtest {

class SoundRig : public ::testing::Test {
protected:
    explicit SoundRig(System* system = nullptr) : logic(system, "ui"), sounds(system, &audio) {}
    ~SoundRig() override { objects.clear(); }

    // Reads the object of type T from the element text; it lives as long
    // as the rig.
    template <class T>
    T* load(const std::string& element) {
        T* object = new T();
        objects.emplace_back(object);
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(element.data()), element.size(), nullptr, nullptr);
        bool onElement = v.enterFirstChild() && v.next();
        EXPECT_TRUE(onElement) << element;
        if (onElement) {
            EXPECT_EQ(object->deSerialize(nullptr, &audio, &sounds, &logic, v, false), 0);
        }
        return object;
    }

    // Posts a message in its text form ("name", "name,1", "name,0.5") and
    // delivers it without advancing the clock.
    void send(const char* text) {
        String name;
        MessageValue value;
        parseMessageSpec(String(text), name, value);
        logic.getMessageBoard()->post(name) = value;
        logic.update(true, 0.0f);
    }
    // Advances the clock by seconds in steps of dt.
    void step(float seconds, float dt = 0.01f) {
        for (float t = 0.0f; t < seconds - dt * 0.5f; t += dt) logic.update(true, dt);
    }
    // The sounds played since the last clear, in order.
    std::vector<std::string> played() const {
        std::vector<std::string> out;
        for (const std::string& line : audio.calls())
            if (line.size() > 5 && line.compare(line.size() - 5, 5, " play") == 0)
                out.push_back(line.substr(0, line.size() - 5));
        return out;
    }
    // The recorded calls of one sound since the last clear.
    std::vector<std::string> calls(const char* path) const { return audio.callsOf(path); }
    RecordingAudioSystem::Sound& sound(const char* path) {
        RecordingAudioSystem::Sound* s = audio.sound(path);
        EXPECT_TRUE(s) << path;
        static RecordingAudioSystem::Sound none;
        return s ? *s : none;
    }

    LogicEngine logic;
    RecordingAudioSystem audio;
    SoundEngine sounds;
    std::vector<std::unique_ptr<SoundBase>> objects;
};

typedef std::vector<std::string> Lines;

}  // namespace kvtest
