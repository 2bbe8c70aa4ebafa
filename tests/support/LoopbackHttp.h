#pragma once
// LoopbackHttp: the host's libcurl client (CurlHttpClient) on a task queue
// of the test's own, for tests that talk to servers they start on
// 127.0.0.1. The test drains the queue as the main loop would.
#include <functional>
#include <string>

#include "RefPtr"
#include "core/TaskQueue.h"
#include "system/SystemHttpClient.h"

namespace kvtest {

class LoopbackHttp {
public:
    struct Answer {
        int status = 0;
        std::string body;
        bool done = false;
    };

    LoopbackHttp();
    ~LoopbackHttp();

    // Drains the queue until done() holds, ten seconds at most; false on
    // time-out.
    bool pumpUntil(const std::function<bool()>& done);

    // A request and its reply, waited for.
    Answer get(const std::string& url);
    Answer post(const std::string& url, const std::string& body, const HttpHeaders& headers = HttpHeaders());

    TaskQueue queue;
    RefPtr<SystemHttpClient> client;
};

}  // namespace kvtest
