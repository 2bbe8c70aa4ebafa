/*
 * Serves one HTTP request per connection for tests. The constructor binds the listening socket and
 * a stop pipe, then starts serve on its own thread. serve polls both, accepts each connection and
 * starts a thread running answer. answer parses the request, asks the handler, records the request
 * under the lock and writes the reply. The destructor sets stopping, wakes delayed answers through
 * the condition variable and serve through the pipe, then joins every thread before closing the
 * descriptors.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstring>

namespace kvtest {

namespace {

// Binding port 0 lets the kernel pick a free port, which getsockname reads back; on any failure it
// returns -1 and leaves *port unchanged.
int listenOn(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

bool sendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test
        // process; send fails instead and the loop returns false.
        ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += size_t(n);
    }
    return true;
}

// A status not listed still gets a reason phrase, "Status", so the status line keeps its three
// parts.
const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

std::string LoopbackHttpServer::Request::header(const std::string& name) const {
    std::string out;
    for (const auto& h : headers) {
        if (h.first != name) continue;
        if (!out.empty()) out += ", ";
        out += h.second;
    }
    return out;
}

// Each header line with that exact lower-case name counts once, so a test can tell a repeated
// header from one value holding a comma.
int LoopbackHttpServer::Request::count(const std::string& name) const {
    int n = 0;
    for (const auto& h : headers) n += h.first == name;
    return n;
}

LoopbackHttpServer::LoopbackHttpServer(Handler h) : handler(std::move(h)) {
    listenFd = listenOn(&listenPort);
    if (pipe2(stopPipe, O_CLOEXEC) != 0) stopPipe[0] = stopPipe[1] = -1;
    // The thread starts last because serve reads listenFd and the pipe.
    thread = std::thread([this]() { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard<std::mutex> g(lock);
        // stopping is set under the lock so that an answer waiting out its delay sees it as soon
        // as it is woken.
        stopping = true;
    }
    changed.notify_all();
    if (stopPipe[1] >= 0) {
        char c = 0;
        // The byte on the pipe wakes serve out of its poll; how the write went is not checked.
        ssize_t ignored = write(stopPipe[1], &c, 1);
        (void)ignored;
    }
    thread.join();
    // connections belongs to the serving thread, so it is touched here only after that thread has
    // been joined and can no longer change it.
    for (Connection& c : connections) c.thread.join();
    if (listenFd >= 0) close(listenFd);
    if (stopPipe[0] >= 0) close(stopPipe[0]);
    if (stopPipe[1] >= 0) close(stopPipe[1]);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(listenPort) + path;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() {
    std::lock_guard<std::mutex> g(lock);
    return seen;
}

bool LoopbackHttpServer::waitForRequests(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&]() { return seen.size() >= n; });
}

// Binds a fresh ephemeral port and closes it at once, so the number was free a moment ago and
// nothing listens on it; 0 when the bind failed.
int LoopbackHttpServer::closedPort() {
    int port = 0;
    int fd = listenOn(&port);
    if (fd >= 0) close(fd);
    return port;
}

void LoopbackHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        // A failed poll, such as one cut short by a signal, is retried.
        if (poll(fds, 2, -1) < 0) continue;
        // Any event on the pipe ends serving, checked before accepting, so a waiting connection
        // does not hold up the stop.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Finished connections are joined before a new one starts.
        for (size_t i = 0; i < connections.size();) {
            if (connections[i].done->load()) {
                connections[i].thread.join();
                connections.erase(connections.begin() + long(i));
            } else {
                ++i;
            }
        }
        // The flag is shared by the Connection and the thread's lambda, so it lives as long as
        // either; it is set only after fd is closed.
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections.push_back(Connection{std::thread([this, fd, done]() {
                                             answer(fd);
                                             close(fd);
                                             *done = true;
                                         }),
                                         done});
    }
}

void LoopbackHttpServer::answer(int fd) {
    std::string in;
    char buf[65536];
    size_t headEnd = std::string::npos;
    // Reads until the blank line that ends the head; a peer that closes earlier gets no answer and
    // is not recorded.
    while (headEnd == std::string::npos) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        in.append(buf, size_t(n));
        headEnd = in.find("\r\n\r\n");
    }
    Request r;
    std::string head = in.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // e.g. "GET /a?b=1 HTTP/1.1" gives sp1 3 and sp2 10, so method "GET" and target substr(4, 6),
    // "/a?b=1".
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    r.method = first.substr(0, sp1);
    r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t contentLength = 0;
    // With no header lines lineEnd is npos and the header loop is skipped.
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // Only names are lower-cased, so header() and count() take lower-case names; values
            // keep their case and lose only leading spaces.
            for (char& c : name) c = char(tolower(c));
            size_t v = line.find_first_not_of(' ', colon + 1);
            std::string value = v == std::string::npos ? std::string() : line.substr(v);
            if (name == "content-length") contentLength = size_t(std::stoul(value));
            r.headers.emplace_back(name, value);
        }
        pos = e + 2;
    }
    // Body bytes that came in with the head are kept; the rest are read until contentLength is
    // reached or the peer closes.
    r.body = in.substr(headEnd + 4);
    while (r.body.size() < contentLength) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        r.body.append(buf, size_t(n));
    }
    // The request is recorded before any delay, so waitForRequests can return while the reply is
    // still being held back.
    Response out = handler(r);
    {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(r);
    }
    changed.notify_all();
    if (out.delayMs > 0) {
        std::unique_lock<std::mutex> g(lock);
        // The wait ends early once the destructor sets stopping, and the answer is then dropped
        // without a reply.
        changed.wait_for(g, std::chrono::milliseconds(out.delayMs), [&]() { return stopping; });
        if (stopping) return;
    }
    if (out.hangUp) return;
    std::string reply = "HTTP/1.1 " + std::to_string(out.status) + " " + reasonOf(out.status) + "\r\n";
    for (const auto& h : out.headers) reply += h.first + ": " + h.second + "\r\n";
    // Content-Length always comes from the body and the connection is always closed, so a handler
    // sets only its own extra headers.
    reply += "Content-Length: " + std::to_string(out.body.size()) + "\r\nConnection: close\r\n\r\n";
    sendAll(fd, reply);
    sendAll(fd, out.body);
}

}  // namespace kvtest
