// The signed result document, its form, the rules on secrets and addresses,
// and the submission's round trip through a scripted HTTP client.
#include <gtest/gtest.h>

#include <algorithm>

#include "SubmitTestRig.h"
#include "core/QuickXmlDocument.h"
#include "core/UrlEncode.h"

using namespace kvtest;

namespace {

// Builds n copies of s. For example, repeat("0b", 20) is a 40-character hex key of 20 bytes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The length comes from the std::string, not from a terminating zero, so every byte of s goes into
// the String.
String bytes(const std::string& s) { return String(s.c_str(), 0, s.size()); }

}  // namespace

// Each key is given as hex text, and the expected digest is lowercase hex. The last two cases
// expect the same digest, so a key of odd hex length such as "abc" signs as the empty key does.
TEST(ScoreSubmission, HmacSha1MatchesEveryPublishedVector) {
    const struct {
        const char* name;
        std::string keyHex;
        std::string message;
        const char* digest;
    } cases[] = {
        {"1 short key", repeat("0b", 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"2 text key", "4a656665", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"3 binary data", repeat("AA", 20), repeat("\xdd", 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {"4 counting key", "0102030405060708090a0b0c0d0e0f10111213141516171819", repeat("\xcd", 50),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {"5 truncation", repeat("0c", 20), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {"6 key past a block", repeat("aa", 80), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {"7 key and data past a block", repeat("aa", 80),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        {"odd key signs with the empty key", "abc", "x", "6244e66451a1c8695db9731ce2c4fd5de25ccf87"},
        {"empty key", "", "x", "6244e66451a1c8695db9731ce2c4fd5de25ccf87"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.digest, hmacSha1Hex(c.keyHex.c_str(), bytes(c.message)).c_str());
    }
}

// Pins the exact bytes writeSubmission produces: the result fields, then the device fields, then
// events. All are string members of one "result" object, followed by the hex signature of that
// text.
TEST(ScoreSubmission, WriteSubmissionGivesTheExactDocumentAndItsSignature) {
    SubmissionFields result;
    result.set("score", "4512");
    result.set("release_build", "true");
    result.set("version", "3.0");
    SubmissionFields device;
    device.set("model", "Box");
    device.set("display_size", "800 600");
    String data, sig;
    ASSERT_TRUE(writeSubmission(result, device, "[{start,0.000,0.0}]", kTestSigningKey, data, sig));
    // Each map in its own iteration order (bucket order), then the events;
    // the signature checked against Python's hmac module.
    std::string expected = "{\"result\": { ";
    // The expected text is rebuilt by walking each map in its own iteration order, so this check
    // holds whatever order the maps keep. Each member is followed by ", ".
    for (auto it = result.begin(); it != result.end(); ++it)
        expected += std::string("\"") + it->key.c_str() + "\": \"" + it->value.c_str() + "\", ";
    for (auto it = device.begin(); it != device.end(); ++it)
        expected += std::string("\"") + it->key.c_str() + "\": \"" + it->value.c_str() + "\", ";
    // events is the last member, so no comma follows it before the two closing braces.
    expected += "\"events\": \"[{start,0.000,0.0}]\"}}";
    EXPECT_EQ(expected, data.c_str());
    // For these keys the iteration order comes out as version, release_build, score, the reverse
    // of the order they were set in.
    EXPECT_EQ(
        "{\"result\": { \"version\": \"3.0\", \"release_build\": \"true\", \"score\": \"4512\", "
        "\"display_size\": \"800 600\", \"model\": \"Box\", \"events\": \"[{start,0.000,0.0}]\"}}",
        std::string(data.c_str()));
    EXPECT_STREQ(hmacSha1Hex(kTestSigningKey, data).c_str(), sig.c_str());
    EXPECT_STREQ("8e86a7e8805d7455f1e0a6cdfe51826bc57b40fe", sig.c_str());
}

TEST(ScoreSubmission, ValuesAreEscapedInTheDocumentAndEncodedInTheForm) {
    const struct {
        const char* name;
        std::string value;
        const char* json;  // the member's value as written
        const char* form;
    } cases[] = {
        {"plain", "abc-1.2_x*", "\"abc-1.2_x*\"", "abc-1.2_x*"},
        {"double quote", "a\"b", "\"a\\\"b\"", "a%22b"},
        {"backslash", "a\\b", "\"a\\\\b\"", "a%5Cb"},
        {"quote that would close the value", "x\", \"score\": \"9999", "\"x\\\", \\\"score\\\": \\\"9999\"",
         "x%22%2C+%22score%22%3A+%229999"},
        {"line break and tab", "a\nb\tc", "\"a\\nb\\tc\"", "a%0Ab%09c"},
        {"control byte", std::string("a\x01") + "b", "\"a\\u0001b\"", "a%01b"},
        {"form separators", "a&b=c+d %", "\"a&b=c+d %\"", "a%26b%3Dc%2Bd+%25"},
        {"utf-8", "\xc3\xa9", "\"\xc3\xa9\"", "%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SubmissionFields result;
        result.set("v", bytes(c.value));
        String data, sig;
        // The device fields are empty, so "v" is the only member before events. The return value
        // is not checked; only the document text is compared.
        writeSubmission(result, SubmissionFields(), "[]", kTestSigningKey, data, sig);
        EXPECT_EQ(std::string("{\"result\": { \"v\": ") + c.json + ", \"events\": \"[]\"}}", data.c_str());
        EXPECT_STREQ(c.form, formUrlEncode(bytes(c.value)).c_str());
        // formField undoes the encoding, '+' to a space and %XX to a byte, and must give back the
        // original bytes.
        EXPECT_EQ(c.value, formField(std::string("v=") + formUrlEncode(bytes(c.value)).c_str(), "v"));
    }
}

TEST(ScoreSubmission, FormBodyHasNoLengthLimit) {
    SubmitWorld w("https://scores.example.org/submit");
    KoruvantServer server(&w.system);
    SubmissionFacts facts = w.facts(4512);
    // Each "{d,1.000,16.7,3}," is 17 characters, so 5000 of them make 85000 before encoding. Each
    // of its 4 commas then grows to %2C, giving 25 characters per entry, which puts the body well
    // past 100000.
    facts.events = ("[" + repeat("{d,1.000,16.7,3},", 5000) + "{stop,2.000,16.7}]").c_str();
    ASSERT_TRUE(submitScore(&w.system, server, w.host, facts));
    const std::string& body = w.client->requests[0].body;
    EXPECT_GT(body.size(), 100000u);
    std::string data = formField(body, "data");
    // The document's tail must be present: the stop entry, the end of the events string and both
    // closing braces. The signature is then checked over the whole decoded document.
    EXPECT_NE(std::string::npos, data.find("{stop,2.000,16.7}]\"}}"));
    EXPECT_EQ(formField(body, "sig"), hmacSha1Hex(kTestSigningKey, data.c_str()).c_str());
}

TEST(ScoreSubmission, SecretsAndAddressRules) {
    const struct {
        const char* name;
        std::string url;
        const char* key;
        const char* token;
        bool withClient;
        int score;
        bool sent;
        const char* logged;
    } cases[] = {
        {"https", "https://scores.example.org/api/submit", kTestSigningKey, kTestAuthToken, true, 4512, true, ""},
        {"loopback v4", "http://127.0.0.1:8080/submit", kTestSigningKey, kTestAuthToken, true, 0, true, ""},
        {"loopback v6", "http://[::1]:8080/submit", kTestSigningKey, kTestAuthToken, true, 1, true, ""},
        {"localhost", "HTTP://LocalHost/submit", kTestSigningKey, kTestAuthToken, true, 1, true, ""},
        {"plain http elsewhere", "http://scores.example.org/submit", kTestSigningKey, kTestAuthToken, true, 1, false,
         "neither an https address"},
        {"loopback as a user name", "http://127.0.0.1@scores.example.org/submit", kTestSigningKey, kTestAuthToken, true,
         1, false, "neither an https address"},
        {"loopback as a prefix", "http://localhost.example.org/submit", kTestSigningKey, kTestAuthToken, true, 1, false,
         "neither an https address"},
        {"another scheme", "ftp://127.0.0.1/submit", kTestSigningKey, kTestAuthToken, true, 1, false,
         "neither an https address"},
        {"empty address", "", kTestSigningKey, kTestAuthToken, true, 1, false, "not configured"},
        {"no key", "https://s.example.org/", nullptr, kTestAuthToken, true, 1, false, "not configured"},
        {"no token", "https://s.example.org/", kTestSigningKey, nullptr, true, 1, false, "not configured"},
        {"short key", "https://s.example.org/", "00112233", kTestAuthToken, true, 1, false, "not configured"},
        {"key not hexadecimal", "https://s.example.org/", "zz112233445566778899aabbccddeeff01234567", kTestAuthToken,
         true, 1, false, "not configured"},
        {"token with a line break", "https://s.example.org/", kTestSigningKey, "abc\r\nX-Evil: 1", true, 1, false,
         "not configured"},
        {"no HTTP client", "https://s.example.org/", kTestSigningKey, kTestAuthToken, false, 1, false,
         "no HTTP client"},
        {"negative score", "https://s.example.org/", kTestSigningKey, kTestAuthToken, true, -101, false,
         "score is not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SubmitWorld w(c.url, c.withClient, c.key, c.token);
        KoruvantServer server(&w.system);
        StderrCapture log;
        // Scores of 0 and 1 are sent. -101, the integer form of an unset score, is refused.
        bool sent = submitScore(&w.system, server, w.host, w.facts(c.score));
        std::string text = log.text();
        EXPECT_EQ(c.sent, sent);
        if (c.withClient) {
            // With no client there is no request list to inspect.
            EXPECT_EQ(c.sent ? 1u : 0u, w.client->requests.size());
        }
        if (c.sent) {
            EXPECT_TRUE(w.host.journal.empty());
            EXPECT_EQ(c.url, w.client->requests[0].url);
        } else {
            EXPECT_EQ(std::vector<std::string>{"system:submit-failed"}, w.host.journal);
            EXPECT_NE(std::string::npos, text.find(c.logged)) << text;
        }
        // Secrets are looked for only when non-empty, because searching for an empty string
        // matches at position 0 of any text.
        if (c.key && *c.key) {
            EXPECT_EQ(std::string::npos, text.find(c.key)) << text;
        }
        if (c.token && *c.token) {
            EXPECT_EQ(std::string::npos, text.find(c.token)) << text;
        }
    }
}

TEST(ScoreSubmission, EnvironmentOverridesTheStoredSecrets) {
    // The stored key "short" would be refused, and no token is stored at all. The submission can
    // only go out because the environment supplies both.
    SubmitWorld w("https://s.example.org/", true, "short", nullptr);
    setenv("KORUVANT_SCORE_SIGNING_KEY", kTestSigningKey, 1);
    setenv("KORUVANT_SCORE_AUTH_TOKEN", "from-the-environment", 1);
    KoruvantServer server(&w.system);
    bool sent = submitScore(&w.system, server, w.host, w.facts(7));
    // The variables are cleared right after the call and before any assertion can end the test
    // early, so they cannot reach later tests.
    unsetenv("KORUVANT_SCORE_SIGNING_KEY");
    unsetenv("KORUVANT_SCORE_AUTH_TOKEN");
    ASSERT_TRUE(sent);
    EXPECT_EQ("Bearer from-the-environment", w.client->header(0, "Authorization"));
    std::string data = formField(w.client->requests[0].body, "data");
    EXPECT_EQ(formField(w.client->requests[0].body, "sig"), hmacSha1Hex(kTestSigningKey, data.c_str()).c_str());
}

TEST(ScoreSubmission, SignedFormWithTheTokenOnItsOwnRequestOnly) {
    SubmitWorld w("https://s.example.org/submit");
    // device.gl.renderer is expected in the document as gl_renderer. device_gpu lacks the
    // "device." prefix and must not appear.
    w.system.getVariables()->get("device.gl.renderer")->set("llvmpipe");
    w.system.getVariables()->get("device_gpu")->set("llvmpipe");
    KoruvantServer server(&w.system);
    ASSERT_TRUE(submitScore(&w.system, server, w.host, w.facts(4512)));
    // Another request of the same client, as the score list makes.
    RefPtr<Token> other = w.client->get("https://s.example.org/scores", [](int, String) {});
    ASSERT_EQ(2u, w.client->requests.size());
    const TestHttpClient::Request& post = w.client->requests[0];
    EXPECT_EQ("POST", post.method);
    EXPECT_EQ("Bearer " + std::string(kTestAuthToken), w.client->header(0, "Authorization"));
    // found starts true, so only header() can make it false.
    bool found = true;
    w.client->header(1, "Authorization", &found);
    EXPECT_FALSE(found);
    bool hasData = false, hasSig = false;
    std::string data = formField(post.body, "data", &hasData);
    std::string sig = formField(post.body, "sig", &hasSig);
    ASSERT_TRUE(hasData && hasSig);
    EXPECT_EQ(sig, hmacSha1Hex(kTestSigningKey, data.c_str()).c_str());
    // The document: score, build and device facts, the screen, the GL
    // features, then the events; nothing that does not begin with "device.".
    String dataText = data.c_str();  // the document points into it
    RefPtr<QuickXmlDocument> doc = QuickXmlDocument::parseJson(dataText);
    ASSERT_EQ(QuickXmlDocument::Complete, doc->state());
    ASSERT_EQ(1u, doc->root()->children.size());
    std::vector<std::string> names;
    std::string model;
    // The single child is the "result" object. Its members come back as attributes given by
    // pointer and length, and names keeps them in document order.
    for (const QuickXmlAttribute& a : doc->root()->children[0]->attributes) {
        names.push_back(std::string(a.name, a.nameLength));
        if (names.back() == "model") model.assign(a.value, a.valueLength);
    }
    for (const char* n : {"score", "release_build", "version", "app_version", "build", "build_tag", "build_fingerprint",
                          "model", "gl_renderer", "display_size", "display_scale", "glconfig_feature_instancing",
                          "glconfig_feature_tesselation", "events"}) {
        SCOPED_TRACE(n);
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), std::string(n)));
    }
    EXPECT_EQ("events", names.back());
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), std::string("client_id")));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), std::string("device_gpu")));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), std::string("gpu")));
    // The model's quotes survive escaping and parsing: the value read back is the raw text, quotes
    // included.
    EXPECT_EQ("Test \"Box\"", model);
    EXPECT_NE(std::string::npos, data.find("\"score\": \"4512\""));
    EXPECT_NE(std::string::npos, data.find("\"display_size\": \"800 600\""));
}

