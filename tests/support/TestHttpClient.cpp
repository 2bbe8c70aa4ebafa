#include "TestHttpClient.h"

#include <curl/curl.h>

namespace kvtest {

namespace {

std::string headerName(const std::string& line) { return line.substr(0, line.find(':')); }

void putHeader(std::vector<std::string>& lines, const std::string& line) {
    for (std::string& l : lines) {
        if (headerName(l) == headerName(line)) {
            l = line;
            return;
        }
    }
    lines.push_back(line);
}

size_t collect(char* bytes, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(bytes, size * count);
    return size * count;
}

// One blocking request to the loopback server; status -1 without a response.
void perform(TestHttpClient::Request& r) {
    static bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const std::string& h : r.headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.reply);
    if (r.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
    }
    if (curl_easy_perform(curl) == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        r.status = int(code);
    } else {
        r.status = -1;
        r.reply.clear();
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
}

}  // namespace

int TestHttpClient::openUrl(const String& url) {
    opened.push_back(url.c_str());
    return 0;
}

RegTokenRet TestHttpClient::get(const String& url, Reply reply) {
    return start("GET", url, String(), HttpHeaders(), std::move(reply));
}

RegTokenRet TestHttpClient::postForm(const String& url, const String& body, Reply reply,
                                     const HttpHeaders& headers) {
    return start("POST", url, body, headers, std::move(reply));
}

void TestHttpClient::setHeader(const String& name, const String& value) {
    putHeader(clientHeaders, std::string(name.c_str()) + ": " + value.c_str());
}

RegTokenRet TestHttpClient::start(const std::string& method, const String& url, const String& body,
                                  const HttpHeaders& headers, Reply reply) {
    Request r;
    r.method = method;
    r.url = url.c_str();
    r.body.assign(body.c_str(), body.length());
    if (method == "POST") r.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    for (const std::string& h : clientHeaders) putHeader(r.headers, h);
    for (size_t i = 0; i < headers.size(); ++i)
        putHeader(r.headers, std::string(headers[i].name.c_str()) + ": " + headers[i].value.c_str());
    if (loopback) perform(r);
    requests.push_back(r);
    Pending p;
    p.reply = std::move(reply);
    p.held = std::make_shared<bool>(true);
    std::shared_ptr<bool> held = p.held;
    pending.push_back(std::move(p));
    return makeRegToken([held]() { *held = false; });
}

bool TestHttpClient::answer(size_t i, int status, const std::string& body) {
    if (i >= pending.size() || pending[i].answered || !*pending[i].held) return false;
    pending[i].answered = true;
    // A copy: the reply may release its own token.
    Reply reply = pending[i].reply;
    reply(status, String(body.c_str(), 0, body.size()));
    return true;
}

int TestHttpClient::deliver() {
    int n = 0;
    for (size_t i = 0; i < requests.size(); ++i)
        if (answer(i, requests[i].status, requests[i].reply)) ++n;
    return n;
}

bool TestHttpClient::isHeld(size_t i) const { return i < pending.size() && *pending[i].held; }

std::string TestHttpClient::header(size_t i, const std::string& name, bool* found) const {
    if (found) *found = false;
    if (i >= requests.size()) return "";
    for (const std::string& h : requests[i].headers) {
        if (headerName(h) != name) continue;
        if (found) *found = true;
        size_t start = name.size() + 1;
        while (start < h.size() && h[start] == ' ') ++start;
        return h.substr(start);
    }
    return "";
}

}  // namespace kvtest
