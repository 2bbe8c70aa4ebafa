#pragma once
// A universe on a real headless context for the tests: a Linux System whose
// settings live in a temporary folder, with a recording HTTP client, a
// recording text service and a recording audio back end when asked; a
// package written by the test (or the built main package) mounted as the
// interface and the world; recorders of every message of both boards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EglFixture.h"
#include "KoruvantUniverseImpl.h"
#include "KoruvantWorld.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "RecordingAudio.h"
#include "TarWriter.h"
#include "TestSupport.h"
#include "platform/linux/LinuxSystem.h"
#include "system/TextRenderer.h"

namespace kvtest {

// Every message a board delivers, as "name" or "name=value" text: a text
// value as it reads, numbers as ints (floats with a point), joined by ",".
class BoardRecorder {
public:
    void attach(MessageBoard* board);
    void clear() { lines.clear(); }
    // The lines whose name is name.
    std::vector<std::string> named(const std::string& name) const;
    // Whether some line is exactly line.
    bool has(const std::string& line) const;
    static std::string describe(const Message* m);

    std::vector<std::string> lines;
    RefPtr<Token> token;
    // The board attached to was destroyed (it told its observers so); a
    // new board may come at the same address.
    bool boardGone = false;
};

class RecordingHttpClient : public SystemHttpClient {
public:
    int openUrl(const String& url) override {
        opened.push_back(url.c_str());
        return 0;
    }
    RegTokenRet get(const String&, Reply) override { return RegTokenRet(); }
    // Posts are kept with their reply, which the test may call.
    struct Post {
        std::string url;
        std::string body;
        std::vector<std::string> headers;  // "Name: value"
        Reply reply;
    };
    RegTokenRet postForm(const String& url, const String& body, Reply reply, const HttpHeaders& headers) override {
        Post p{url.c_str(), std::string(body.c_str(), body.length()), {}, reply};
        for (size_t i = 0; i < headers.size(); ++i)
            p.headers.push_back(std::string(headers[i].name.c_str()) + ": " + headers[i].value.c_str());
        posts.push_back(p);
        return makeRegToken([] {});
    }
    std::vector<Post> posts;
    void setHeader(const String&, const String&) override {}
    void setCannedResponse(const String&, const String&) override {}
    void setUrlAlias(const String&, const String&) override {}
    std::vector<std::string> opened;
};

// The recording back end of the sound tests.
typedef RecordingAudioSystem RecordingAudio;

// What the rig's System is given besides the Linux host's own services.
struct HostServices {
    bool http = false;
    bool text = false;
    bool audio = false;
    // Without it the System has no settings store at all.
    bool settings = true;
};

class RigSystem : public LinuxSystem {
public:
    RigSystem(const LinuxSystemSources& sources, const HostServices& services);
    RefPtr<SystemHttpClient> getHttpClient() override { return http; }
    RefPtr<AudioSystem> getAudioSystem() override { return audio; }
    void notifyRunState(bool running) override { runStates.push_back(running); }
    RefPtr<SystemSettings> getSettings() override {
        return withoutSettings ? RefPtr<SystemSettings>() : LinuxSystem::getSettings();
    }
    bool withoutSettings = false;

    RefPtr<SystemHttpClient> http;
    RefPtr<AudioSystem> audio;
    std::vector<bool> runStates;
    // The fonts the recording text service was asked to load, in order.
    static inline std::vector<std::string> fontsLoaded;
};

class UniverseRig : public EglFixture {
protected:
    void TearDown() override;

    // The files of the test package: empty interface documents and level,
    // the fader program and the score server's strings; each may be
    // replaced before start.
    void defaultFiles();
    // Writes the package, makes the universe on it and loads the
    // interface and the world, resized to the fixture's framebuffer; the
    // boards' recorders attached.
    void start(const HostServices& services = HostServices());
    // The same on the built main package.
    void startOnMainPackage(const HostServices& services = HostServices());
    // The same on the package at this path (a file or a folder).
    void startOnPackage(const std::string& package, const HostServices& services = HostServices()) {
        make(package, services);
    }
    // The level's board recorder follows each new level.
    void update(float dt = 1.0f / 60.0f);
    void post(const char* text) { universe->postEvent(text, false); }
    // Posts on the level's board as the level's own objects would.
    void postFromLevel(const char* text);
    MessageBoard* levelBoard() { return universe->world ? universe->world->logic->getMessageBoard() : nullptr; }
    // The settings file as key=value lines.
    std::string settingsFile() const { return readFile(dir.path() + "/settings"); }

