/*
 * Runs the Linux HTTP client against loopback HTTP and TLS servers started inside the test
 * process, then runs its URL opener against a fake xdg-open placed first on PATH. Each request
 * returns a Token that the test holds, and the reply reaches a Reply recorder only as a task on
 * the fixture's TaskQueue, which waitFor drains. The cases cover byte-exact bodies, headers,
 * statuses, failures reported as -1, certificate checks, time-outs, URL aliases, redirects, the
 * body cap, canned answers and cancellation by releasing tokens or destroying the client. The
 * opener cases check what the child process receives: its arguments, environment, signal
 * dispositions and sockets.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "LoopbackHttpServer.h"
#include "TarWriter.h"
#include "TestSupport.h"
#include "core/TaskQueue.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/LinuxSystem.h"

using kvtest::LoopbackHttpServer;

namespace {

typedef LoopbackHttpServer::Response Response;
typedef LoopbackHttpServer::Request Request;

// Eight bytes: two embedded NULs, a CR LF pair and a 0xff byte. The explicit length keeps the
// bytes after the first NUL, which a plain C-string constructor would drop.
const std::string binaryBody("a\0b\r\n\xff\0z", 8);

// Counts callback runs so a test can tell no reply, one reply and repeated replies apart. The
// callback from fn captures this, so the Reply must outlive every drain that could run it.
struct Reply {
    int calls = 0;
    int status = 0;
    std::string body;
    SystemHttpClient::Reply fn() {
        return [this](int s, String b) {
            ++calls;
            status = s;
            // Copies length() bytes, not up to the first NUL, so binary bodies compare byte for
            // byte.
            body.assign(b.c_str(), b.length());
        };
    }
};

// A client on a queue of the test's own, drained while the test waits.
class HttpTest : public ::testing::Test {
protected:
    TaskQueue queue;
    std::unique_ptr<CurlHttpClient> client;

    // Each test starts with a fresh client on the fixture's queue. Tests that need other options
    // build on options() and reset the client.
    void SetUp() override { client.reset(new CurlHttpClient(options())); }
    CurlHttpClient::Options options() {
        CurlHttpClient::Options o;
        o.queue = &queue;
        o.connectTimeoutSeconds = 5;
        o.totalTimeoutSeconds = 10;
        return o;
    }
    // Drains the queue until the reply has come (or 10 s have passed).
    bool waitFor(const Reply& r) {
        // Replies only arrive through queued tasks, so the loop must drain the queue itself. The 2
        // ms sleep keeps it from spinning on an empty queue.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (r.calls == 0 && std::chrono::steady_clock::now() < end) {
            queue.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // True only for exactly one call, so a reply delivered twice also fails the caller's
        // assertion.
        return r.calls == 1;
    }
    // Waits until something is queued, without running it.
    bool waitForQueued() {
        // Deliberately does not drain, so the reply stays queued. This lets a test release the
        // token between queuing and delivery.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (queue.pending() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return queue.pending() > 0;
    }
};

// The reply body packs method, target and request body, e.g. a POST of "f=1" to /in gives "POST
// /in|f=1". Alias and redirect tests read where a request actually landed from it.
Response echo(const Request& r) {
    Response out;
    out.body = r.method + " " + r.target + "|" + r.body;
    return out;
}

// Passes the byte count along with the data, so binaryBody survives its NULs when handed to the
// client.
String str(const std::string& s) { return String(s.data(), 0, s.size()); }

TEST_F(HttpTest, GetAndPostRoundTripBodiesByteExact) {
    LoopbackHttpServer server([](const Request& r) {
        Response out;
        // GET gets binaryBody; POST gets its own body back behind "got:", so both directions are
        // checked byte for byte.
        out.body = r.method == "GET" ? binaryBody : "got:" + r.body;
        return out;
    });
    Reply got, posted;
    RefPtr<Token> a = client->get(server.url("/bytes").c_str(), got.fn());
    ASSERT_TRUE(waitFor(got));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, binaryBody);

    RefPtr<Token> b = client->postForm(server.url("/form").c_str(), str(binaryBody), posted.fn());
    ASSERT_TRUE(waitFor(posted));
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, "got:" + binaryBody);
    std::vector<Request> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/bytes");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, binaryBody);
    // postForm labels the body as a form even though the bytes are binary.
    EXPECT_EQ(seen[1].header("content-type"), "application/x-www-form-urlencoded");
    // The client sends no Expect header, so the server never has to answer 100-continue before the
    // body arrives.
    EXPECT_EQ(seen[1].count("expect"), 0);
}

// Setting X-Client twice keeps only the second value. A per-request header overrides a global one
// of the same name regardless of case (x-other against X-Other) and is not kept for the next
// request. A global Content-type replaces the form default instead of adding a second header.
TEST_F(HttpTest, GlobalAndPerRequestHeaders) {
    LoopbackHttpServer server(echo);
    client->setHeader("X-Client", "first");
    client->setHeader("X-Client", "second");
    client->setHeader("X-Other", "o");
    Reply r1, r2, r3;
    HttpHeaders extra;
    extra.push_back(HttpHeader{"Authorization", "Bearer abc"});
    extra.push_back(HttpHeader{"x-other", "per-request"});
    RefPtr<Token> t1 = client->postForm(server.url("/p").c_str(), "a=1", r1.fn(), extra);
    ASSERT_TRUE(waitFor(r1));
    RefPtr<Token> t2 = client->get(server.url("/g").c_str(), r2.fn());
    ASSERT_TRUE(waitFor(r2));
    client->setHeader("Content-type", "text/plain");
    RefPtr<Token> t3 = client->postForm(server.url("/p2").c_str(), "x", r3.fn());
    ASSERT_TRUE(waitFor(r3));

    std::vector<Request> seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].header("x-client"), "second");
    EXPECT_EQ(seen[0].count("x-client"), 1);
    EXPECT_EQ(seen[0].header("authorization"), "Bearer abc");
    EXPECT_EQ(seen[0].header("x-other"), "per-request");
    EXPECT_EQ(seen[1].header("x-client"), "second");
    EXPECT_EQ(seen[1].header("x-other"), "o");
    EXPECT_EQ(seen[1].count("authorization"), 0);
    EXPECT_EQ(seen[2].header("content-type"), "text/plain");
    EXPECT_EQ(seen[2].count("content-type"), 1);
}

TEST_F(HttpTest, StatusesReachTheCallerWithTheirBodies) {
    LoopbackHttpServer server([](const Request& r) {
        Response out;
        // The status comes from the path, e.g. "/404" gives atoi("404") = 404. A 204 carries an
        // empty body.
        out.status = std::atoi(r.target.c_str() + 1);
        out.body = out.status == 204 ? "" : "body of " + r.target;
        return out;
    });
    const struct {
        const char* name;
        int status;
        const char* body;
    } cases[] = {
        {"ok", 200, "body of /200"},
        {"not found", 404, "body of /404"},
        {"server error", 500, "body of /500"},
        {"no body", 204, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r;
        RefPtr<Token> t = client->get(server.url("/" + std::to_string(c.status)).c_str(), r.fn());
        ASSERT_TRUE(waitFor(r));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
    }
}

// Three ways to get no HTTP response: a closed port (refused connection), a server that hangs up,
// and an unsupported ftp scheme. All four requests are issued before any wait, so they run
// concurrently.
TEST_F(HttpTest, FailuresWithoutAResponseReportMinusOneForGetAndPost) {
    std::string url = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/x";
    LoopbackHttpServer hangUp([](const Request&) {
        Response out;
        out.hangUp = true;
        return out;
    });
    kvtest::StderrCapture cap;
    Reply g, p, h, bad;
    RefPtr<Token> t1 = client->get(url.c_str(), g.fn());
    RefPtr<Token> t2 = client->postForm(url.c_str(), "a=1", p.fn());
    RefPtr<Token> t3 = client->get(hangUp.url("/").c_str(), h.fn());
    RefPtr<Token> t4 = client->get("ftp://127.0.0.1/file", bad.fn());
    ASSERT_TRUE(waitFor(g));
    ASSERT_TRUE(waitFor(p));
    ASSERT_TRUE(waitFor(h));
    ASSERT_TRUE(waitFor(bad));
    for (const Reply* r : {&g, &p, &h, &bad}) {
        EXPECT_EQ(r->status, -1);
        // The failure body is not empty, so a -1 reply always carries some text for the caller.
        EXPECT_FALSE(r->body.empty());
    }
    std::string log = cap.text();
    EXPECT_NE(log.find("HttpClient failed for " + url + ": "), std::string::npos) << log;
    // The error log names the URL twice: in the "failed for" line and on a separate "URL:" line.
    EXPECT_NE(log.find("\nURL: " + url), std::string::npos) << log;
}

// A certificate and its key, as PEM files.
struct CertFiles {
    std::string cert, key;
};

// A self-signed certificate for 127.0.0.1, made by the openssl tool.
CertFiles selfSigned(const kvtest::TempDir& dir) {
    CertFiles f{dir.path() + "/cert.pem", dir.path() + "/key.pem"};
    kvtest::ToolRun made =
        kvtest::runTool("openssl",
                        "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1"
                        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
                            f.key + " -out " + f.cert);
    EXPECT_EQ(made.status, 0) << made.err;
    return f;
}

// An authority of the test's own ("ca.pem") and a server certificate it
// signs for the subject name and alternative name given (e.g.
// "DNS:other.example"), made by the openssl tool.
CertFiles signedByTestAuthority(const kvtest::TempDir& dir, const std::string& name, const std::string& altName) {
    // Three openssl runs, in order: a self-signed authority, a server key with a signing request,
    // and the authority signing that request. Signing needs both earlier files. The extension file
    // supplies the alternative name and marks the server certificate as no authority.
    const std::string ca = dir.path() + "/ca.pem", caKey = dir.path() + "/ca-key.pem";
    CertFiles f{dir.path() + "/server.pem", dir.path() + "/server-key.pem"};
    const std::string request = dir.path() + "/server.csr";
    // dir.write's result serves as the path handed to -extfile.
    const std::string extensions =
        dir.write("server.ext", "subjectAltName=" + altName + "\nbasicConstraints=CA:FALSE\n");
    const std::string curve = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    for (const std::string& args :
         {"req -x509" + curve + " -days 1 -subj /CN=Loopback-Test-Authority -keyout " + caKey + " -out " + ca,
          "req -new" + curve + " -subj /CN=" + name + " -keyout " + f.key + " -out " + request,
          "x509 -req -in " + request + " -CA " + ca + " -CAkey " + caKey + " -CAcreateserial -days 1 -extfile " +
              extensions + " -out " + f.cert}) {
        kvtest::ToolRun made = kvtest::runTool("openssl", args);
        EXPECT_EQ(made.status, 0) << args << ": " << made.err;
    }
    return f;
}

// A TLS server on 127.0.0.1 with the certificate given: it accepts one
// connection and, when the handshake succeeds and a request comes, answers
// "200 ok".
class LoopbackTlsServer {
public:
    // If loading the certificate fails, it returns before any socket or thread exists. fd then
    // stays -1, and the destructor skips the socket steps.
    explicit LoopbackTlsServer(const CertFiles& files) {
        ctx = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(ctx, files.cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, files.key.c_str(), SSL_FILETYPE_PEM) != 1) {
            ADD_FAILURE() << "the test certificate cannot be loaded";
            return;
        }
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port is left at zero from the value-initialised address, so the kernel picks a free
        // one. getsockname then reads it back.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
            ADD_FAILURE() << "no loopback socket";
            return;
        }
        port = ntohs(a.sin_port);
        // The thread starts last, once the port is known, so url() is valid as soon as
        // construction returns.
        thread = std::thread([this] { serve(); });
    }
    ~LoopbackTlsServer() {
        // Shutting the listening socket down makes a pending accept return with an error. serve
        // then ends, and the join cannot hang when no client ever connected.
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
        if (thread.joinable()) thread.join();
        if (fd >= 0) close(fd);
        SSL_CTX_free(ctx);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + "/"; }

    // Atomic because the server thread writes these flags while the test thread reads them.
    std::atomic<bool> handshakeDone{false};
    std::atomic<bool> requestRead{false};

private:
    void serve() {
        // A client that drops the connection makes writes fail with EPIPE
        // on this thread instead of raising SIGPIPE in the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, c);
        // handshakeDone is set only after a full handshake. A client that rejects the certificate
        // aborts inside SSL_accept, so the flag stays false.
        if (SSL_accept(ssl) == 1) {
            handshakeDone = true;
            char buf[4096];
            // One read of up to 4096 bytes counts as the request; its contents are not parsed.
            if (SSL_read(ssl, buf, sizeof buf) > 0) {
                requestRead = true;
                // Content-Length and Connection: close let the client finish the reply without
                // waiting for more data.
                const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                // sizeof includes the string's terminating NUL, so one byte is subtracted.
                SSL_write(ssl, answer, int(sizeof answer - 1));
            }
            SSL_shutdown(ssl);
        }
        // Clears the thread's OpenSSL error queue, so a failed handshake leaves no error behind.
        ERR_clear_error();
        SSL_free(ssl);
        close(c);
    }

    SSL_CTX* ctx = nullptr;
    int fd = -1;
    int port = 0;
    std::thread thread;
};

// The peer's certificate is verified: a server whose certificate no known
// authority signed is refused during the handshake, with -1.
TEST_F(HttpTest, ASelfSignedCertificateIsRefused) {
    kvtest::TempDir dir;
    // No caFile is set, so the client checks the certificate against its default authorities, none
    // of which signed this one.
    LoopbackTlsServer server(selfSigned(dir));
    kvtest::StderrCapture cap;
    Reply r;
    RefPtr<Token> t = client->get(server.url().c_str(), r.fn());
    ASSERT_TRUE(waitFor(r));
    EXPECT_EQ(r.status, -1);
    // Proves the refusal happened during the handshake, not after a request.
    EXPECT_FALSE(server.handshakeDone);
    std::string log = cap.text();
    EXPECT_NE(log.find("HttpClient failed for " + server.url()), std::string::npos) << log;
}

// The peer's certificate must name the host asked for: with the signing
// authority trusted, a certificate for 127.0.0.1 is taken, one for another
// host is refused before any request is sent, with -1.
TEST_F(HttpTest, ATrustedCertificateForAnotherHostIsRefused) {
    const struct {
        const char* name;
        const char* subject;
        const char* altName;
        int status;
    } cases[] = {
        {"the address asked for", "127.0.0.1", "IP:127.0.0.1", 200},
        {"another host", "other.example", "DNS:other.example", -1},
    };
    // Each case gets its own directory, authority and client trusting that authority. Only the
    // host name on the certificate differs between the cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TempDir dir;
        const CertFiles files = signedByTestAuthority(dir, c.subject, c.altName);
        CurlHttpClient::Options o = options();
        o.caFile = dir.path() + "/ca.pem";
        client.reset(new CurlHttpClient(o));
        LoopbackTlsServer server(files);
        kvtest::StderrCapture cap;
        Reply r;
        RefPtr<Token> t = client->get(server.url().c_str(), r.fn());
        ASSERT_TRUE(waitFor(r));
        EXPECT_EQ(r.status, c.status) << cap.text();
        // The server reads a request only in the accepted case, so the mismatch is refused before
        // anything is sent.
        EXPECT_EQ(server.requestRead, c.status == 200);
        if (c.status == 200) {
            EXPECT_EQ(r.body, "ok");
        } else {
            std::string log = cap.text();
            EXPECT_NE(log.find("HttpClient failed for " + server.url()), std::string::npos) << log;
        }
    }
}

// A server that accepts and never answers ends in the client's time-out,
// set short here by its options.
TEST_F(HttpTest, ASilentServerEndsInTheTimeOut) {
    CurlHttpClient::Options o = options();
    // One-second limits against a server delay of 8000 ms, so the client's time-out always ends
    // the request first.
    o.connectTimeoutSeconds = 1;
    o.totalTimeoutSeconds = 1;
    client.reset(new CurlHttpClient(o));
    LoopbackHttpServer silent([](const Request&) {
        Response out;
        out.delayMs = 8000;
        return out;
    });
    kvtest::StderrCapture cap;
    Reply g, p;
    RefPtr<Token> t1 = client->get(silent.url("/g").c_str(), g.fn());
    RefPtr<Token> t2 = client->postForm(silent.url("/p").c_str(), "a=1", p.fn());
    ASSERT_TRUE(waitFor(g));
    ASSERT_TRUE(waitFor(p));
    EXPECT_EQ(g.status, -1);
    EXPECT_EQ(p.status, -1);
    EXPECT_NE(cap.text().find("HttpClient failed for " + silent.url("/g")), std::string::npos) << cap.text();
}

// Every alias source is on a closed port, so a request that no alias rewrites fails with -1. A GET
// matches either its whole URL or the part before a single '?', and the rest is appended to the
// target. With more than one '?', only a whole-URL match applies. A POST is rewritten only on a
// whole-URL match.
TEST_F(HttpTest, AliasesRedirectGetsByTheirBaseAndPostsOnlyWhole) {
    LoopbackHttpServer server(echo);
    std::string dead = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort());
    client->setUrlAlias((dead + "/scores").c_str(), server.url("/list").c_str());
    client->setUrlAlias((dead + "/a?b?c").c_str(), server.url("/whole").c_str());
    client->setUrlAlias((dead + "/submit").c_str(), server.url("/in").c_str());
    const struct {
        const char* name;
        bool post;
        std::string url;
        std::string expect;  // the server's echo; empty: the request fails
    } cases[] = {
        {"whole url", false, dead + "/scores", "GET /list|"},
        {"base before the query", false, dead + "/scores?top=10&os=linux", "GET /list?top=10&os=linux|"},
        {"trailing question mark", false, dead + "/scores?", "GET /list?|"},
        {"two question marks, whole key", false, dead + "/a?b?c", "GET /whole|"},
        {"two question marks, base only", false, dead + "/scores?a?b", ""},
        {"post, whole url", true, dead + "/submit", "POST /in|f=1"},
        {"post with a query is not split", true, dead + "/submit?x=1", ""},
    };
    kvtest::StderrCapture cap;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r;
        RefPtr<Token> t = c.post ? client->postForm(c.url.c_str(), "f=1", r.fn()) : client->get(c.url.c_str(), r.fn());
        ASSERT_TRUE(waitFor(r));
        if (c.expect.empty()) {
            EXPECT_EQ(r.status, -1);
        } else {
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, c.expect);
        }
    }
}

// Three release points: during the transfer, after the reply is already queued, and before the
// caller ever takes the token. None of them may call back.
TEST_F(HttpTest, ReleasedTokensNeverCallBack) {
    LoopbackHttpServer server([](const Request& r) {
        Response out;
        out.delayMs = r.target == "/slow" ? 200 : 0;
        return out;
    });
    // Released while the transfer runs.
    Reply slow;
    {
        RefPtr<Token> t = client->get(server.url("/slow").c_str(), slow.fn());
        // Waits until the server has the request, so the token is released while the transfer is
        // in flight.
        ASSERT_TRUE(server.waitForRequests(1, 5000));
    }
    // Released with the reply already queued.
    Reply queued;
    {
        RefPtr<Token> t = client->postForm(server.url("/fast").c_str(), "a", queued.fn());
        ASSERT_TRUE(waitForQueued());
    }
    // Never taken over: cancelled at once, with the dropped-token warning.
    Reply dropped;
    {
        kvtest::StderrCapture cap;
        // The returned token is discarded at the end of this statement, which cancels the request
        // at once and logs the warning checked next.
        client->get(server.url("/fast").c_str(), dropped.fn());
        EXPECT_NE(cap.text().find("token released before assigned"), std::string::npos);
    }
    // A later request still works, and nothing else calls back meanwhile.
    Reply after;
    RefPtr<Token> t = client->get(server.url("/fast").c_str(), after.fn());
    ASSERT_TRUE(waitFor(after));
    // 300 ms outlasts the 200 ms delay on /slow, so its reply would have been queued by now had
    // the transfer not been cancelled. The drain then runs whatever is queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    queue.drain();
    EXPECT_EQ(slow.calls, 0);
    EXPECT_EQ(queued.calls, 0);
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(after.calls, 1);
}

// /slow is held for 5 s. /fast and the canned answer are left queued: the loop waits for two
// pending tasks. reset must return in under 4 s, so the slow transfer is cancelled, not waited
// out.
TEST_F(HttpTest, DestroyingTheClientCancelsTransfersAndDropsQueuedReplies) {
    LoopbackHttpServer server([](const Request& r) {
        Response out;
        out.delayMs = r.target == "/slow" ? 5000 : 0;
        return out;
    });
    Reply slow, queued, canned;
    client->setCannedResponse("http://canned.invalid/", "c");
    RefPtr<Token> t1 = client->get(server.url("/slow").c_str(), slow.fn());
    RefPtr<Token> t2 = client->get(server.url("/fast").c_str(), queued.fn());
    RefPtr<Token> t3 = client->get("http://canned.invalid/", canned.fn());
    ASSERT_TRUE(server.waitForRequests(2, 5000));
    auto begin = std::chrono::steady_clock::now();
    while (queue.pending() < 2 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(4));
    // 600 ms outlasts the half-second canned delay, so a canned task still alive would be due by
    // this drain.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    queue.drain();
    // Tokens that outlive the client are released safely.
    t1 = nullptr;
    t2 = nullptr;
    t3 = nullptr;
    EXPECT_EQ(slow.calls + queued.calls + canned.calls, 0);
}

// The queue reads the test's own clock, starting at 10.0. The canned answer is due half a second
// after the request: nothing at 10.49, delivered at 10.50. It wins over the alias to port 1, and
// no request reaches the server. The released token still gets its reply here. The body is the one
// set when the request was made, not "replaced".
TEST(HttpCanned, AnsweredHalfASecondLaterOnTheQueuesClockWithoutNetwork) {
    double now = 10.0;
    TaskQueue queue([&]() { return now; });
    CurlHttpClient::Options o;
    o.queue = &queue;
    CurlHttpClient client(o);
    LoopbackHttpServer server(echo);
    std::string url = server.url("/canned");
    client.setCannedResponse(url.c_str(), str(binaryBody));
    client.setUrlAlias(url.c_str(), "http://127.0.0.1:1/elsewhere");
    Reply r;
    { RefPtr<Token> t = client.get(url.c_str(), r.fn()); }  // released at once
    client.setCannedResponse(url.c_str(), "replaced");
    now += 0.49;
    queue.drain();
    EXPECT_EQ(r.calls, 0);
    now += 0.01;
    queue.drain();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, binaryBody);
    EXPECT_EQ(server.requests().size(), 0u);
    // A POST to the same address goes to the network (through the alias).
    client.setUrlAlias(url.c_str(), server.url("/posted").c_str());
    Reply posted;
    RefPtr<Token> t = client.postForm(url.c_str(), "a=1", posted.fn());
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    // Network replies don't depend on the fake clock, so the loop drains every 5 ms for up to 5 s.
    for (int i = 0; i < 1000 && posted.calls == 0; ++i) {
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, "POST /posted|a=1");
}

TEST_F(HttpTest, RedirectsFollowedUpToFiveOverHttpOnly) {
    // The handler needs the server's own port, which exists only after construction. self is set
    // right after, before any request can reach the handler.
    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server([&self](const Request& r) {
        Response out;
        // /hop/n redirects to /hop/n-1 and /hop/1 to /end, so /hop/5 makes five redirects and
        // /hop/6 makes six. The limit is five.
        if (r.target.rfind("/hop/", 0) == 0) {
            int n = std::atoi(r.target.c_str() + 5);
            out.status = 302;
            out.headers.push_back({"Location", n > 1 ? "/hop/" + std::to_string(n - 1) : "/end"});
        } else if (r.target == "/ftp") {
            out.status = 302;
            out.headers.push_back({"Location", "ftp://127.0.0.1/x"});
        } else if (r.target == "/otherhost") {
            out.status = 302;
            out.headers.push_back({"Location", "http://localhost:" + std::to_string(self->port()) + "/end"});
        } else {
            // Echoes the Authorization header that reached the final hop, so the test sees whether
            // it survived the redirects.
            out.body = "end auth=" + r.header("authorization");
        }
        return out;
    });
    self = &server;
    client->setHeader("Authorization", "Bearer secret");
    const struct {
        const char* name;
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"five hops", "/hop/5", 200, "end auth=Bearer secret"},
        {"six hops", "/hop/6", -1, nullptr},
        {"to another scheme", "/ftp", -1, nullptr},
        {"to another host, without the authorisation", "/otherhost", 200, "end auth="},
    };
    kvtest::StderrCapture cap;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r;
        RefPtr<Token> t = client->get(server.url(c.path).c_str(), r.fn());
        ASSERT_TRUE(waitFor(r));
        EXPECT_EQ(r.status, c.status);
        if (c.body) {
            EXPECT_EQ(r.body, c.body);
        }
    }
    // The secret header value must not appear anywhere in the log, including failure messages.
    EXPECT_EQ(cap.text().find("secret"), std::string::npos);
}

// A form post over plain http goes only to this machine, hop by hop: a
// loopback address that redirects it to another host (0.0.0.0 reaches the
// same server, but is not a loopback address) gets no second request, and
// the post fails without a reply to store.
TEST_F(HttpTest, FormPostsOverPlainHttpNeverLeaveThisMachine) {
    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server([&self](const Request& r) {
        Response out;
        if (r.target == "/away") {
            out.status = 307;
            out.headers.push_back({"Location", "http://0.0.0.0:" + std::to_string(self->port()) + "/stored"});
        } else if (r.target == "/near") {
            out.status = 307;
            out.headers.push_back({"Location", "http://localhost:" + std::to_string(self->port()) + "/stored"});
        } else {
            out.body = "stored " + r.body;
        }
        return out;
    });
    self = &server;
    const struct {
        const char* name;
        const char* path;
        int status;
        size_t requests;
    } cases[] = {
        {"loopback to loopback", "/near", 200, 2},
        {"loopback to another host", "/away", -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = server.requests().size();
        kvtest::StderrCapture cap;
        Reply r;
        RefPtr<Token> t = client->postForm(server.url(c.path).c_str(), "data=signed", r.fn());
        ASSERT_TRUE(waitFor(r));
        EXPECT_EQ(r.status, c.status) << r.body;
        // Requests are counted per case from before, since the server's list keeps growing across
        // cases. /away stops after the first request.
        EXPECT_EQ(server.requests().size() - before, c.requests);
        if (c.status < 0) {
            EXPECT_NE(cap.text().find("refused to post over plain http to 0.0.0.0"), std::string::npos) << cap.text();
        }
    }
    // Any 127/8 address, ::1 and the IPv4-mapped form count as loopback. Unspecified, private,
    // 128.x and empty addresses do not.
    for (const char* ip : {"127.0.0.1", "127.3.4.5", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(CurlHttpClient::isLoopbackAddress(ip)) << ip;
    for (const char* ip : {"0.0.0.0", "192.0.2.2", "::", "fd00::2", "128.0.0.1", ""})
        EXPECT_FALSE(CurlHttpClient::isLoopbackAddress(ip)) << ip;
}

TEST_F(HttpTest, BodiesOverTheCapFail) {
    // The default cap is 16 << 20 = 16,777,216 bytes.
    EXPECT_EQ(CurlHttpClient::Options().maxBodyBytes, size_t(16) << 20);
    CurlHttpClient::Options o = options();
    o.maxBodyBytes = 4096;
    client.reset(new CurlHttpClient(o));
    LoopbackHttpServer server([](const Request& r) {
        Response out;
        // The body length comes from the path, so /4096 is exactly the 4096 cap and passes, while
        // /4097 is one byte over and fails.
        out.body.assign(size_t(std::atoi(r.target.c_str() + 1)), 'x');
        return out;
    });
    kvtest::StderrCapture cap;
    Reply fits, over;
    RefPtr<Token> t1 = client->get(server.url("/4096").c_str(), fits.fn());
    RefPtr<Token> t2 = client->get(server.url("/4097").c_str(), over.fn());
    ASSERT_TRUE(waitFor(fits));
    ASSERT_TRUE(waitFor(over));
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(fits.body.size(), 4096u);
    EXPECT_EQ(over.status, -1);
}

// A fake xdg-open on PATH that writes its arguments, one a line, to a file,
// followed by the program's variables it was given (none, normally).
class OpenUrlTest : public ::testing::Test {
protected:
    kvtest::TempDir dir;
    std::string savedPath;
    std::string out;
    void SetUp() override {
        // The script writes to a .tmp file and then renames it, so waitForArgs never reads a
        // half-written file. A "#pipe" or "#fds" fragment in the first argument adds the opener's
        // ignored-signal mask or its open files to the report.
        out = dir.path() + "/args";
        std::string script =
            dir.write("bin/xdg-open",
                      "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; env | grep '^KORUVANT_';\n"
                      "case \"$1\" in *#pipe) sed -n 's/^SigIgn:[[:space:]]*/SigIgn=/p' /proc/$$/status;; "
                      "*#fds) for f in /proc/$$/fd/*; do readlink \"$f\"; done;; "
                      "esac; } > " +
                          out + ".tmp\nmv " + out + ".tmp " + out + "\n");
        chmod(script.c_str(), 0755);
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The fake directory goes first on PATH so the client finds the fake xdg-open. TearDown
        // restores the saved value.
        setenv("PATH", (dir.path() + "/bin:" + savedPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }
    // Polls for up to 500 × 10 ms = 5 s and returns empty if the file never appears.
    std::string waitForArgs() {
        for (int i = 0; i < 500; ++i) {
            std::string s = kvtest::readFile(out);
            if (!s.empty()) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    }
};

TEST_F(OpenUrlTest, WebAddressesGoToXdgOpenAsOneArgument) {
    CurlHttpClient client;
    // Full of shell syntax. If any shell interpreted it, the output would be split and a file
    // named x would appear in the working directory.
    const char* url = "https://example.com/a?b=1&c=$(touch x); rm -rf y | z `id` 'q\"";
    EXPECT_EQ(client.openUrl(url), 0);
    EXPECT_EQ(waitForArgs(), std::string(url) + "\n");
    struct stat st;
    EXPECT_NE(stat("x", &st), 0);
}

// Nor the host's ignored SIGPIPE: the fake opener reports its signal
// dispositions' ignored set (SigIgn), whose SIGPIPE bit must be clear.
TEST_F(OpenUrlTest, TheOpenerGetsNoneOfTheProgramsSecrets) {
    // The opener must not see these variables, and SIGPIPE is ignored here so the test can check
    // the child gets the default disposition back. Both are restored after the wait.
    setenv("KORUVANT_SCORE_SIGNING_KEY", "secret-key", 1);
    setenv("KORUVANT_SCORE_AUTH_TOKEN", "secret-token", 1);
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    CurlHttpClient client;
    EXPECT_EQ(client.openUrl("https://example.com/#pipe"), 0);
    std::string args = waitForArgs();
    sigaction(SIGPIPE, &old, nullptr);
    unsetenv("KORUVANT_SCORE_SIGNING_KEY");
    unsetenv("KORUVANT_SCORE_AUTH_TOKEN");
    std::istringstream lines(args);
    std::string line, sigIgn;
    ASSERT_TRUE(std::getline(lines, line)) << args;
    EXPECT_EQ(line, "https://example.com/#pipe");
    while (std::getline(lines, line)) {
        EXPECT_NE(line.rfind("KORUVANT_", 0), 0u) << "the opener was given " << line;
        if (line.rfind("SigIgn=", 0) == 0) sigIgn = line.substr(7);
    }
    // SigIgn is hexadecimal; SIGPIPE (13) is bit 12.
    ASSERT_EQ(sigIgn.size(), 16u) << args;
    // 16 hex digits hold the 64-bit mask. SIGPIPE's mask is 1 << 12 = 0x1000.
    unsigned long long ignored = std::strtoull(sigIgn.c_str(), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << args;
}

// The process's sockets, by the inode that /proc names them with
// ("socket:[123]").
std::set<std::string> socketNames() {
    std::set<std::string> names;
    // If /proc can't be opened, the loop doesn't run and the set stays empty.
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* e = dir ? readdir(dir) : nullptr) {
        // The zeroed buffer and the sizeof - 1 limit leave readlink's result NUL-terminated.
        // Entries that aren't links, such as ".", fail and are skipped.
        char link[64] = {0};
        std::string path = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(path.c_str(), link, sizeof link - 1) > 0 && std::strncmp(link, "socket:", 7) == 0)
            names.insert(link);
    }
    if (dir) closedir(dir);
    return names;
}

