/*
 * Helpers the tests call directly: paths and whole-file reads of fixtures and of the main package,
 * a redirection of descriptor 2 into an unlinked temporary file, a wall-time bound on work run on
 * its own thread, and a shell run of a tool that collects its exit status and both output streams.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace kvtest {

std::string dataPath(const std::string& relative) { return std::string(KV_TEST_DATA_DIR) + "/" + relative; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

StderrCapture::StderrCapture() {
    // Flushed first so that text buffered before the capture still goes to the real standard
    // error.
    fflush(stderr);
    char name[] = "/tmp/kvlogXXXXXX";
    tmpFd = mkstemp(name);
    if (tmpFd >= 0) {
        // Unlinked at once, so the file disappears when tmpFd is closed; if mkstemp failed,
        // nothing is redirected and text() returns "".
        unlink(name);
        savedFd = dup(2);
        dup2(tmpFd, 2);
    }
}

StderrCapture::~StderrCapture() { text(); }

std::string StderrCapture::text() {
    // done makes later calls, the destructor's included, return the text already read.
    if (done || tmpFd < 0) return captured;
    done = true;
    fflush(stderr);
    dup2(savedFd, 2);
    close(savedFd);
    off_t size = lseek(tmpFd, 0, SEEK_END);
    lseek(tmpFd, 0, SEEK_SET);
    captured.resize(size > 0 ? size_t(size) : 0);
    // A short read leaves an empty text rather than a partial one.
    if (size > 0 && read(tmpFd, &captured[0], size_t(size)) != size) captured.clear();
    close(tmpFd);
    return captured;
}

void finishWithin(double seconds, const char* what, const std::function<void()>& work) {
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread runner([&work, &returned] {
        work();
        returned.set_value();
    });
    if (done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready) {
        runner.join();
        return;
    }
    // Said on standard error rather than as a test failure: the benchmarks
    // share this file without the test framework, and the status 1 below
    // fails the test program either way.
    std::fprintf(stderr, "FAILED: %s did not return within %g s of wall time\n", what, seconds);
    // _Exit neither flushes stdio buffers nor runs destructors, hence the flushes; skipping them
    // also keeps the still-joinable runner's destructor from calling std::terminate.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

std::string mainPackageFile(const std::string& path) {
    std::string source = readFile(std::string(KV_MAIN_SOURCE_DIR) + "/" + path);
    // An empty source file counts as missing and falls back to the generated one.
    return source.empty() ? readFile(std::string(KV_MAIN_GENERATED_DIR) + "/" + path) : source;
}

std::vector<std::string> mainPackageFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const char* root : {KV_MAIN_SOURCE_DIR, KV_MAIN_GENERATED_DIR}) {
        const std::string dir = std::string(root) + "/" + folder;
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        while (dirent* e = readdir(d)) {
            struct stat st;
            // stat follows links, so a link to a regular file is listed; dot files and folders are
            // skipped.
            if (e->d_name[0] == '.' || stat((dir + "/" + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    // A name found in both roots is listed once.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

ToolRun runTool(const std::string& program, const std::string& args) {
    ToolRun r{-1, "", ""};
    char errPath[] = "/tmp/kvtest-stderr-XXXXXX";
    int fd = mkstemp(errPath);
    if (fd < 0) return r;
    close(fd);
    // args reaches the shell unquoted, so the caller quotes what needs it; standard error goes to
    // the temporary file, read back once the tool ends.
    std::string cmd = program + " " + args + " 2>" + errPath;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        int st = pclose(p);
        // A tool ended by a signal gives -1, and status also stays -1 when popen fails.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.err = readFile(errPath);
    }
    unlink(errPath);
    return r;
}

}  // namespace kvtest
