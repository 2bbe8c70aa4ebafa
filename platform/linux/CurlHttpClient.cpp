#include "platform/linux/CurlHttpClient.h"

#include <curl/curl.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/Log.h"

extern char** environ;

// One request on its way: made on the main thread, owned by the worker from
// the moment it is handed over.
struct CurlHttpClient::Transfer {
    uint64_t id = 0;
    bool isPost = false;
    String url;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string body;
    size_t maxBody = 0;
    bool overCap = false;
    // A hop of a form post refused by beforeRequest: its address.
    std::string refusedHop;
    char error[CURL_ERROR_SIZE] = {0};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }
};

// What the client, its tokens and its queued replies share, so that each of
// them may outlive the others.
struct CurlHttpClient::Shared {
    struct Waiting {
        uint64_t id;
        Reply reply;
    };
    // Main thread only: the requests whose reply is still wanted.
    std::vector<Waiting> waiting;
    uint64_t nextId = 1;

    std::mutex lock;  // guards what follows
    CURLM* multi = nullptr;
    bool closed = false;
    std::vector<Transfer*> adds;
    std::vector<uint64_t> cancels;

    // Takes the request's callable out of the waiting list; empty when its
    // token was released or the client is gone.
    Reply take(uint64_t id) {
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].id != id) continue;
            Reply r = std::move(waiting[i].reply);
            waiting.erase(waiting.begin() + long(i));
            return r;
        }
        return Reply();
    }

    void cancel(uint64_t id) {
        Reply dropped = take(id);
        std::lock_guard<std::mutex> g(lock);
        if (closed) return;
        cancels.push_back(id);
        curl_multi_wakeup(multi);
    }
};

namespace {

const long maxRedirects = 5;

size_t receive(char* data, size_t size, size_t count, void* user) {
    CurlHttpClient::Transfer* t = static_cast<CurlHttpClient::Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > t->maxBody) {
        t->overCap = true;
        return 0;  // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

// Adds or replaces (names compared without case) a header of the list.
void putHeader(std::vector<std::pair<String, String>>& list, const String& name, const String& value) {
    for (auto& h : list) {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) {
            h.second = value;
            return;
        }
    }
    list.emplace_back(name, value);
}

// The connections are made close-on-exec, so that the opener and the browser
// it starts inherit none of them.
curl_socket_t openCloseOnExec(void*, curlsocktype, curl_sockaddr* address) {
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The process's open sockets, by descriptor.
std::vector<int> openSockets() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return fds;
    while (dirent* e = readdir(dir)) {
        char link[64] = {0};
        std::string path = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(path.c_str(), link, sizeof link - 1) > 0 && std::strncmp(link, "socket:", 7) == 0)
            fds.push_back(std::atoi(e->d_name));
    }
    closedir(dir);
    return fds;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options()) {}

CurlHttpClient::CurlHttpClient(const Options& o)
    : options(o),
      queue(o.queue ? o.queue : &mainQueue()),
      headers(17),
      cannedResponses(17),
      urlAliases(17),
      shared(std::make_shared<Shared>()) {
    initCurlOnce();
    // libcurl makes the multi handle's wake-up socket pair without
    // close-on-exec and does not hand it out: the sockets that appear while
    // it is made get the flag.
    std::vector<int> before = openSockets();
    shared->multi = curl_multi_init();
    for (int fd : openSockets())
        if (std::find(before.begin(), before.end(), fd) == before.end())
            fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    worker = std::thread([this]() { run(); });
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard<std::mutex> g(shared->lock);
        shared->closed = true;
        curl_multi_wakeup(shared->multi);
    }
    worker.join();
    // Replies already queued find nothing to call.
    std::vector<Shared::Waiting> dropped;
    dropped.swap(shared->waiting);
    for (Transfer* t : shared->adds) delete t;
    shared->adds.clear();
    curl_multi_cleanup(shared->multi);
    shared->multi = nullptr;
}

String CurlHttpClient::resolveAlias(const String& url) const {
    Vector<String> pieces = url.split('?');
    if (pieces.size() == 2) {
        auto* e = urlAliases.find(pieces[0]);
        return e ? e->value + "?" + pieces[1] : url;
    }
    auto* e = urlAliases.find(url);
    return e ? e->value : url;
}

