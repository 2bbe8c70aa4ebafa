#pragma once
// A finished run's result, signed and sent to the score server.
//
// The universe hands over what it knows of the run (SubmissionFacts) and
// two things it does itself (ISubmissionHost: storing a setting, posting on
// the interface board). Everything else comes from the System: the
// properties that describe the build and the device, the string
// "url_koruvant_submit", the HTTP client, and the two secrets, which are
// settings ("score_signing_key": 40 hexadecimal digits, "score_auth_token":
// the bearer token) read at the moment of the submission and never written
// anywhere.
#include "HashMap"
#include "String"

class KoruvantServer;
class System;

// What the universe knows of a run.
struct SubmissionFacts {
    int score = -101;     // integer form of the score value
    String events;        // the run trace's text form, "[...]"
    int screenWidth = 0;  // the interface screen
    int screenHeight = 0;
    float screenScale = 1.0f;
    bool instancing = false;  // GL features
    bool tessellation = false;
};

class ISubmissionHost {
public:
    virtual ~ISubmissionHost() {}
    // Sets the property, stores the setting and posts "setting:" + key.
    virtual void storeSetting(const char* key, const String& value) = 0;
    // Posts name without a value on the interface board.
    virtual void postToInterface(const char* name) = 0;
};

typedef HashMap<String, String> SubmissionFields;

// HMAC-SHA1 of message under the key given as hexadecimal digits (pairs,
// high digit first; an odd count gives the empty key), as 40 lower-case
// hexadecimal digits.
String hmacSha1Hex(const String& keyHex, const String& message);

// The result document as JSON, {"result": { "field": "value", ...}}: the
// result fields, then the device fields (each in its map's iteration
// order), then "events"; and its signature under keyHex. Always true.
bool writeSubmission(const SubmissionFields& result, const SubmissionFields& device, const String& events,
                     const String& keyHex, String& data, String& sig);

// True for exactly 40 hexadecimal digits.
bool isSigningKey(const String& keyHex);

// Where a submission may go: an https address, or an http address of the
// loopback host (127.0.0.1, ::1, localhost).
bool isSubmitAddressAllowed(const String& url);

// The result fields (score, release, versions and build) and the device
// fields (every "device." property, the screen, the GL features and a
// stored "client_id").
void fillResultFields(System* system, int score, SubmissionFields& fields);
void fillDeviceFields(System* system, const SubmissionFacts& facts, SubmissionFields& fields);

// Builds, signs and sends one submission. The reply stores "client_id",
// "dev_id" and "last_submit_id" and posts "system:submit-ok", or posts
// "system:submit-failed". When nothing can be sent (no HTTP client, a
// negative score, a missing or malformed secret, an empty or refused
// address) one line is logged, "system:submit-failed" is posted at once and
// the result is false.
bool submitScore(System* system, KoruvantServer& server, ISubmissionHost& host, const SubmissionFacts& facts);
