/*
 * Starts the score server script under python3 as a child process and keeps, as url, the address
 * it prints on the first line of its standard output. stop, also run by the destructor, sends the
 * child SIGTERM and waits for it to exit. When the pipe, the fork or the address line fails, url
 * stays empty.
 */
#include "ScoreServer.h"

#include "TestSupport.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kvtest {

std::string scoreServerScript() { return KV_SCORESERVER; }

ScoreServer::ScoreServer(const std::string& keyHex, const std::string& token, const std::vector<std::string>& options) {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
        // The pipe's write end becomes the child's standard output and both pipe ends are closed;
        // the key and token go by environment, and "--port 0" lets the script take a free port.
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("KORUVANT_SCORE_SIGNING_KEY", keyHex.c_str(), 1);
        setenv("KORUVANT_SCORE_AUTH_TOKEN", token.c_str(), 1);
        std::vector<const char*> argv = {"python3", KV_SCORESERVER, "--port", "0"};
        for (const std::string& o : options) argv.push_back(o.c_str());
        argv.push_back(nullptr);
        execvp("python3", const_cast<char* const*>(argv.data()));
        // Reached only when execvp failed; _exit skips the destructors and exit handlers copied
        // from the parent.
        _exit(127);
    }
    // Closing the parent's write end lets read see end of file once the child exits, so a dead
    // child ends the loop at once.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return;
    }
    // The first line names the address. An interpreter starting on a loaded
    // machine may take many seconds to print it: wait as long as for any
    // worker, by wall time.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    const kvtest::WallClock clock;
    // Each poll waits at most a second, so the wall-clock limit is checked at least that often.
    while (line.find('\n') == std::string::npos && clock.seconds() < kvtest::kWorkerWaitSeconds &&
           poll(&p, 1, 1000) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, size_t(n));
    }
    close(out[0]);
    const std::string prefix = "listening on ";
    size_t at = line.find(prefix);
    size_t end = line.find('\n');
    if (at != std::string::npos && end != std::string::npos)
        base = line.substr(at + prefix.size(), end - at - prefix.size());
}

ScoreServer::~ScoreServer() { stop(); }

void ScoreServer::stop() {
    // pid is -1 after a stop or a failed start, so a second stop, such as the destructor's, does
    // nothing.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

}  // namespace kvtest
