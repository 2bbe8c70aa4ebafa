#pragma once
// For the tests of the host's program: a small package whose run starts on
// "ui:run-trigger" or a touch and ends within a second of level time with
// the score 1-1 ("ui:run-trigger" at the result starts another), its
// interface drawing a red quad over the lower-left quarter of the screen; and the program run as a child process with
// its own environment, a time limit and, when asked, a signal sent after a delay.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TarWriter.h"
#include "TestSupport.h"

extern char** environ;

namespace kvtest {

// levelSeconds: how long each of the level's two sub-levels lasts. A level
// document, when given, replaces the level's, and the package is written
// as fileName with the extra files (path, content) added.
inline std::string writeHostTestPackage(const TempDir& dir, const char* levelSeconds = "0.3",
                                        const std::string* levelDocument = nullptr, const char* fileName = "host.qvpkg",
                                        const std::vector<std::pair<std::string, std::string>>& extraFiles = {}) {
    std::string d = levelSeconds;
    TarWriter tar;
    tar.add("scenes/ui_logic.xml",
            "<Scene><Logic><StateMachine name=\"ui\" start=\"menu\">"
            "<State name=\"menu\"><On event=\"ui:run-trigger\" goto=\"start\"/>"
            "<On event=\"input:touch\" goto=\"start\"/><On event=\"test:shortcut\" goto=\"result\"/>"
            "<On event=\"test:scored\" goto=\"scored\"/></State>"
            "<State name=\"scored\"><OnEnter emit=\"ui:stop-running;system:result,${test:level}\"/></State>"
            "<State name=\"start\"><OnEnter emit=\"ui:load-game\" goto=\"waiting\"/></State>"
            "<State name=\"waiting\"><On event=\"ui:game-loaded\" goto=\"running\"/>"
            "<On event=\"ui:game-loaded-skip-intro\" goto=\"running\"/></State>"
            "<State name=\"running\"><OnEnter emit=\"ui:start-running;ui:run\"/>"
            "<On event=\"game:gameover\" goto=\"result\"/></State>"
            "<State name=\"result\"><OnEnter emit=\"ui:stop-running;system:result,${system:gamelevel}\"/>"
            "<On event=\"ui:run-trigger\" emit=\"ui:reload-game\" goto=\"waiting\"/></State>"
            "</StateMachine></Logic></Scene>");
    tar.add("scenes/ui_graphics.xml",
            "<Scene><Graphics><QuadGraphics name=\"Probe\" layer=\"0\">"
            "<Quad name=\"red\" color=\"#FFFF0000\" halign=\"Left\" valign=\"Bottom\" width=\"0.5\" height=\"0.5\"/>"
            "</QuadGraphics></Graphics></Scene>");
    tar.add("scenes/music.xml", "<Sounds/>");
    tar.add("scenes/testlevel.xml",
            levelDocument
                ? *levelDocument
                : "<Scene><KoruvantLevel><StateMachine name=\"levels\" start=\"idle\">"
                  "<State name=\"idle\"><On event=\"ui:run\" goto=\"a\"/></State>"
                  "<State name=\"a\"><OnEnter emit=\"system:gamelevel,100\"/><OnEnter goto=\"b\" delay=\"" +
                      d +
                      "\"/></State>"
                      "<State name=\"b\"><OnEnter emit=\"system:gamelevel,101\"/><OnEnter goto=\"end\" delay=\"" +
                      d +
                      "\"/></State>"
                      "<State name=\"end\"><OnEnter emit=\"game:levelcomplete;game:gameover\"/></State>"
                      "</StateMachine></KoruvantLevel></Scene>");
    for (const char* path :
         {"shaders/fader.vert", "shaders/fader.frag", "shaders/color_op.vert", "shaders/color_op.frag"})
        tar.add(path, mainPackageFile(path));
    for (const auto& file : extraFiles) tar.add(file.first, file.second);
    std::string package = dir.path() + "/" + fileName;
    writeBytes(package, tar.finish());
    return package;
}

struct ChildRun {
    int status = -1;  // exit status; -1 when it did not exit by itself
    int signal = 0;   // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
};

// A program running as a child process, its standard output and error
// going to files in dir. env entries ("NAME=value", or "NAME=" to remove)
// change the test's own environment for the child; extraFd, when given, is
// handed to the child as its descriptor 3.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
          const TempDir& dir, int extraFd = -1)
        : outPath(dir.path() + "/child.out"), errPath(dir.path() + "/child.err") {
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const std::string& c : env)
                replaced = replaced || entry.compare(0, c.find('=') + 1, c, 0, c.find('=') + 1) == 0;
            if (!replaced) envs.push_back(entry);
        }
        for (const std::string& c : env)
            if (c.back() != '=') envs.push_back(c);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : envs) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
        if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        start = std::chrono::steady_clock::now();
    }
    ~Child() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool started() const { return pid > 0; }
    double elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
    void signal(int s) {
        if (pid > 0 && !exited) kill(pid, s);
    }
    // Whether it ended (reaping it when it did).
    bool done() {
        if (pid <= 0 || exited) return true;
        if (waitpid(pid, &wstatus, WNOHANG) == pid) exited = true;
        return exited;
    }
    // Whether it has a handler installed for signal s (its SigCgt mask in
    // /proc): before that, the signal would end it by its default action.
    bool catches(int s) const {
        std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
        size_t at = status.find("SigCgt:");
        if (at == std::string::npos) return false;
        unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
        return (mask >> (s - 1)) & 1u;
    }
    // Waits until it ends or until timeout seconds from its start have
    // passed (then kills it); sends sendSignal, when asked, once sendAfter
    // seconds from its start have passed and it catches the signal (a
    // loaded machine may take longer than that to start it).
    ChildRun wait(double timeout, int sendSignal = 0, double sendAfter = 0.0) {
        ChildRun run;
        bool signalled = false;
        while (!done()) {
            if (sendSignal && !signalled && elapsed() >= sendAfter && catches(sendSignal)) {
                signal(sendSignal);
                signalled = true;
            }
            if (elapsed() > timeout) {
                run.timedOut = true;
                kill(pid, SIGKILL);
                waitpid(pid, &wstatus, 0);
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (exited && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        if (exited && WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
        run.out = out();
        run.err = readFile(errPath);
        return run;
    }
    std::string out() const { return readFile(outPath); }

private:
    std::string outPath, errPath;
    pid_t pid = 0;
    int wstatus = 0;
    bool exited = false;
    std::chrono::steady_clock::time_point start;
};

// Arguments split at spaces.
inline std::vector<std::string> splitArgs(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline ChildRun runChild(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const TempDir& dir, double timeout = 60.0,
                         int sendSignal = 0, double sendAfter = 0.0) {
    Child child(program, args, env, dir);
    return child.wait(timeout, sendSignal, sendAfter);
}

}  // namespace kvtest
