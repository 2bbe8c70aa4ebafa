#pragma once
// What the submission tests share: a LinuxSystem over a temporary folder
// with its own settings file, a "world" package whose string table names the
// submission address, the test HTTP client, and a host that journals what a
// submission stores and posts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KoruvantServer.h"
#include "SceneTestRig.h"
#include "ScoreSubmission.h"
#include "TarWriter.h"
#include "TestHttpClient.h"
#include "TestSupport.h"
#include "core/PropertyTable.h"
#include "platform/linux/LinuxSystem.h"

namespace kvtest {

// A LinuxSystem that hands out the test's HTTP client (or none).
class SubmitSystem : public LinuxSystem {
public:
    SubmitSystem(const LinuxSystemSources& sources, RefPtr<SystemHttpClient> client)
        : LinuxSystem(sources), client(client) {}
    RefPtr<SystemHttpClient> getHttpClient() override { return client; }
    RefPtr<SystemHttpClient> client;
};

// The universe's half of a submission: storing a setting (property,
// settings file, "setting:" message) and posting on the interface board,
// both written to a journal.
class JournalHost : public ISubmissionHost {
public:
    explicit JournalHost(System* system) : system(system) {}
    void storeSetting(const char* key, const String& value) override {
        system->getVariables()->get(key)->set(value);
        system->getSettings()->set(key, value);
        journal.push_back(std::string("setting:") + key + "=" + value.c_str());
    }
    void postToInterface(const char* name) override { journal.push_back(name); }

    System* system;
    std::vector<std::string> journal;
};

const char* const kTestSigningKey = "00112233445566778899aabbccddeeff01234567";
const char* const kTestAuthToken = "eyJhbGciOiJIUzI1NiJ9.test-token.c2lnbmF0dXJl";

// A world with the submission address url, an HTTP client (the test's
// scripted one unless another is given, none when withClient is false) and,
// when given, the two secrets in the settings file.
struct SubmitWorld {
    SubmitWorld(const std::string& url, bool withClient = true, const char* key = kTestSigningKey,
                const char* token = kTestAuthToken, RefPtr<SystemHttpClient> other = RefPtr<SystemHttpClient>())
        : client(withClient && !other ? new TestHttpClient() : nullptr),
          clientRef(other ? other : RefPtr<SystemHttpClient>(client)),
          system(sceneSources(dir), clientRef),
          host(&system) {
        // The secrets of the process environment must not leak into a test.
        unsetenv("KORUVANT_SCORE_SIGNING_KEY");
        unsetenv("KORUVANT_SCORE_AUTH_TOKEN");
        dir.write("pkg/res/strings.xml", "<Strings><Item name=\"url_koruvant_submit\" value=\"" + url +
                                             "\"/><Item name=\"url_koruvant_run\" value=\"x/%s\"/></Strings>");
        system.addResourcePackage("world", (dir.path() + "/pkg").c_str());
        system.pushPackage("world");
        if (key) system.getSettings()->set("score_signing_key", key);
        if (token) system.getSettings()->set("score_auth_token", token);
        system.getVariables()->get("version")->set("0.1.0");
        system.getVariables()->get("device.model")->set("Test \"Box\"");
    }
    ~SubmitWorld() { system.popPackage(); }

    SubmissionFacts facts(int score) const {
        SubmissionFacts f;
        f.score = score;
        f.events = "[{start,0.000,0.0},{submit,9.000,16.7,4512}]";
        f.screenWidth = 800;
        f.screenHeight = 600;
        f.instancing = true;
        return f;
    }

    TempDir dir;
    TestHttpClient* client;  // the scripted client, or null
    RefPtr<SystemHttpClient> clientRef;
    SubmitSystem system;
    JournalHost host;
};

// The decoded value of a form field of an application/x-www-form-urlencoded
// body; found tells whether it was there.
inline std::string formField(const std::string& body, const std::string& name, bool* found = nullptr) {
    if (found) *found = false;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            if (found) *found = true;
            std::string out;
            std::string v = eq == std::string::npos ? "" : pair.substr(eq + 1);
            for (size_t i = 0; i < v.size(); ++i) {
                if (v[i] == '+') {
                    out += ' ';
                } else if (v[i] == '%' && i + 2 < v.size()) {
                    out += char(std::stoi(v.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    out += v[i];
                }
            }
            return out;
        }
        start = end + 1;
    }
    return "";
}

}  // namespace kvtest
