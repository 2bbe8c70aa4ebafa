// The score server's reply as the submission reads it: the first two bytes
// choose the HTTP status (200 most of the time), the rest is the body.
#include <cstdint>
#include <cstdlib>

#include "KoruvantServer.h"
#include "String"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int status = 200;
    if (size >= 2) {
        static const int statuses[] = {200, 200, 200, 200, 200, 200, -1, 0, 201, 204, 302, 400, 401, 403, 500, 503};
        status = statuses[data[0] & 15];
        if (data[1] == 0xff) status = int(int8_t(data[0])) * 7;
        data += 2;
        size -= 2;
    }
    String body(reinterpret_cast<const char*>(data), 0, size);
    String clientId, deviceId, submitId;
    bool ok = KoruvantServer::readReply(status, body, clientId, deviceId, submitId);
    // Success means a submit id; failure leaves all three empty.
    if (ok ? submitId.isEmpty() : !(clientId.isEmpty() && deviceId.isEmpty() && submitId.isEmpty())) abort();
    if (ok && status != 200) abort();
    return 0;
}
