/*
 * Lets a test send a request and block until its reply comes, by draining this object's own queue
 * in place of a main loop. The client is given the queue when it is made and its replies run as
 * tasks there. get and post start a request, then pumpUntil the reply callback has filled in the
 * Answer and marked it done.
 */
#include "LoopbackHttp.h"

#include <chrono>
#include <thread>

#include "platform/linux/CurlHttpClient.h"

namespace kvtest {

LoopbackHttp::LoopbackHttp() {
    CurlHttpClient::Options options;
    options.queue = &queue;
    options.connectTimeoutSeconds = 5;
    options.totalTimeoutSeconds = 10;
    client = RefPtr<SystemHttpClient>(new CurlHttpClient(options));
}

LoopbackHttp::~LoopbackHttp() {
    // The client goes first: it drops what it still has queued.
    client.reset();
    queue.drain();
}

bool LoopbackHttp::pumpUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Sleeps only when a drain ran nothing, so a busy queue is drained back to back while an
        // idle one is checked every 2 ms.
        if (queue.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

SystemHttpClient::Reply recordInto(LoopbackHttp::Answer* a) {
    return [a](int status, String body) {
        a->status = status;
        a->body.assign(body.c_str(), body.length());
        a->done = true;
    };
}

}  // namespace

LoopbackHttp::Answer LoopbackHttp::get(const std::string& url) {
    Answer a;
    RefPtr<Token> token = client->get(url.c_str(), recordInto(&a));
    // On a time-out the Answer comes back with done still false and status 0.
    pumpUntil([&a] { return a.done; });
    return a;
}

LoopbackHttp::Answer LoopbackHttp::post(const std::string& url, const std::string& body, const HttpHeaders& headers) {
    Answer a;
    RefPtr<Token> token = client->postForm(url.c_str(), String(body.c_str(), 0, body.size()), recordInto(&a), headers);
    pumpUntil([&a] { return a.done; });
    return a;
}

}  // namespace kvtest
