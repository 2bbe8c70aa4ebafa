// The universe's "system:submit": the run trace it sends (cut when long),
// the signed form with the token on that request, the stored identifiers,
// and a submission that is not configured.
#include <gtest/gtest.h>

#include "KoruvantServer.h"
#include "ScoreSubmission.h"
#include "SubmitTestRig.h"
#include "UniverseRig.h"

using namespace kvtest;

namespace {

class UniverseSubmit : public UniverseRig {
protected:
    // Configures the universe for submission. Both environment variables are cleared so that the
    // key and token come only from the settings file written here. The strings are reduced to the
    // submit address, and the recording HTTP client is switched on so that posts can be inspected.
    void startConfigured() {
        unsetenv("KORUVANT_SCORE_SIGNING_KEY");
        unsetenv("KORUVANT_SCORE_AUTH_TOKEN");
        defaultFiles();
        // defaultFiles puts res/strings.xml last, so this replaces the whole strings document and
        // drops the other score-server addresses.
        files.back().second =
            "<Strings><Item name=\"url_koruvant_submit\" value=\"https://scores.example/submit\"/></Strings>";
        settings = std::string("score_signing_key=") + kTestSigningKey + "\nscore_auth_token=" + kTestAuthToken + "\n";
        HostServices services;
        services.http = true;
        start(services);
    }
    // This is valid only after a start with services.http set; otherwise system->http is null.
    RecordingHttpClient& http() { return *static_cast<RecordingHttpClient*>(system->http.get()); }
};

// The entries of the events text "[{a,...},{b,...}]" by name.
std::vector<std::string> eventNames(const std::string& data) {
    // The names of the entries in the "events" text, taken as the text between each '{' and the
    // next ','. For example, "[{a,1},{b,2}]" gives a and b. If the events field is absent, the
    // result is empty.
    std::vector<std::string> names;
    size_t at = data.find("\"events\": \"[");
    if (at == std::string::npos) return names;
    for (at = data.find('{', at); at != std::string::npos && data[at] == '{'; at = data.find('{', at + 1)) {
        names.push_back(data.substr(at + 1, data.find(',', at) - at - 1));
        size_t close = data.find('}', at);
        // Stops at the entry whose closing brace is not followed by a comma, which is the last one
        // in the list, or at the end of the data.
        if (close + 1 >= data.size() || data[close + 1] != ',') break;
    }
    return names;
}

}  // namespace

TEST_F(UniverseSubmit, SendsTheSignedResultAndStoresTheReply) {
    startConfigured();
    post("system:submit,4512");
    update();
    ASSERT_EQ(1u, http().posts.size());
    const RecordingHttpClient::Post& p = http().posts[0];
    EXPECT_EQ("https://scores.example/submit", p.url);
    EXPECT_EQ(std::vector<std::string>{std::string("Authorization: Bearer ") + kTestAuthToken}, p.headers);
    std::string data = formField(p.body, "data");
    // The sig field must be the HMAC-SHA1 hex of the data field under the signing key.
    EXPECT_EQ(formField(p.body, "sig"), hmacSha1Hex(kTestSigningKey, data.c_str()).c_str());
    EXPECT_NE(std::string::npos, data.find("\"score\": \"4512\""));
    EXPECT_NE(std::string::npos, data.find("\"gl_renderer\": \"")) << data;
    EXPECT_NE(std::string::npos, data.find(std::string("\"display_size\": \"") + std::to_string(Width) + " " +
                                           std::to_string(Height) + "\""));
    // The submit itself is the last entry of the trace that is sent.
    EXPECT_EQ("submit", eventNames(data).back());

    // Only the messages caused by the reply are kept. The reply is the one stored with the
    // recorded post, and calling it stands for the server's answer.
    ui.clear();
    p.reply(200, "{\"result\": {\"client_id\": \"c1\", \"device_id\": \"d1\", \"submit_id\": \"s1\"}}");
    update();
    // Only the first four lines are compared; min keeps the slice in range when fewer arrive.
    EXPECT_EQ(std::vector<std::string>(
                  {"setting:client_id=c1", "setting:dev_id=d1", "setting:last_submit_id=s1", "system:submit-ok"}),
              std::vector<std::string>(ui.lines.begin(), ui.lines.begin() + std::min<size_t>(4, ui.lines.size())));
    EXPECT_EQ("s1", std::string(universe->settings->get("last_submit_id").c_str()));
}

TEST_F(UniverseSubmit, ALongTraceIsSentCut) {
    const struct {
        const char* name;
        size_t entries;  // with the "submit" entry
        size_t sent;
    } cases[] = {{"100 entries go whole", 100, 100}, {"101 go as 11", 101, 11}};
    startConfigured();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        universe->run.restart();
        // Entries are added until the trace plus the submit entry reaches the case's count. The
        // loop counts from whatever restart left.
        for (size_t i = 0; universe->run.trace().size() + 1 < c.entries; ++i)
            universe->addTrace("t", String::format("%zu", i));
        size_t before = http().posts.size();
        universe->submitScore(7);
        ASSERT_EQ(before + 1, http().posts.size());
        std::vector<std::string> names = eventNames(formField(http().posts.back().body, "data"));
        EXPECT_EQ(c.sent, names.size());
        // The cut applies to the stored trace too, not only to the copy that is sent.
        EXPECT_EQ(c.sent, universe->run.trace().size());
        if (c.sent == 11) {
            EXPECT_EQ("cut", names[5]);
            EXPECT_EQ("submit", names[10]);
        }
    }
}

// No settings file is written and the environment holds no secrets, so submission is not
// configured.
TEST_F(UniverseSubmit, WithoutSecretsNothingIsSent) {
    HostServices services;
    services.http = true;
    unsetenv("KORUVANT_SCORE_SIGNING_KEY");
    unsetenv("KORUVANT_SCORE_AUTH_TOKEN");
    start(services);
    // Capturing starts after start, so only the submit's log is checked.
    StderrCapture log;
    post("system:submit,4512");
    update();
    EXPECT_TRUE(http().posts.empty());
    EXPECT_TRUE(ui.has("system:submit-failed"));
    EXPECT_NE(std::string::npos, log.text().find("not configured"));
}
