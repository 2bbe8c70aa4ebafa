// Main-thread time per HTTP reply: starting a GET and running its reply from
// the queue, with the network wait (on the client's worker thread) left out
// of the timing. Goal: under 50 us. The reply of a canned answer (no
// network at all) is measured alongside.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "LoopbackHttpServer.h"
#include "core/TaskQueue.h"
#include "platform/linux/CurlHttpClient.h"

namespace {

void waitForReply(TaskQueue& queue) {
    while (queue.pending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void BM_HttpReplyMainThread(benchmark::State& state) {
    kvtest::LoopbackHttpServer server([](const kvtest::LoopbackHttpServer::Request&) {
        kvtest::LoopbackHttpServer::Response r;
        r.body = std::string(2048, 's');
        return r;
    });
    TaskQueue queue;
    CurlHttpClient::Options o;
    o.queue = &queue;
    CurlHttpClient client(o);
    String url(server.url("/scores").c_str());
    int replies = 0;
    for (auto _ : state) {
        RefPtr<Token> token = client.get(url, [&replies](int, String) { ++replies; });
        state.PauseTiming();
        waitForReply(queue);
        state.ResumeTiming();
        queue.drain();
    }
    state.counters["replies"] = replies;
}
BENCHMARK(BM_HttpReplyMainThread)->UseRealTime();

void BM_HttpCannedReplyMainThread(benchmark::State& state) {
    double now = 0.0;
    TaskQueue queue([&now]() { return now; });
    CurlHttpClient::Options o;
    o.queue = &queue;
    CurlHttpClient client(o);
    client.setCannedResponse("http://canned.invalid/scores", String(std::string(2048, 's').c_str()));
    int replies = 0;
    for (auto _ : state) {
        RefPtr<Token> token = client.get("http://canned.invalid/scores", [&replies](int, String) { ++replies; });
        now += 1.0;
        queue.drain();
    }
    state.counters["replies"] = replies;
}
BENCHMARK(BM_HttpCannedReplyMainThread);

}  // namespace
