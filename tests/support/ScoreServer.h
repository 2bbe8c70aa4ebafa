#pragma once
// ScoreServer: tools/scoreserver.py run as a child process on an ephemeral
// loopback port for the length of a test, with the signing key and token
// it is given. It is stopped (by its own process id) when the object goes.
#include <sys/types.h>
#include <string>
#include <vector>

namespace kvtest {

// The path of tools/scoreserver.py.
std::string scoreServerScript();

class ScoreServer {
public:
    ScoreServer(const std::string& keyHex, const std::string& token, const std::vector<std::string>& options = {});
    ~ScoreServer();
    ScoreServer(const ScoreServer&) = delete;
    ScoreServer& operator=(const ScoreServer&) = delete;

    // "http://127.0.0.1:<port>", or "" when the server did not start.
    const std::string& url() const { return base; }
    // Stops the server; its port then refuses connections.
    void stop();

private:
    pid_t pid = -1;
    std::string base;
};

}  // namespace kvtest