bool CurlHttpClient::isWebUrl(const String& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

int CurlHttpClient::openUrl(const String& url) {
    String target = resolveAlias(url);
    if (!isWebUrl(target)) {
        logError("HttpClient: not opening a URL that is not http or https");
        return -1;
    }
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(target.c_str()), nullptr};
    // The opener and the browser it starts get the environment without the
    // program's own variables: the score's signing key and token among them.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KORUVANT_", 9) != 0) envp.push_back(*e);
    envp.push_back(nullptr);
    // The host ignores SIGPIPE; the opener and the browser get it back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program, nullptr, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        logError("HttpClient: could not start xdg-open: %s", std::strerror(rc));
        return -1;
    }
    // The opener hands the address to the browser and ends; reap it off the
    // main thread.
    std::thread([pid]() {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return 0;
}

RegTokenRet CurlHttpClient::get(const String& url, Reply reply) {
    if (auto* canned = cannedResponses.find(url)) {
        // Always delivered, token or not; the body is copied now.
        String body = canned->value;
        std::weak_ptr<Shared> owner = shared;
        queue->postAfter(options.cannedDelaySeconds, [owner, reply, body]() {
            std::shared_ptr<Shared> s = owner.lock();
            if (s && !s->closed) reply(200, body);
        });
        return makeRegToken([]() {});
    }
    Transfer* t = new Transfer();
    t->url = resolveAlias(url);
    t->easy = curl_easy_init();
    std::vector<std::pair<String, String>> list;
    for (auto it = headers.begin(); it != headers.end(); ++it) putHeader(list, it->key, it->value);
    for (auto& h : list) t->headerList = curl_slist_append(t->headerList, (h.first + ": " + h.second).c_str());
    return start(t, std::move(reply));
}

RegTokenRet CurlHttpClient::postForm(const String& url, const String& body, Reply reply, const HttpHeaders& extra) {
    Transfer* t = new Transfer();
    auto* alias = urlAliases.find(url);
    t->url = alias ? alias->value : url;
    t->isPost = true;
    t->easy = curl_easy_init();
    std::vector<std::pair<String, String>> list;
    putHeader(list, "Content-type", "application/x-www-form-urlencoded");
    for (auto it = headers.begin(); it != headers.end(); ++it) putHeader(list, it->key, it->value);
    for (const HttpHeader& h : extra) putHeader(list, h.name, h.value);
    // No "Expect: 100-continue" round trip before a larger form.
    putHeader(list, "Expect", "");
    for (auto& h : list) {
        String line = h.second.isEmpty() ? h.first + ":" : h.first + ": " + h.second;
        t->headerList = curl_slist_append(t->headerList, line.c_str());
    }
    if (t->easy) {
        curl_easy_setopt(t->easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.length()));
        curl_easy_setopt(t->easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    return start(t, std::move(reply));
}

bool CurlHttpClient::isLoopbackAddress(const char* ip) {
    if (!ip) return false;
    if (std::strncmp(ip, "::ffff:", 7) == 0) ip += 7;
    return std::strncmp(ip, "127.", 4) == 0 || std::strcmp(ip, "::1") == 0;
}

namespace {

// Before every request of a form post, the first and each redirected one: a
// plain-http hop goes only to this machine, so that a loopback address
// cannot hand a signed result and its token to another host in clear text.
// Both the address the hop names and the one it reached must be this
// machine's.
int beforeRequest(void* data, char* primaryIp, char*, int, int) {
    auto* t = static_cast<CurlHttpClient::Transfer*>(data);
    char* address = nullptr;
    if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &address) != CURLE_OK || !address)
        address = const_cast<char*>("");
    std::string host;
    bool https = strncasecmp(address, "https://", 8) == 0;
    if (CURLU* u = curl_url()) {
        char* h = nullptr;
        if (curl_url_set(u, CURLUPART_URL, address, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK)
            host = h;
        curl_free(h);
        curl_url_cleanup(u);
    }
    if (!host.empty() && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    bool namedLoopback = strcasecmp(host.c_str(), "localhost") == 0 || CurlHttpClient::isLoopbackAddress(host.c_str());
    if (https || (namedLoopback && CurlHttpClient::isLoopbackAddress(primaryIp))) return CURL_PREREQFUNC_OK;
    t->refusedHop = host + " (" + (primaryIp ? primaryIp : "") + ")";
    return CURL_PREREQFUNC_ABORT;
}

}  // namespace

RegTokenRet CurlHttpClient::start(Transfer* t, Reply reply) {
    t->id = shared->nextId++;
    t->maxBody = options.maxBodyBytes;
    CURL* e = t->easy;
    if (e) {
        curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, maxRedirects);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
        curl_easy_setopt(e, CURLOPT_TIMEOUT, options.totalTimeoutSeconds);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, openCloseOnExec);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, receive);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
        if (!t->isPost) curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        if (t->isPost) {
            curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, beforeRequest);
            curl_easy_setopt(e, CURLOPT_PREREQDATA, t);
        }
    }
    uint64_t id = t->id;
    shared->waiting.push_back(Shared::Waiting{id, std::move(reply)});
    {
        std::lock_guard<std::mutex> g(shared->lock);
        shared->adds.push_back(t);
        curl_multi_wakeup(shared->multi);
    }
    std::shared_ptr<Shared> s = shared;
    return makeRegToken([s, id]() { s->cancel(id); });
}

