#pragma once
// TestHttpClient: a SystemHttpClient for tests that sends nothing. It
// records every request with the header lines it would send (the
// client-wide ones of setHeader, then the request's own, a later line
// replacing one of the same name) and calls a reply only when the test
// answers it, as the host does on its main thread. A reply whose token was
// released is dropped, as in the host's client, unless deliverAfterRelease
// is set: then it is called all the same, as the host's canned answers are.
#include <memory>
#include <string>
#include <vector>

#include "system/SystemHttpClient.h"

namespace kvtest {

class TestHttpClient : public SystemHttpClient {
public:
    struct Request {
        std::string method;  // "GET" or "POST"
        std::string url;
        std::string body;
        std::vector<std::string> headers;  // "Name: value", as sent
    };

    int openUrl(const String& url) override;
    RegTokenRet get(const String& url, Reply reply) override;
    RegTokenRet postForm(const String& url, const String& body, Reply reply,
                         const HttpHeaders& headers = HttpHeaders()) override;
    void setHeader(const String& name, const String& value) override;
    void setCannedResponse(const String&, const String&) override {}
    void setUrlAlias(const String&, const String&) override {}

    // Calls request i's reply with (status, body); false when its token was
    // released (and deliverAfterRelease is not set) or it was answered
    // before.
    bool answer(size_t i, int status, const std::string& body);
    // Whether request i's token is still held.
    bool isHeld(size_t i) const;
    // The value of header name as sent with request i, or "" (found false).
    std::string header(size_t i, const std::string& name, bool* found = nullptr) const;

    std::vector<Request> requests;
    std::vector<std::string> opened;
    bool deliverAfterRelease = false;

private:
    struct Pending {
        Reply reply;
        std::shared_ptr<bool> held;
        bool answered = false;
    };
    RegTokenRet start(const std::string& method, const String& url, const String& body, const HttpHeaders& headers,
                      Reply reply);

    std::vector<std::string> clientHeaders;
    std::vector<Pending> pending;
};

}  // namespace kvtest
