#pragma once
// CurlHttpClient: the Linux host's HTTP client on libcurl. One worker thread
// runs every transfer through a curl multi handle; the main thread never
// waits on the network. Replies come back through a task queue (the main
// queue), where the caller's callable runs unless the request's token was
// released first.
//
// Every request goes over http or https only, follows at most 5 redirects,
// verifies TLS, gives up after the connect and total time-outs and refuses a
// response body over 16 MB (status -1). A POST that fails without a response
// reports (-1, reason) like a GET. Header values are never logged; a header
// set here goes to a redirect only on the first host (libcurl's rule for
// custom authorisation).
//
// Destroying the client cancels every transfer, joins the worker and drops
// the replies already queued; tokens and queued replies may outlive it.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "HashMap"
#include "String"
#include "core/TaskQueue.h"
#include "system/SystemHttpClient.h"

class CurlHttpClient : public SystemHttpClient {
public:
    struct Options {
        TaskQueue* queue = nullptr;  // null: the main queue
        long connectTimeoutSeconds = 15;
        long totalTimeoutSeconds = 60;
        size_t maxBodyBytes = size_t(16) << 20;
        // The delay of a canned answer.
        double cannedDelaySeconds = 0.5;
        // A PEM file of the certificate authorities to trust; empty: the
        // system's.
        std::string caFile;
    };

    CurlHttpClient();
    explicit CurlHttpClient(const Options& options);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    // Starts "xdg-open url" (no shell) for http and https addresses after
    // alias resolution: 0 when it started, -1 otherwise.
    int openUrl(const String& url) override;
    RegTokenRet get(const String& url, Reply reply) override;
    RegTokenRet postForm(const String& url, const String& body, Reply reply,
                         const HttpHeaders& headers = HttpHeaders()) override;
    void setHeader(const String& name, const String& value) override;
    void setCannedResponse(const String& url, const String& body) override;
    void setUrlAlias(const String& alias, const String& url) override;

    // A GET's alias resolution: the URL, or the part before its only '?'.
    String resolveAlias(const String& url) const;
    // True for an address whose scheme is http or https.
    static bool isWebUrl(const String& url);
    // True for an address of this machine (127.0.0.0/8, ::1, or the former
    // written as an IPv6 address).
    static bool isLoopbackAddress(const char* ip);

    struct Shared;
    struct Transfer;

private:
    RegTokenRet start(Transfer* transfer, Reply reply);
    void run();
    // Queues the reply of a finished transfer (worker thread).
    void postReply(uint64_t id, bool isPost, const String& url, int status, const std::string& body,
                   const std::string& reason);

    Options options;
    TaskQueue* queue;
    HashMap<String, String> headers;
    HashMap<String, String> cannedResponses;
    HashMap<String, String> urlAliases;
    std::shared_ptr<Shared> shared;
    std::thread worker;
};
