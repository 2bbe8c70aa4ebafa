/*
 * get and postForm both go through start, which records the request in requests and queues its
 * reply in pending under the same index. The returned token shares a flag with the pending entry;
 * releasing it clears the flag, which answer and isHeld read. Nothing is delivered until the test
 * calls answer.
 */
#include "TestHttpClient.h"

namespace kvtest {

namespace {

std::string headerName(const std::string& line) { return line.substr(0, line.find(':')); }

// Replaces the line with the same name in place, keeping the first one's position, or else
// appends; names compare exactly, case included.
void putHeader(std::vector<std::string>& lines, const std::string& line) {
    for (std::string& l : lines) {
        if (headerName(l) == headerName(line)) {
            l = line;
            return;
        }
    }
    lines.push_back(line);
}

}  // namespace

int TestHttpClient::openUrl(const String& url) {
    opened.push_back(url.c_str());
    return 0;
}

RegTokenRet TestHttpClient::get(const String& url, Reply reply) {
    return start("GET", url, String(), HttpHeaders(), std::move(reply));
}

RegTokenRet TestHttpClient::postForm(const String& url, const String& body, Reply reply, const HttpHeaders& headers) {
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
    // Put first so that a Content-Type set client-wide or on the request replaces it.
    if (method == "POST") r.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    for (const std::string& h : clientHeaders) putHeader(r.headers, h);
    for (size_t i = 0; i < headers.size(); ++i)
        putHeader(r.headers, std::string(headers[i].name.c_str()) + ": " + headers[i].value.c_str());
    requests.push_back(r);
    Pending p;
    p.reply = std::move(reply);
    // The release callback holds its own copy of this pointer, so the flag stays valid for as long
    // as the token keeps the callback.
    p.held = std::make_shared<bool>(true);
    std::shared_ptr<bool> held = p.held;
    pending.push_back(std::move(p));
    return makeRegToken([held]() { *held = false; });
}

bool TestHttpClient::answer(size_t i, int status, const std::string& body) {
    if (i >= pending.size() || pending[i].answered || (!*pending[i].held && !deliverAfterRelease)) return false;
    // Marked before the call, so a second answer for the same index, even one made from inside the
    // reply, returns false.
    pending[i].answered = true;
    // A copy: the reply may release its own token.
    Reply reply = pending[i].reply;
    reply(status, String(body.c_str(), 0, body.size()));
    return true;
}

bool TestHttpClient::isHeld(size_t i) const { return i < pending.size() && *pending[i].held; }

std::string TestHttpClient::header(size_t i, const std::string& name, bool* found) const {
    if (found) *found = false;
    if (i >= requests.size()) return "";
    for (const std::string& h : requests[i].headers) {
        if (headerName(h) != name) continue;
        if (found) *found = true;
        // Skips the name and its colon, then any spaces, so "Accept:  x" gives "x".
        size_t start = name.size() + 1;
        while (start < h.size() && h[start] == ' ') ++start;
        return h.substr(start);
    }
    return "";
}

}  // namespace kvtest
