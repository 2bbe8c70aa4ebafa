// The score-server fixture itself: its command line, the checks it makes of
// a submission, the identifiers it answers with, the score list and pages.
#include "ScoreServer.h"

#include <gtest/gtest.h>

#include <string>

#include "LoopbackHttp.h"
#include "ScoreSubmission.h"
#include "TestSupport.h"
#include "core/QuickXmlDocument.h"
#include "core/UrlEncode.h"

using namespace kvtest;

namespace {

// Signing key shared by every server started here and by signedForm's default.
const char* const kKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c";
// Bearer token the server is started with; requests send it as "Bearer fixture-token".
const char* const kToken = "fixture-token";

// The model is pasted in unescaped, so it must hold no quotes; the score goes in as a string, and
// the renderer and empty events list are fixed.
std::string document(const std::string& model, int score) {
    return "{\"result\": { \"score\": \"" + std::to_string(score) + "\", \"model\": \"" + model +
           "\", \"gl_renderer\": \"llvmpipe\", \"events\": \"[]\"}}";
}

// The HMAC-SHA1 is taken over the raw document, not its form-encoded copy, so the server must
// decode data before checking sig.
std::string signedForm(const std::string& data, const char* key = kKey) {
    return std::string("data=") + formUrlEncode(data.c_str()).c_str() +
           "&sig=" + hmacSha1Hex(key, data.c_str()).c_str();
}

// The text of attribute name of the JSON object node, or "".
std::string member(const QuickXmlNode* node, const std::string& name) {
    // Names and values are pointer and length pairs, hence the strings built from them; the first
    // matching attribute wins.
    for (const QuickXmlAttribute& a : node->attributes)
        if (std::string(a.name, a.nameLength) == name) return std::string(a.value, a.valueLength);
    return "";
}

}  // namespace

TEST(ScoreServerTool, HelpAndMissingSecrets) {
    ToolRun help = runTool("python3", scoreServerScript() + " --help");
    EXPECT_EQ(0, help.status);
    EXPECT_NE(std::string::npos, help.out.find("/submit"));
    EXPECT_NE(std::string::npos, help.out.find("/scores"));
    EXPECT_NE(std::string::npos, help.out.find("KORUVANT_SCORE_AUTH_TOKEN"));
    // With both secrets removed from the environment the server refuses to start and exits with 2.
    ToolRun bare =
        runTool("env -u KORUVANT_SCORE_SIGNING_KEY -u KORUVANT_SCORE_AUTH_TOKEN python3", scoreServerScript());
    EXPECT_EQ(2, bare.status);
}

TEST(ScoreServerTool, ChecksTokenSignatureAndDocument) {
    ScoreServer server(kKey, kToken);
    ASSERT_FALSE(server.url().empty());
    const std::string good = document("Box", 4512);
    // Each case sets the path, form body, optional Authorization value and expected HTTP status of
    // one POST.
    const struct {
        const char* name;
        std::string path;
        std::string body;
        const char* authorization;
        // A missing token gives 401 even with a good signature, and a good token with a bad
        // signature gives 403, so the token is checked before the signature; one extra space in
        // the signed text is enough for 403.
        int status;
    } cases[] = {
        {"signed and authorized", "/submit", signedForm(good), "Bearer fixture-token", 200},
        {"no token", "/submit", signedForm(good), nullptr, 401},
        {"wrong token", "/submit", signedForm(good), "Bearer fixture-tokeN", 401},
        {"wrong key", "/submit", signedForm(good, "1f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c"), "Bearer fixture-token",
         403},
        {"signature of another text", "/submit",
         "data=" + std::string(formUrlEncode(good.c_str()).c_str()) +
             "&sig=" + hmacSha1Hex(kKey, (good + " ").c_str()).c_str(),
         "Bearer fixture-token", 403},
        {"no signature", "/submit", "data=" + std::string(formUrlEncode(good.c_str()).c_str()), "Bearer fixture-token",
         400},
        {"two documents", "/submit", signedForm(good) + "&data=x", "Bearer fixture-token", 400},
        {"document not JSON", "/submit", signedForm("score=1"), "Bearer fixture-token", 400},
        {"no score", "/submit", signedForm("{\"result\": { \"model\": \"Box\"}}"), "Bearer fixture-token", 400},
        {"another path", "/scores", signedForm(good), "Bearer fixture-token", 404},
    };
    LoopbackHttp http;
    std::string first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpHeaders headers;
        // A null authorization sends no Authorization header at all, not an empty one.
        if (c.authorization) headers.push_back(HttpHeader{"Authorization", c.authorization});
        LoopbackHttp::Answer a = http.post(server.url() + c.path, c.body, headers);
        EXPECT_EQ(c.status, a.status) << a.body;
        // The first case is the only accepted one, so its reply is kept for its identifiers.
        if (first.empty()) first = a.body;
    }
    // The stored submission's identifiers.
    String reply = first.c_str();
    RefPtr<QuickXmlDocument> doc = QuickXmlDocument::parseJson(reply);
    ASSERT_EQ(QuickXmlDocument::Complete, doc->state());
    ASSERT_EQ(1u, doc->root()->children.size());
    const QuickXmlNode* result = doc->root()->children[0];
    // The first submission to this server gets device 1; the client and submit identifiers are
    // checked only for their 32-character length.
    EXPECT_EQ(32u, member(result, "client_id").size());
    EXPECT_EQ("1", member(result, "device_id"));
    EXPECT_EQ(32u, member(result, "submit_id").size());
}