// A 200 reply must hold a "result" object with a valid submit_id, or only submit-failed is posted.
// client_id and device_id are stored only when they are valid ids and are otherwise skipped with a
// log line. For example, 65 bytes is over the limit of 64, and "a b\n" has a space and a line
// break. Numbers are stored as their text. "s/../9" is 6 bytes, and its slashes make it invalid.
TEST(ScoreSubmission, RepliesStoreTheIdentifiersOrFail) {
    const struct {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> journal;
        const char* logged;
    } cases[] = {
        {"200 with identifiers",
         200,
         "{\"result\": {\"client_id\": \"c-1\", \"device_id\": \"77\", \"submit_id\": \"s-9\"}}",
         {"setting:client_id=c-1", "setting:dev_id=77", "setting:last_submit_id=s-9", "system:submit-ok"},
         ""},
        {"200 with numbers",
         200,
         "{\"result\": {\"client_id\": 5, \"device_id\": 6, \"submit_id\": 7}}",
         {"setting:client_id=5", "setting:dev_id=6", "setting:last_submit_id=7", "system:submit-ok"},
         ""},
        {"200 with ids too long or odd",
         200,
         "{\"result\": {\"client_id\": \"" + std::string(65, 'c') +
             "\", \"device_id\": \"a b\\n\", \"submit_id\": \"s-9\"}}",
         {"setting:last_submit_id=s-9", "system:submit-ok"},
         "the reply's \"client_id\" (65 bytes) is not an id of up to 64"},
        {"200 with an odd submit_id",
         200,
         "{\"result\": {\"submit_id\": \"s/../9\"}}",
         {"system:submit-failed"},
         "the reply's \"submit_id\" (6 bytes) is not an id"},
        {"200 without submit_id",
         200,
         "{\"result\": {\"client_id\": \"c-1\"}}",
         {"system:submit-failed"},
         "no \"submit_id\""},
        {"200 without result", 200, "{\"submit_id\": \"s-9\"}", {"system:submit-failed"}, "with \"result\""},
        {"200 not JSON", 200, "<html>busy</html>", {"system:submit-failed"}, "with \"result\""},
        {"200 empty", 200, "", {"system:submit-failed"}, "with \"result\""},
        {"200 truncated", 200, "{\"result\": {\"submit_id\": \"s-", {"system:submit-failed"}, "with \"result\""},
        {"500", 500, "{\"result\": {\"submit_id\": \"s-9\"}}", {"system:submit-failed"}, "Failed to submit score: 500"},
        {"no response", -1, "", {"system:submit-failed"}, "Failed to submit score: -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SubmitWorld w("https://s.example.org/submit");
        w.system.getSettings()->set("last_submit_id", "s-old");
        KoruvantServer server(&w.system);
        ASSERT_TRUE(submitScore(&w.system, server, w.host, w.facts(4512)));
        // Between sending and answering, the server holds exactly one pending request.
        EXPECT_EQ(1u, server.pendingCount());
        StderrCapture log;
        ASSERT_TRUE(w.client->answer(0, c.status, c.body));
        std::string text = log.text();
        EXPECT_EQ(c.journal, w.host.journal);
        EXPECT_NE(std::string::npos, text.find(c.logged)) << text;
        // The request's registration went with its reply.
        EXPECT_EQ(0u, server.pendingCount());
        EXPECT_FALSE(w.client->isHeld(0));
        // When the reply succeeds, the entry before submit-ok is the last_submit_id setting, and
        // substr(23) strips its "setting:last_submit_id=" prefix.
        bool ok = c.journal.back() == "system:submit-ok";
        // A failure leaves the stored identifiers as they were.
        EXPECT_STREQ(ok ? c.journal[c.journal.size() - 2].substr(23).c_str() : "s-old",
                     w.system.getSettings()->get("last_submit_id").c_str());
    }
}
