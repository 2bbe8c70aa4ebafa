#include "KoruvantServer.h"

#include "core/Log.h"
#include "core/QuickXmlDocument.h"
#include "core/UrlEncode.h"
#include "system/System.h"

namespace {

// The value of the attribute name of node, or empty.
String attribute(const QuickXmlNode* node, const char* name) {
    size_t n = std::strlen(name);
    for (const QuickXmlAttribute& a : node->attributes)
        if (a.nameLength == n && std::memcmp(a.name, name, n) == 0) return String(a.value, 0, a.valueLength);
    return String();
}

const QuickXmlNode* child(const QuickXmlNode* node, const char* name) {
    size_t n = std::strlen(name);
    for (const QuickXmlNode* c : node->children)
        if (c->nameLength == n && std::memcmp(c->name, name, n) == 0) return c;
    return nullptr;
}

// An id the server chose is stored and sent back with every submission:
// only short ids of letters, digits and "-_.:" are taken.
const size_t kMaxIdLength = 64;

bool isSaneId(const String& id) {
    if (id.length() > kMaxIdLength) return false;
    for (size_t i = 0; i < id.length(); ++i) {
        char c = id.c_str()[i];
        bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-' && c != '_' && c != '.' && c != ':') return false;
    }
    return true;
}

// The id of the reply's attribute name, or empty (with a log line) when it
// is not a sane id.
String idAttribute(const QuickXmlNode* node, const char* name) {
    String id = attribute(node, name);
    if (isSaneId(id)) return id;
    logError(
        "Score submission: the reply's \"%s\" (%zu bytes) is not an id of up to %zu letters, digits or "
        "\"-_.:\"; ignored",
        name, id.length(), kMaxIdLength);
    return String();
}

}  // namespace

KoruvantServer::KoruvantServer(System* system) : http(system ? system->getHttpClient() : RefPtr<SystemHttpClient>()) {}

KoruvantServer::~KoruvantServer() {
    // Dropping the registrations drops every reply still to come.
    requests.clear();
}

bool KoruvantServer::submit(const String& url, const String& authToken, const String& data, const String& sig,
                            Callback callback) {
    if (!http) return false;
    String body = "data=" + formUrlEncode(data) + "&sig=" + formUrlEncode(sig);
    HttpHeaders headers;
    HttpHeader authorization;
    authorization.name = "Authorization";
    authorization.value = "Bearer " + authToken;
    headers.push_back(authorization);
    int id = nextId++;
    RegTokenRet ret = http->postForm(
        url, body, [this, id, callback](int status, String replyBody) { handleReply(id, status, replyBody, callback); },
        headers);
    RefPtr<Token> token = ret;
    if (answeredEarly == id) {
        answeredEarly = 0;
        return true;
    }
    Request r;
    r.id = id;
    r.token = token;
    requests.push_back(r);
    return true;
}

bool KoruvantServer::readReply(int status, const String& body, String& clientId, String& deviceId, String& submitId) {
    clientId = String();
    deviceId = String();
    submitId = String();
    if (status != 200) {
        logError("Failed to submit score: %d", status);
        return false;
    }
    QuickXmlDocument doc(reinterpret_cast<const uint8_t*>(body.c_str()), body.length(), QuickXmlDocument::Json, 0);
    const QuickXmlNode* result = doc.state() == QuickXmlDocument::Complete ? child(doc.root(), "result") : nullptr;
    if (!result) {
        logError("Failed to submit score: the reply (%zu bytes) is not a JSON document with \"result\"", body.length());
        return false;
    }
    String submit = idAttribute(result, "submit_id");
    if (submit.isEmpty()) {
        logError("Failed to submit score: the reply has no \"submit_id\"");
        return false;
    }
    clientId = idAttribute(result, "client_id");
    deviceId = idAttribute(result, "device_id");
    submitId = submit;
    return true;
}

void KoruvantServer::handleReply(int id, int status, const String& body, const Callback& callback) {
    // The registration is released once the reply is handled; it goes last,
    // since it may own the function that called us.
    RefPtr<Token> done;
    bool found = false;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].id != id) continue;
        done = requests[i].token;
        requests.removeAt(i);
        found = true;
        break;
    }
    if (!found) answeredEarly = id;
    String clientId, deviceId, submitId;
    readReply(status, body, clientId, deviceId, submitId);
    Callback call = callback;
    call(clientId, deviceId, submitId);
}