TEST(ScoreServerTool, ScoreListAndPages) {
    ScoreServer server(kKey, kToken);
    ASSERT_FALSE(server.url().empty());
    LoopbackHttp http;
    HttpHeaders auth;
    auth.push_back(HttpHeader{"Authorization", "Bearer fixture-token"});
    std::vector<std::string> replies;
    // Box: 10-00, 30-00, 20-00 (median 20-00); <Fast>: 45-12.
    for (const auto& s :
         std::vector<std::pair<std::string, int>>{{"Box", 1000}, {"Box", 3000}, {"<Fast>", 4512}, {"Box", 2000}}) {
        // Every submission must be accepted, or the list below would not hold the medians the
        // comment above gives.
        LoopbackHttp::Answer a = http.post(server.url() + "/submit", signedForm(document(s.first, s.second)), auth);
        ASSERT_EQ(200, a.status);
        replies.push_back(a.body);
    }
    LoopbackHttp::Answer scores = http.get(server.url() + "/scores");
    ASSERT_EQ(200, scores.status);
    String list = scores.body.c_str();
    RefPtr<QuickXmlDocument> doc = QuickXmlDocument::parseJson(list);
    ASSERT_EQ(QuickXmlDocument::Complete, doc->state());
    const QuickXmlNode* results = doc->root()->children[0];
    // The four submissions collapse to one entry per model.
    ASSERT_EQ(2u, results->children.size());
    EXPECT_EQ("<Fast>", member(results->children[0], "model"));
    EXPECT_EQ("4512", member(results->children[0], "median_score"));
    // This device number is the one the device page below is asked for.
    EXPECT_EQ("2", member(results->children[0], "dev_id"));
    EXPECT_EQ("Box", member(results->children[1], "model"));
    EXPECT_EQ("2000", member(results->children[1], "median_score"));
    EXPECT_EQ("llvmpipe", member(results->children[1], "gl_renderer"));

    // replies[2] is the reply to the <Fast> submission, whose submit_id names the run page asked
    // for below.
    String submitReply = replies[2].c_str();
    RefPtr<QuickXmlDocument> ids = QuickXmlDocument::parseJson(submitReply);
    std::string run = member(ids->root()->children[0], "submit_id");
    const struct {
        const char* name;
        std::string path;
        int status;
        const char* holds;
    } pages[] = {
        {"run", "/run/" + run, 200, "Score 45-12"},
        {"device, escaped", "/device/2", 200, "Device &lt;Fast&gt;"},
        {"unknown run", "/run/0123", 404, "no such run"},
        {"unknown device", "/device/99", 404, "no such device"},
        {"not a device id", "/device/x'1", 404, "not found"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        LoopbackHttp::Answer a = http.get(server.url() + p.path);
        EXPECT_EQ(p.status, a.status);
        EXPECT_NE(std::string::npos, a.body.find(p.holds)) << a.body;
    }
}
