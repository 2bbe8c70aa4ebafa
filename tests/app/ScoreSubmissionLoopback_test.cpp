// A submission round trip through the host's libcurl client to the
// score-server fixture on the loopback interface, and the ways it fails
// there.
#include <gtest/gtest.h>

#include "LoopbackHttp.h"
#include "ScoreServer.h"
#include "SubmitTestRig.h"

using namespace kvtest;

// The first submission stores no client yet, so the reply's identifiers are stored in the order
// client_id, dev_id, last_submit_id, and only then is submit-ok posted: four journal entries in
// all.
TEST(ScoreSubmissionLoopback, RoundTripStoresTheIdentifiers) {
    ScoreServer server(kTestSigningKey, kTestAuthToken);
    ASSERT_FALSE(server.url().empty());
    LoopbackHttp http;
    SubmitWorld w(server.url() + "/submit", true, kTestSigningKey, kTestAuthToken, http.client);
    KoruvantServer client(&w.system);
    StderrCapture log;
    ASSERT_TRUE(submitScore(&w.system, client, w.host, w.facts(4512)));
    // submitScore only starts the request. The reply arrives when the loopback client is pumped,
    // so the journal stays empty until pumpUntil sees its first entry.
    ASSERT_TRUE(http.pumpUntil([&] { return !w.host.journal.empty(); }));
    ASSERT_EQ(4u, w.host.journal.size()) << log.text();
    EXPECT_EQ("setting:client_id=", w.host.journal[0].substr(0, 18));
    EXPECT_EQ("setting:dev_id=1", w.host.journal[1]);
    EXPECT_EQ("setting:last_submit_id=", w.host.journal[2].substr(0, 23));
    EXPECT_EQ("system:submit-ok", w.host.journal[3]);
    String clientId = w.system.getSettings()->get("client_id");
    // The fixture's client id is expected to be 32 characters long.
    EXPECT_EQ(32u, clientId.length());
    // journal[2] is "setting:last_submit_id=" (23 characters) followed by the id, so substr(23) is
    // the stored value itself.
    EXPECT_EQ(w.host.journal[2].substr(23), w.system.getSettings()->get("last_submit_id").c_str());
    // A count of zero shows that the request's registration went away with its reply.
    EXPECT_EQ(0u, client.pendingCount());

    // The next submission carries the stored client and gets it back; the
    // server lists the device with its median score.
    ASSERT_TRUE(submitScore(&w.system, client, w.host, w.facts(4513)));
    // The second reply adds entries 4 to 7 in the same order, so the pump waits for a size of 8.
    // Entry 4 must repeat the client id the first reply stored.
    ASSERT_TRUE(http.pumpUntil([&] { return w.host.journal.size() == 8; }));
    EXPECT_EQ(std::string("setting:client_id=") + clientId.c_str(), w.host.journal[4]);
    EXPECT_EQ("system:submit-ok", w.host.journal.back());
    LoopbackHttp::Answer list = http.get(server.url() + "/scores");
    EXPECT_EQ(200, list.status);
    // The list now holds both submissions, 4512 and 4513, and the expected median is 4512.
    EXPECT_NE(std::string::npos, list.body.find("\"median_score\": 4512")) << list.body;

    std::string text = log.text();
    // Neither secret may appear on stderr, even when the exchange succeeds.
    EXPECT_EQ(std::string::npos, text.find(kTestSigningKey)) << text;
    EXPECT_EQ(std::string::npos, text.find(kTestAuthToken)) << text;
}

// Each case must post submit-failed and nothing else, log its reason, and leave the earlier stored
// last_submit_id "s-old" untouched.
TEST(ScoreSubmissionLoopback, FailuresPostSubmitFailed) {
    const struct {
        const char* name;
        const char* serverKey;
        const char* serverToken;
        std::vector<std::string> options;
        bool stopped;
        const char* logged;
    } cases[] = {
        {"wrong token", kTestSigningKey, "another-token", {}, false, "Failed to submit score: 401"},
        {"wrong key",
         "ffffffffffffffffffffffffffffffffffffffff",
         kTestAuthToken,
         {},
         false,
         "Failed to submit score: 403"},
        {"refused connection", kTestSigningKey, kTestAuthToken, {}, true, "Failed to submit score: -1"},
        {"reply not JSON",
         kTestSigningKey,
         kTestAuthToken,
         {"--malformed-replies"},
         false,
         "not a JSON document with \"result\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreServer server(c.serverKey, c.serverToken, c.options);
        ASSERT_FALSE(server.url().empty());
        // The stopped server's url is still used below, but nothing answers there, and the client
        // reports status -1.
        if (c.stopped) server.stop();
        LoopbackHttp http;
        // The client always signs with the test key and sends the test token. The cases differ
        // only in what the server expects: the wrong token gives 401 and the wrong key gives 403.
        SubmitWorld w(server.url() + "/submit", true, kTestSigningKey, kTestAuthToken, http.client);
        w.system.getSettings()->set("last_submit_id", "s-old");
        KoruvantServer client(&w.system);
        StderrCapture log;
        ASSERT_TRUE(submitScore(&w.system, client, w.host, w.facts(4512)));
        ASSERT_TRUE(http.pumpUntil([&] { return !w.host.journal.empty(); }));
        std::string text = log.text();
        EXPECT_EQ(std::vector<std::string>{"system:submit-failed"}, w.host.journal);
        EXPECT_NE(std::string::npos, text.find(c.logged)) << text;
        EXPECT_STREQ("s-old", w.system.getSettings()->get("last_submit_id").c_str());
        EXPECT_EQ(std::string::npos, text.find(kTestSigningKey)) << text;
        EXPECT_EQ(std::string::npos, text.find(kTestAuthToken)) << text;
    }
}