void CurlHttpClient::postReply(uint64_t id, bool isPost, const String& url, int status, const std::string& body,
                               const std::string& reason) {
    std::weak_ptr<Shared> owner = shared;
    queue->post([owner, id, isPost, url, status, body, reason]() {
        std::shared_ptr<Shared> sh = owner.lock();
        if (!sh) return;
        Reply r = sh->take(id);
        if (!r) return;
        if (status >= 0) {
            r(status, String(body.data(), 0, body.size()));
            return;
        }
        if (isPost)
            logError("Error: %s\nURL: %s", reason.c_str(), url.c_str());
        else
            logError("HttpClient failed for %s: %s", url.c_str(), reason.c_str());
        r(-1, String(reason.c_str()));
    });
}

void CurlHttpClient::run() {
    Shared& s = *shared;
    std::vector<Transfer*> active;
    std::vector<Transfer*> adds;
    std::vector<uint64_t> cancels;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(s.lock);
            if (s.closed) break;
            adds.swap(s.adds);
            cancels.swap(s.cancels);
        }
        for (Transfer* t : adds) {
            if (t->easy && curl_multi_add_handle(s.multi, t->easy) == CURLM_OK) {
                active.push_back(t);
                continue;
            }
            // A handle libcurl would not take fails at once.
            std::string reason = "could not start the transfer";
            uint64_t id = t->id;
            bool isPost = t->isPost;
            String url = t->url;
            delete t;
            postReply(id, isPost, url, -1, std::string(), reason);
        }
        adds.clear();
        for (uint64_t id : cancels) {
            for (size_t i = 0; i < active.size(); ++i) {
                if (active[i]->id != id) continue;
                curl_multi_remove_handle(s.multi, active[i]->easy);
                delete active[i];
                active.erase(active.begin() + long(i));
                break;
            }
        }
        cancels.clear();

        int running = 0;
        curl_multi_perform(s.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            size_t at = 0;
            for (; at < active.size(); ++at)
                if (active[at]->easy == msg->easy_handle) {
                    t = active[at];
                    break;
                }
            if (!t) continue;
            int status = -1;
            std::string reason;
            if (msg->data.result == CURLE_OK) {
                long code = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
                status = int(code);
            } else if (t->overCap) {
                reason = "response body larger than " + std::to_string(t->maxBody) + " bytes";
            } else if (!t->refusedHop.empty()) {
                reason = "refused to post over plain http to " + t->refusedHop + ", a host other than this machine";
            } else {
                reason = t->error[0] ? t->error : curl_easy_strerror(msg->data.result);
            }
            std::string body;
            if (status >= 0) body.swap(t->body);
            uint64_t id = t->id;
            bool isPost = t->isPost;
            String url = t->url;
            curl_multi_remove_handle(s.multi, t->easy);
            delete t;
            active.erase(active.begin() + long(at));
            postReply(id, isPost, url, status, body, reason);
        }
        curl_multi_poll(s.multi, nullptr, 0, 1000, nullptr);
    }
    for (Transfer* t : active) {
        curl_multi_remove_handle(s.multi, t->easy);
        delete t;
    }
}

void CurlHttpClient::setHeader(const String& name, const String& value) { headers.set(name, value); }

void CurlHttpClient::setCannedResponse(const String& url, const String& body) { cannedResponses.set(url, body); }

void CurlHttpClient::setUrlAlias(const String& alias, const String& url) { urlAliases.set(alias, url); }
