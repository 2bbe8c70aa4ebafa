#pragma once
// KoruvantServer: the score server's client. It posts a signed result as a
// form through the System's HTTP client, with the bearer token on that one
// request only (the same client fetches the score list), and reads the
// identifiers the server answers with.
#include <functional>

#include "RefPtr"
#include "String"
#include "Vector"
#include "system/SystemHttpClient.h"

class System;

class KoruvantServer {
public:
    // (clientId, deviceId, submitId): all empty when the submission failed.
    typedef std::function<void(const String&, const String&, const String&)> Callback;

    // Takes the System's HTTP client, which may be missing.
    explicit KoruvantServer(System* system);
    ~KoruvantServer();

    KoruvantServer(const KoruvantServer&) = delete;
    KoruvantServer& operator=(const KoruvantServer&) = delete;

    bool hasClient() const { return bool(http); }

    // Posts the form "data=...&sig=..." (both values form-encoded) to url
    // with "Authorization: Bearer <authToken>", and calls callback once
    // with the reply's identifiers. Without an HTTP client nothing is sent,
    // the callback is not called and the result is false.
    bool submit(const String& url, const String& authToken, const String& data, const String& sig, Callback callback);

    // The identifiers of a reply: true for status 200 with a JSON body whose
    // "result" has a non-empty "submit_id"; otherwise false with all three
    // empty and one log line saying why.
    static bool readReply(int status, const String& body, String& clientId, String& deviceId, String& submitId);

    // Requests whose reply has not been handled yet.
    size_t pendingCount() const { return requests.size(); }

private:
    struct Request {
        int id = 0;
        RefPtr<Token> token;
    };
    void handleReply(int id, int status, const String& body, const Callback& callback);

    RefPtr<SystemHttpClient> http;
    // The registrations of the requests still waiting for their reply;
    // releasing them (with the server) drops the replies.
    Vector<Request, 10> requests;
    int nextId = 1;
    // A request whose reply came before postForm returned.
    int answeredEarly = 0;
};
