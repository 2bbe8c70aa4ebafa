#pragma once
// SystemHttpClient: the host's HTTP client. Replies arrive on the main thread
// as (status, body); a request without a response reports status -1.
// Releasing a request's token before the reply drops the call.
#include <functional>

#include "RefPtr"
#include "String"
#include "Vector"

// A header sent with one request only.
struct HttpHeader {
    String name;
    String value;
};
typedef Vector<HttpHeader, 4> HttpHeaders;

class SystemHttpClient {
public:
    typedef std::function<void(int status, String body)> Reply;

    virtual ~SystemHttpClient() {}
    // Shows url in the user's browser: 0 on success, -1 on failure.
    virtual int openUrl(const String& url) = 0;
    virtual RegTokenRet get(const String& url, Reply reply) = 0;
    // POST of body as "application/x-www-form-urlencoded", with the headers
    // of setHeader and then the given ones (which win over a header of the
    // same name).
    virtual RegTokenRet postForm(const String& url, const String& body, Reply reply,
                                 const HttpHeaders& headers = HttpHeaders()) = 0;
    // Adds a header to every later request, replacing an earlier value.
    virtual void setHeader(const String& name, const String& value) = 0;
    // Later requests for url are answered with body (status 200), offline.
    virtual void setCannedResponse(const String& url, const String& body) = 0;
    // Later requests and openUrl calls for alias go to url.
    virtual void setUrlAlias(const String& alias, const String& url) = 0;
    virtual void reserved() {}
};
