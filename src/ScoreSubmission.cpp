/*
 * Builds, signs and sends score submissions. submitScore checks the HTTP client, the score, the
 * two secrets held in settings and the submission address. fillResultFields and fillDeviceFields
 * then collect the fields, writeSubmission turns them into one JSON document, and hmacSha1Hex
 * signs that exact text. The server's reply callback stores the returned ids through the host and
 * posts success or failure.
 */
#include "ScoreSubmission.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "KoruvantServer.h"
#include "core/Log.h"
#include "core/PropertyTable.h"
#include "core/QuickXmlDocument.h"
#include "core/QuickXmlTreeBuilder.h"
#include "system/System.h"
#include "system/SystemSettings.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";

// The value of a hexadecimal digit; other characters count as 0.
int hexValue(char c) {
    // Example: 'a' and 'A' both give 10, while 'g' gives 0; in submitScore, isSigningKey refuses
    // such keys before hmacSha1Hex sees them.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

String lowerCase(const String& s) {
    String out = s;
    for (size_t i = 0; i < out.length(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = char(out[i] - 'A' + 'a');
    return out;
}

// A bearer token goes into a header line: it must be printable and hold no
// line break.
bool isHeaderSafe(const String& token) {
    for (size_t i = 0; i < token.length(); ++i) {
        // Only bytes below 0x20 and DEL (0x7f) are refused; bytes from 0x80 up pass.
        unsigned char c = static_cast<unsigned char>(token.c_str()[i]);
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

String hmacSha1Hex(const String& keyHex, const String& message) {
    unsigned char key[256];
    Vector<unsigned char, 64> longKey;
    unsigned char* keyBytes = key;
    size_t keyLength = 0;
    // An odd digit count leaves keyLength at 0, the empty key. Keys of up to 256 bytes (512
    // digits) use the stack array, and longer ones a zero-filled vector of the right size.
    // Example: "0aFF" gives the bytes 0x0a and 0xff.
    if (keyHex.length() % 2 == 0) {
        keyLength = keyHex.length() / 2;
        if (keyLength > sizeof key) {
            for (size_t i = 0; i < keyLength; ++i) longKey.push_back(0);
            keyBytes = &longKey[0];
        }
        for (size_t i = 0; i < keyLength; ++i)
            keyBytes[i] =
                static_cast<unsigned char>(hexValue(keyHex.c_str()[2 * i]) << 4 | hexValue(keyHex.c_str()[2 * i + 1]));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // OpenSSL wants a key pointer even for the empty key.
    if (!HMAC(EVP_sha1(), keyBytes, int(keyLength), reinterpret_cast<const unsigned char*>(message.c_str()),
              message.length(), digest, &digestLength)) {
        logError("hmacSha1Hex: the HMAC could not be computed");
        return String();
    }
    String out;
    // Each digest byte becomes two lower-case digits, high nibble first: 0x3c gives "3c". SHA-1's
    // 20 bytes give 40 digits.
    for (unsigned int i = 0; i < digestLength; ++i) {
        out += kHexDigits[digest[i] >> 4];
        out += kHexDigits[digest[i] & 15];
    }
    return out;
}

bool writeSubmission(const SubmissionFields& result, const SubmissionFields& device, const String& events,
                     const String& keyHex, String& data, String& sig) {
    QuickXmlDocument doc;
    QuickXmlTreeBuilder builder(doc);
    // All fields become attributes of one "result" element, and sig is computed over the exact
    // text stored in data.
    builder.enter("result");
    for (auto it = result.begin(); it != result.end(); ++it) builder.attr(it->key.c_str(), it->value);
    for (auto it = device.begin(); it != device.end(); ++it) builder.attr(it->key.c_str(), it->value);
    builder.attr("events", events);
    builder.leave();
    data = doc.toString(QuickXmlDocument::Json);
    sig = hmacSha1Hex(keyHex, data);
    return true;
}

bool isSigningKey(const String& keyHex) {
    // Case is not checked: upper- and lower-case hex digits both pass.
    if (keyHex.length() != 40) return false;
    for (size_t i = 0; i < keyHex.length(); ++i)
        if (!isHexDigit(keyHex.c_str()[i])) return false;
    return true;
}

bool isSubmitAddressAllowed(const String& url) {
    String lower = lowerCase(url);
    bool https = lower.startsWith("https://");
    if (!https && !lower.startsWith("http://")) return false;
    size_t begin = https ? 8 : 7;
    size_t end = begin;
    while (end < lower.length() && lower[end] != '/' && lower[end] != '?' && lower[end] != '#') ++end;
    String authority = lower.substring(begin, end);
    // A user part ("user@host") does not name the host.
    long at = -1;
    for (size_t i = 0; i < authority.length(); ++i)
        if (authority[i] == '@') at = long(i);
    String hostPort = authority.substring(size_t(at + 1), authority.length());
    String host;
    if (hostPort.startsWith("[")) {
        long close = hostPort.find(']');
        if (close < 0) return false;
        host = hostPort.substring(1, size_t(close));
    } else {
        long colon = hostPort.find(':');
        host = colon >= 0 ? hostPort.substring(0, size_t(colon)) : hostPort;
    }
    if (host.isEmpty()) return false;
    if (https) return true;
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

void fillResultFields(System* system, int score, SubmissionFields& fields) {
    const PropertyTable& properties = *system->getVariables();
    // The score is written in decimal; the remaining fields come from build properties.
    fields.set("score", String::format("%d", score));
    fields.set("release_build", "true");
    fields.set("version", "3.0");
    fields.set("app_version", propertyValue(properties, "version"));
    fields.set("build", propertyValue(properties, "build"));
    fields.set("build_tag", propertyValue(properties, "build.tag"));
    fields.set("build_fingerprint", propertyValue(properties, "build.fingerprint"));
}

void fillDeviceFields(System* system, const SubmissionFacts& facts, SubmissionFields& fields) {
    const PropertyTable& properties = *system->getVariables();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // Properties without a value are skipped, and dots become underscores: "device.gl.vendor"
        // becomes the field "gl_vendor".
        if (!it->value || !it->key.startsWith("device.")) continue;
        String name = it->key.substring(7, it->key.length());
        for (size_t i = 0; i < name.length(); ++i)
            if (name[i] == '.') name[i] = '_';
        fields.set(name, it->value->value);
    }
    // Example: a 1920 by 1080 screen at scale 2 gives "1920 1080" and "2.000000".
    fields.set("display_size", String::format("%d %d", facts.screenWidth, facts.screenHeight));
    fields.set("display_scale", String::format("%f", double(facts.screenScale)));
    fields.set("glconfig_feature_instancing", facts.instancing ? "true" : "false");
    fields.set("glconfig_feature_tesselation", facts.tessellation ? "true" : "false");
    RefPtr<SystemSettings> settings = system->getSettings();
    String clientId = settings ? settings->get("client_id") : String();
    // client_id is sent only when a previous successful reply has stored one.
    if (!clientId.isEmpty()) fields.set("client_id", clientId);
}

bool submitScore(System* system, KoruvantServer& server, ISubmissionHost& host, const SubmissionFacts& facts) {
    // Each early refusal logs one line, posts "system:submit-failed" and returns false.
    auto refuse = [&host](const char* why) {
        logError("Score not submitted: %s", why);
        host.postToInterface("system:submit-failed");
        return false;
    };
    if (!server.hasClient()) return refuse("there is no HTTP client");
    if (facts.score < 0) return refuse("the score is not valid");
    RefPtr<SystemSettings> settings = system->getSettings();
    String key = settings ? settings->get("score_signing_key") : String();
    String token = settings ? settings->get("score_auth_token") : String();
    String url = system->getString("url_koruvant_submit");
    // Presence is checked before format: the key must be 40 hex digits and the token must be fit
    // for a header line.
    if (key.isEmpty() || token.isEmpty() || url.isEmpty() || !isSigningKey(key) || !isHeaderSafe(token))
        return refuse("submission is not configured (signing key, access token or submission address)");
    // The address check logs its own line naming the address and then fails like the others.
    if (!isSubmitAddressAllowed(url)) {
        logError("Score not submitted: \"%s\" is neither an https address nor one of this machine", url.c_str());
        host.postToInterface("system:submit-failed");
        return false;
    }
    SubmissionFields result;
    SubmissionFields device;
    fillResultFields(system, facts.score, result);
    fillDeviceFields(system, facts, device);
    String data;
    String sig;
    writeSubmission(result, device, facts.events, key, data, sig);
    // The reply callable keeps a pointer to the host and uses it when the answer arrives; the
    // result is whatever server.submit returns.
    ISubmissionHost* h = &host;
    return server.submit(url, token, data, sig,
                         [h](const String& clientId, const String& deviceId, const String& submitId) {
                             // An empty submitId marks a failed submission: the returned ids are
                             // only logged and nothing is stored.
                             if (submitId.isEmpty()) {
                                 logDebug("failure, result: %s %s", clientId.c_str(), deviceId.c_str());
                                 h->postToInterface("system:submit-failed");
                                 return;
                             }
                             // The three ids are stored before "system:submit-ok" is posted, so
                             // they are already in place when that message goes out.
                             h->storeSetting("client_id", clientId);
                             h->storeSetting("dev_id", deviceId);
                             h->storeSetting("last_submit_id", submitId);
                             h->postToInterface("system:submit-ok");
                         });
}