    TempDir dir;
    std::vector<std::pair<std::string, std::string>> files;
    std::string settings;  // written as the settings file when not empty
    RigSystem* system = nullptr;
    std::unique_ptr<KoruvantUniverseImpl> universe;
    BoardRecorder ui;
    BoardRecorder level;
    KoruvantWorld* recordedWorld = nullptr;

private:
    void make(const std::string& package, const HostServices& services);
};

// Implementation, shared by the test files of the universe.

inline void BoardRecorder::attach(MessageBoard* board) {
    struct Observer : MessageObserver {
        explicit Observer(BoardRecorder* r) : recorder(r) {}
        void notify(int kind, const Message* m) override {
            if (kind == BoardDestroyed)
                recorder->boardGone = true;
            else
                recorder->lines.push_back(describe(m));
        }
        BoardRecorder* recorder;
    };
    boardGone = false;
    token = board->observe("*", new Observer(this));
}

inline std::vector<std::string> BoardRecorder::named(const std::string& name) const {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == '='))
            out.push_back(line);
    return out;
}

inline bool BoardRecorder::has(const std::string& line) const {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

inline std::string BoardRecorder::describe(const Message* m) {
    std::string out = m->name.c_str();
    const MessageValue& v = m->value;
    if (v.empty()) return out;
    out += "=";
    if (v.type == MessageValue::Text) return out + v.toString(0).c_str();
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ",";
        if (v.type == MessageValue::Fixed)
            out += String::format("%g", double(v.getFloat(int(i)))).c_str();
        else
            out += std::to_string(v.words[i]);
    }
    return out;
}

namespace rig {

class RecordingText : public TextRenderer {
public:
    void loadFont(const String& path) override { RigSystem::fontsLoaded.push_back(path.c_str()); }
    RefPtr<RenderedText> renderText(const String&, const TextRequest&) override { return RefPtr<RenderedText>(); }
};

inline TextRenderer* makeRecordingText(System*) { return new RecordingText(); }

}  // namespace rig

inline RigSystem::RigSystem(const LinuxSystemSources& sources, const HostServices& services) : LinuxSystem(sources) {
    if (services.http) http = RefPtr<SystemHttpClient>(new RecordingHttpClient());
    if (services.audio) audio = RefPtr<AudioSystem>(new RecordingAudio());
    withoutSettings = !services.settings;
    // The host's own text renderer is replaced: the rig records font loads
    // through its own service, or has none at all.
    this->services.clear();
    if (services.text) registerService("text", &rig::makeRecordingText);
}

inline void UniverseRig::TearDown() {
    ui.token.reset();
    level.token.reset();
    universe.reset();
    EglFixture::TearDown();
}

inline void UniverseRig::defaultFiles() {
    files = {
        {"scenes/ui_graphics.xml", "<Graphics/>"},
        {"scenes/ui_logic.xml", "<Logic/>"},
        {"scenes/music.xml", "<Sounds/>"},
        {"scenes/testlevel.xml", "<KoruvantLevel/>"},
        {"shaders/fader.vert", mainPackageFile("shaders/fader.vert")},
        {"shaders/fader.frag", mainPackageFile("shaders/fader.frag")},
        {"res/strings.xml",
         "<Strings><Item name=\"url_koruvant\" value=\"https://scores.example/\"/>"
         "<Item name=\"url_koruvant_run\" value=\"https://scores.example/run/%s?x=%d\"/>"
         "<Item name=\"url_koruvant_device\" value=\"https://scores.example/device/%s\"/></Strings>"},
    };
}

inline void UniverseRig::make(const std::string& package, const HostServices& services) {
    LinuxSystemSources sources;
    sources.settingsPath = (dir.path() + "/settings").c_str();
    if (!settings.empty()) dir.write("settings", settings);
    RigSystem::fontsLoaded.clear();
    system = new RigSystem(sources, services);
    universe.reset(new KoruvantUniverseImpl(system));
    ui.attach(universe->uiBoard());
    universe->loadInterface(package.c_str());
    universe->loadWorld(package.c_str());
    universe->resize(Width, Height, 1.0f);
}

inline void UniverseRig::start(const HostServices& services) {
    if (files.empty()) defaultFiles();
    TarWriter tar;
    for (const auto& f : files) tar.add(f.first, f.second);
    std::string package = dir.path() + "/test.qvpkg";
    ASSERT_TRUE(writeBytes(package, tar.finish()));
    make(package, services);
}

inline void UniverseRig::startOnMainPackage(const HostServices& services) { make(KV_MAIN_PACKAGE, services); }

inline void UniverseRig::update(float dt) {
    universe->update(dt);
    // A level made during this update: record it from its first dispatch
    // on (its first messages were posted before its first update and are
    // read back from its board). The old level's board says when it goes,
    // since the new level may be given the same address.
    if (universe->world != recordedWorld || level.boardGone) {
        recordedWorld = universe->world;
        level.token.reset();
        level.clear();
        if (recordedWorld) level.attach(levelBoard());
    }
}

inline void UniverseRig::postFromLevel(const char* text) {
    String name;
    MessageValue value;
    parseMessageSpec(String(text), name, value);
    ASSERT_TRUE(universe->world);
    universe->world->post(name.c_str(), value);
}

}  // namespace kvtest