// The client's wake-up sockets and its connection (a request the server
// holds open) stay with the program: the opener has none of them.
TEST_F(OpenUrlTest, TheOpenerInheritsNoneOfTheClientsSockets) {
    // The 20 s delay keeps the client's connection open while the opener runs.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response r;
        r.delayMs = 20000;
        return r;
    });
    std::set<std::string> before = socketNames();
    CurlHttpClient client;
    // The token is held so the transfer stays open. The callback ignores its reply.
    RefPtr<Token> token = client.get(server.url("/held").c_str(), [](int, const String&) {});
    ASSERT_TRUE(server.waitForRequests(1, 20000));
    std::set<std::string> made;
    for (const std::string& name : socketNames())
        if (!before.count(name)) made.insert(name);
    // The wake-up pair, the client's connection and the server's end of it.
    ASSERT_GE(made.size(), 3u);
    EXPECT_EQ(client.openUrl("https://example.com/#fds"), 0);
    std::string lines = waitForArgs();
    // The URL must be the report's first line, which also shows the "#fds" branch ran.
    ASSERT_EQ(lines.rfind("https://example.com/#fds\n", 0), 0u) << lines;
    for (const std::string& name : made)
        EXPECT_EQ(lines.find(name), std::string::npos) << name << " reached the opener";
}

// Only web schemes reach the opener. Other schemes, empty or unparsable text, and an alias that
// resolves to file: all return -1. The alias check uses the rewritten URL, not the one passed in.
TEST_F(OpenUrlTest, OtherSchemesStartNothing) {
    CurlHttpClient client;
    client.setUrlAlias("https://alias.example/", "file:///etc/passwd");
    kvtest::StderrCapture cap;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "not a url", "", "https://alias.example/"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(client.openUrl(url), -1);
    }
    client.setUrlAlias("https://alias.example/", "http://resolved.example/");
    EXPECT_EQ(client.openUrl("https://alias.example/?q=1"), 0);
    EXPECT_EQ(waitForArgs(), "http://resolved.example/?q=1\n");
}

// Repeated calls return the same client object.
TEST(LinuxSystemHttp, OneClientPerSystem) {
    LinuxSystem sys;
    RefPtr<SystemHttpClient> a = sys.getHttpClient();
    ASSERT_TRUE(a);
    EXPECT_EQ(sys.getHttpClient(), a);
}

}  // namespace
