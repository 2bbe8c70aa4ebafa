#pragma once
// LoopbackHttpServer: a small HTTP/1.1 server on 127.0.0.1 and a port of the
// system's choosing, for tests of the HTTP client. Each connection is served
// on a thread of its own and closed after the answer. Every request is
// recorded; the handler (called on the connection's thread) chooses the
// answer.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kvtest {

class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;                                        // path and query
        std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
        std::string body;
        // The value of a header (name in lower case), all values of that
        // name joined by ", "; empty when absent.
        std::string header(const std::string& name) const;
        int count(const std::string& name) const;
    };
    struct Response {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // Waits this long before answering (cut short when the server stops).
        int delayMs = 0;
        // Closes the connection without an answer.
        bool hangUp = false;
    };
    typedef std::function<Response(const Request&)> Handler;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();

    int port() const { return listenPort; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path) const;
    std::vector<Request> requests();
    // Waits (up to timeoutMs) until n requests have arrived.
    bool waitForRequests(size_t n, int timeoutMs);

    // A port on 127.0.0.1 that nothing listens on.
    static int closedPort();

private:
    void serve();
    void answer(int fd);

    Handler handler;
    int listenFd = -1;
    int listenPort = 0;
    int stopPipe[2] = {-1, -1};
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    std::vector<Request> seen;
    std::thread thread;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections;  // the serving thread's own
};

}  // namespace kvtest
