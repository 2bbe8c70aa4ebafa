#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TarWriter.h"
#include "TestSupport.h"
#include "platform/linux/FreeTypeTextRenderer.h"
#include "platform/linux/LinuxSystem.h"

using kvtest::TarWriter;
using kvtest::TempDir;

namespace {

LinuxSystemSources sourcesIn(const TempDir& dir) {
    LinuxSystemSources s;
    s.dmiDir = (dir.path() + "/dmi").c_str();
    s.powerSupplyDir = (dir.path() + "/power").c_str();
    s.osRelease = (dir.path() + "/os-release").c_str();
    s.settingsPath = (dir.path() + "/config/koruvant/settings").c_str();
    return s;
}

TEST(LinuxSystem, DeviceFactsFromTheirSources) {
    TempDir dir;
    dir.write("dmi/sys_vendor", "ACME Computers\n");
    dir.write("dmi/product_name", "Box 9000\n");
    dir.mkdir("power/BAT0");
    dir.mkdir("power/AC");
    dir.write("os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION_CODENAME=bookworm\n");
    LinuxSystem sys(sourcesIn(dir));
    const PropertyTable& v = *sys.getVariables();
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(propertyValue(v, "device.brand"), "ACME Computers");
    EXPECT_EQ(propertyValue(v, "device.model"), "Box 9000");
    EXPECT_EQ(propertyValue(v, "device.pretty_model"), "Box 9000");
    EXPECT_EQ(propertyValue(v, "device.category"), "laptop");
    EXPECT_EQ(propertyValue(v, "device.architecture"), u.machine);
    EXPECT_EQ(propertyValue(v, "device.kernel.version"), u.release);
    EXPECT_EQ(propertyValue(v, "device.os"), "linux");
    EXPECT_EQ(propertyValue(v, "device.os.version"), "12");
    EXPECT_EQ(propertyValue(v, "device.os.version_code"), "bookworm");
    EXPECT_FALSE(propertyValue(v, "version").isEmpty());
    EXPECT_NE(v.lookup("build"), nullptr);
    EXPECT_EQ(sys.getVariables(), &sys.getVariables()[0]);
}

TEST(LinuxSystem, MissingSourcesGiveEmptyValues) {
    TempDir dir;
    kvtest::StderrCapture cap;
    LinuxSystem sys(sourcesIn(dir));
    const PropertyTable& v = *sys.getVariables();
    EXPECT_EQ(propertyValue(v, "device.brand"), "");
    EXPECT_EQ(propertyValue(v, "device.model"), "");
    EXPECT_EQ(propertyValue(v, "device.os.version"), "");
    EXPECT_EQ(propertyValue(v, "device.category"), "desktop");
    EXPECT_NE(v.lookup("device.os.version_code"), nullptr);
    EXPECT_EQ(cap.text(), "");
}

struct LanguageCase {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expect;
};

TEST(LinuxSystem, LanguageFromTheEnvironment) {
    const LanguageCase cases[] = {
        {"fr:en", "de_DE.UTF-8", nullptr, nullptr, "fr"}, {"", "de_DE.UTF-8", "it_IT", "es_ES", "de"},
        {nullptr, nullptr, "pt_BR.UTF-8", "es_ES", "pt"}, {nullptr, nullptr, nullptr, "en-US", "en"},
        {nullptr, nullptr, nullptr, "sr@latin", "sr"},    {nullptr, nullptr, nullptr, "fil_PH", "fil"},
        {nullptr, nullptr, nullptr, nullptr, "en"},       {nullptr, "C", nullptr, "fr_FR", "en"},
        {nullptr, "C.UTF-8", nullptr, nullptr, "en"},     {nullptr, "POSIX", nullptr, nullptr, "en"},
        {"../../x", nullptr, nullptr, nullptr, "en"},     {"FR", nullptr, nullptr, nullptr, "en"},
        {"f", nullptr, nullptr, nullptr, "en"},           {"abcd", nullptr, nullptr, nullptr, "en"},
    };
    for (const LanguageCase& c : cases) {
        EXPECT_EQ(LinuxSystem::languageFrom(c.language, c.lcAll, c.lcMessages, c.lang), c.expect)
            << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(LinuxSystem, ResourcesThroughTheStoreInTheUsersLanguage) {
    TempDir dir;
    std::string pkg = dir.write(
        "main.qvpkg", TarWriter().add("scenes/ui.xml", "plain").add("localized/fr/scenes/ui.xml", "french").finish());
    LinuxSystem sys(sourcesIn(dir));
    sys.addResourcePackage("ui", pkg.c_str());
    setenv("LANGUAGE", "fr_FR", 1);
    sys.pushPackage("ui");
    RefPtr<Resource> r = sys.getResource(String("scenes/ui.xml"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getName(), "localized/fr/scenes/ui.xml");
    setenv("LANGUAGE", "de", 1);
    r = sys.getResource(String("ui:scenes/ui.xml"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getName(), "scenes/ui.xml");
    unsetenv("LANGUAGE");
    sys.removeResourcePackage("ui");
    EXPECT_FALSE(sys.getResource(String("ui:scenes/ui.xml")));
}

// Files a scene asks for (a cube map's faces) go below the debug folder
// beside the settings file, never through a link a user or package planted,
// never into a FIFO, and never outside.
TEST(LinuxSystem, WriteFileBelowTheDebugFolder) {
    TempDir dir;
    LinuxSystem sys(sourcesIn(dir));
    std::string debug = dir.path() + "/config/koruvant/debug";
    EXPECT_EQ(std::string(sys.debugFolder().c_str()), debug);
    sys.writeFile("sub/out.txt", "line one\nline two");
    EXPECT_EQ(kvtest::readFile(debug + "/sub/out.txt"), "line one\nline two");
    struct stat st;
    ASSERT_EQ(stat(debug.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    sys.writeFile("sub/out.txt", "");
    ASSERT_EQ(stat((debug + "/sub/out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);

    // Links and a FIFO where a file or folder should be.
    std::string victim = dir.write("victim.txt", "keep");
    ASSERT_EQ(symlink(victim.c_str(), (debug + "/linked.tga").c_str()), 0);
    ASSERT_EQ(symlink(dir.path().c_str(), (debug + "/linkedfolder").c_str()), 0);
    ASSERT_EQ(mkfifo((debug + "/fifo.tga").c_str(), 0600), 0);
    for (const char* path : {"linked.tga", "linkedfolder/victim.txt", "fifo.tga"}) {
        SCOPED_TRACE(path);
        kvtest::StderrCapture cap;
        sys.writeFile(path, "overwritten");
        EXPECT_NE(cap.text().find(std::string("Failed to open ") + path + " for writing below " + debug),
                  std::string::npos)
            << cap.text();
    }
    EXPECT_EQ(kvtest::readFile(victim), "keep");

    const char* refused[] = {"../escape.txt", "sub/../../escape.txt", "..", "", "a//b", "./x", "/abs.txt"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        kvtest::StderrCapture cap;
        sys.writeFile(path, "x");
        EXPECT_NE(cap.text().find("writeFile refuses"), std::string::npos);
    }
    EXPECT_NE(stat("/abs.txt", &st), 0);
    EXPECT_NE(stat((dir.path() + "/config/koruvant/escape.txt").c_str(), &st), 0);
}

int filesIn(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// Fonts loaded through the first service (the empty name) must reach the
// system's own text drawing, which asks for the renderer by its name.
TEST(LinuxSystem, OneTextRendererUnderItsNameAndTheEmptyName) {
    LinuxSystem sys;
    RefPtr<TextRenderer> first = sys.getService(String());
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), static_cast<TextRenderer*>(sys.textRenderer()));
}

TEST(LinuxSystemSettings, PersistPrivatelyAndAtomically) {
    TempDir dir;
    LinuxSystem sys(sourcesIn(dir));
    RefPtr<SystemSettings> s = sys.getSettings();
    ASSERT_TRUE(s);
    EXPECT_EQ(sys.getSettings(), s);
    EXPECT_EQ(s->get("score_best"), "");
    s->set("score_best", "12-3");
    s->set("client_id", "abc=def\nline two\\");
    s->set("score_best", "14-1");
    std::string file = dir.path() + "/config/koruvant/settings";
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(filesIn(dir.path() + "/config/koruvant"), 1);  // no temporary file left behind

    LinuxSystemSettings again(file.c_str());
    EXPECT_EQ(again.get("score_best"), "14-1");
    EXPECT_EQ(again.get("client_id"), "abc=def\nline two\\");
    kvtest::StderrCapture cap;
    again.set("bad=key", "x");
    again.set("", "x");
    std::string log = cap.text();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

// One bad line loses only itself: the good lines are kept, the bad one is
// logged, and the next set writes the good ones back with the new value.
TEST(LinuxSystemSettings, DamagedLinesAreSkipped) {
    TempDir dir;
    const struct {
        const char* name;
        std::string text;
        const char* kept;
        const char* damagedLine;
    } cases[] = {
        {"no equals sign", "score_best=1\nno equals sign\n", "score_best=1", "line 2 is damaged"},
        {"empty key", "=value\nscore_best=1\n", "score_best=1", "line 1 is damaged"},
        {"bad escape", "a=bad escape \\q\nscore_best=1\n", "score_best=1", "line 1 is damaged"},
        {"NUL", std::string("score_best=1\nb=\0x\n", 18), "score_best=1", "line 2 is damaged"},
        {"garbage", "\x01\xff\xfe\nscore_best=1", "score_best=1", "line 1 is damaged"},
        {"blank lines", "\n\nscore_best=1\n\n", "score_best=1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir.write(std::string("settings_") + c.name, c.text);
        kvtest::StderrCapture cap;
        LinuxSystemSettings s(file.c_str());
        EXPECT_EQ(s.get("score_best"), "1");
        std::string log = cap.text();
        if (c.damagedLine) {
            EXPECT_NE(log.find(c.damagedLine), std::string::npos) << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        s.set("client_id", "abc");
        LinuxSystemSettings again(file.c_str());
        EXPECT_EQ(again.get("score_best"), "1");
        EXPECT_EQ(again.get("client_id"), "abc");
    }
}

// A settings file that exists but cannot be read (a folder, a FIFO) is never
// replaced: values set are kept in memory only, and nothing blocks.
TEST(LinuxSystemSettings, UnreadableFilesAreNeverReplaced) {
    TempDir dir;
    std::string folder = dir.mkdir("a_folder");
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {folder, fifo}) {
        SCOPED_TRACE(file);
        kvtest::StderrCapture cap;
        LinuxSystemSettings s(file.c_str());
        EXPECT_EQ(s.get("x"), "");
        s.set("x", "1");
        EXPECT_EQ(s.get("x"), "1");
        EXPECT_NE(cap.text().find("cannot be read, the values set now are kept in memory only"), std::string::npos)
            << cap.text();
        struct stat st;
        ASSERT_EQ(lstat(file.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
    EXPECT_EQ(filesIn(dir.path()), 2);  // no temporary left either
}

TEST(LinuxSystemSettings, NulInKeyOrValueIsRefused) {
    TempDir dir;
    std::string file = dir.path() + "/settings";
    LinuxSystemSettings s(file.c_str());
    kvtest::StderrCapture cap;
    s.set(String("a\0b", 0, 3), "1");
    s.set("key", String("v\0w", 0, 3));
    EXPECT_EQ(s.get("key"), "");
    std::string log = cap.text();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("holds a NUL, not stored"), std::string::npos) << log;
}

// Old temporaries a crash left next to the file go at start; nothing else
// does: not the user's files of similar names, not a temporary another
// instance is writing now.
TEST(LinuxSystemSettings, LeftoverTemporariesAreRemoved) {
    TempDir dir;
    std::string file = dir.write("settings", "a=1\n");
    std::string old = dir.write("settings.kvtmp-Ab12Zq", "a=2\n");
    struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    dir.write("settings.kvtmp-Cd34Ef", "a=3\n");
    dir.write("settings.Ab12Zq", "x");
    dir.write("settings.backup", "x");
    dir.write("settings.keep", "x");
    dir.write("other.ABCDEF", "x");
    for (const char* name : {"settings.Ab12Zq", "settings.backup"})
        ASSERT_EQ(utimensat(AT_FDCWD, (dir.path() + "/" + name).c_str(), times, 0), 0);
    kvtest::StderrCapture cap;
    LinuxSystemSettings s(file.c_str());
    EXPECT_EQ(s.get("a"), "1");
    struct stat st;
    EXPECT_NE(stat(old.c_str(), &st), 0);
    for (const char* kept :
         {"settings.kvtmp-Cd34Ef", "settings.Ab12Zq", "settings.backup", "settings.keep", "other.ABCDEF"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(stat((dir.path() + "/" + kept).c_str(), &st), 0);
    }
    EXPECT_NE(cap.text().find("removed the unfinished temporary"), std::string::npos);
}

// Two instances and the user write the same file: each write changes only
// the keys its process set, in the file as it is then.
TEST(LinuxSystemSettings, WritesMergeWithWhatOthersStoredMeanwhile) {
    TempDir dir;
    std::string file = dir.write("settings", "score_best=3-1\n");
    LinuxSystemSettings first(file.c_str());
    LinuxSystemSettings second(file.c_str());
    first.set("score_best", "5-0");
    first.set("score_last", "5-0");
    // The user edits the file during the run.
    std::string text = kvtest::readFile(file);
    kvtest::writeBytes(file, text + "displaySync=Off\n");
    second.set("score_last", "2-7");
    LinuxSystemSettings after(file.c_str());
    EXPECT_EQ(after.get("score_best"), "5-0");
    EXPECT_EQ(after.get("score_last"), "2-7");
    EXPECT_EQ(after.get("displaySync"), "Off");
    // The writer sees what it merged.
    EXPECT_EQ(second.get("score_best"), "5-0");
    EXPECT_EQ(filesIn(dir.path()), 1);
}

// Two processes store a best score: the one that read the file first and
// writes last weighs its score against the file as it is then, and an older
// value of its own never overwrites what the other wrote after it.
TEST(LinuxSystemSettings, ACompareAndSetDecidesOnTheFileAsItIsAtTheWrite) {
    auto keepHigher = [](const char* mine) {
        return
            [mine](const String& stored) { return !stored.isEmpty() && std::atoi(stored.c_str()) >= std::atoi(mine); };
    };
    TempDir dir;
    std::string file = dir.write("settings", "score_best=3\n");
    LinuxSystemSettings late(file.c_str());
    late.set("score_best", "5");  // this process's own earlier best
    late.set("displaySync", "Off");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LinuxSystemSettings early(file.c_str());
        early.set("displaySync", "Timer");
        String now = early.setUnless("score_best", "109", keepHigher("109"));
        _exit(now == "109" ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Still holding 5 from before, this process scores 70: the other's 109 stays.
    EXPECT_EQ(late.setUnless("score_best", "70", keepHigher("70")), "109");
    EXPECT_EQ(late.get("score_best"), "109");
    late.set("score_last", "70");
    EXPECT_EQ(LinuxSystemSettings(file.c_str()).get("score_best"), "109");
    EXPECT_EQ(LinuxSystemSettings(file.c_str()).get("score_last"), "70");
    EXPECT_EQ(LinuxSystemSettings(file.c_str()).get("displaySync"), "Timer") << "written once, not again";
    // A higher score than the stored one replaces it.
    EXPECT_EQ(late.setUnless("score_best", "200", keepHigher("200")), "200");
    EXPECT_EQ(LinuxSystemSettings(file.c_str()).get("score_best"), "200");
    // Without a file that can be written the decision is made in memory.
    std::string unreadable = dir.path() + "/folder-as-file";
    ASSERT_EQ(mkdir(unreadable.c_str(), 0700), 0);
    kvtest::StderrCapture cap;
    LinuxSystemSettings memory(unreadable.c_str());
    EXPECT_EQ(memory.setUnless("score_best", "7", keepHigher("7")), "7");
    EXPECT_EQ(memory.setUnless("score_best", "6", keepHigher("6")), "7");
}

// A huge file is neither read nor replaced; a link keeps its target, a
// file keeps its mode, and a read-only one is not written.
TEST(LinuxSystemSettings, TheUsersFileIsKeptAsItIs) {
    TempDir dir;
    {
        std::string file = dir.path() + "/huge";
        int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(LinuxSystemSettings::kMaxFileBytes) + 1), 0);
        close(fd);
        kvtest::StderrCapture cap;
        LinuxSystemSettings s(file.c_str());
        EXPECT_EQ(s.get("a"), "");
        s.set("a", "1");
        EXPECT_NE(cap.text().find("the file has 1048577 bytes, more than 1048576; it is not read"), std::string::npos)
            << cap.text();
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, off_t(LinuxSystemSettings::kMaxFileBytes) + 1);
    }
    {
        std::string target = dir.write("real/settings", "a=1\n");
        std::string link = dir.path() + "/linked";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        LinuxSystemSettings s(link.c_str());
        s.set("b", "2");
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(kvtest::readFile(target), "a=1\nb=2\n");
    }
    {
        std::string file = dir.write("readonly", "a=1\n");
        ASSERT_EQ(chmod(file.c_str(), 0400), 0);
        kvtest::StderrCapture cap;
        LinuxSystemSettings s(file.c_str());
        s.set("a", "2");
        EXPECT_EQ(s.get("a"), "2");
        EXPECT_NE(cap.text().find("is read-only (mode 400), not written"), std::string::npos) << cap.text();
        EXPECT_EQ(kvtest::readFile(file), "a=1\n");
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0400u);
    }
}

// Settings below a folder that cannot be made (in a file system that takes
// no new folders): the line names the cause of the failing mkdir, not the
// missing folder the lock then finds.
TEST(LinuxSystemSettings, AFolderThatCannotBeMadeIsNamedAsTheCause) {
    const std::string parent = "/sys/koruvant-settings-" + std::to_string(getpid());
    if (mkdir(parent.c_str(), 0700) == 0) {
        rmdir(parent.c_str());
        GTEST_SKIP() << "/sys takes new folders here";
    }
    const int cause = errno;
    ASSERT_NE(cause, ENOENT);
    kvtest::StderrCapture cap;
    LinuxSystemSettings s((parent + "/koruvant/settings").c_str());
    s.set("a", "1");
    const std::string text = cap.text();
    EXPECT_NE(text.find("cannot be locked for writing (" + std::string(strerror(cause)) + ")"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(strerror(ENOENT)), std::string::npos) << text;
}

TEST(LinuxSystemSettings, EveryStoredWriteIsReportedAfterItIsOnDisk) {
    TempDir dir;
    std::string file = dir.path() + "/settings";
    LinuxSystemSettings s(file.c_str());
    std::vector<std::string> heard;
    s.setWriteObserver([&](const String& key, const String& value) {
        // The file already holds the value when the write is reported.
        LinuxSystemSettings onDisk(file.c_str());
        heard.push_back(std::string(key.c_str()) + "=" + value.c_str() +
                        (onDisk.get(key) == value ? "" : " (not stored)"));
    });
    s.set("score_last", "1-3");
    s.set("score_last", "1-3");  // unchanged: still a write
    kvtest::StderrCapture cap;
    s.set("bad=key", "x");  // refused: not reported
    s.setWriteObserver(nullptr);
    s.set("score_last", "2-0");
    EXPECT_EQ(heard, (std::vector<std::string>{"score_last=1-3", "score_last=1-3"}));
}

TEST(LinuxSystemSettings, DefaultPathFollowsXdg) {
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(LinuxSystemSettings::defaultPath(), "/somewhere/config/koruvant/settings");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(LinuxSystemSettings::defaultPath(), "/home/someone/.config/koruvant/settings");
    unsetenv("XDG_CONFIG_HOME");
}

// The score server's secrets come from the environment when it names them,
// from the file otherwise; no other key is overridden.
TEST(LinuxSystemSettings, EnvironmentAnswersForTheScoreSecrets) {
    TempDir dir;
    std::string file = dir.write("settings", "score_signing_key=from-file\nscore_auth_token=token-file\nclient_id=c\n");
    LinuxSystemSettings s(file.c_str());
    const struct {
        const char* name;
        const char* key;
        const char* token;
        const char* keyRead;
        const char* tokenRead;
    } cases[] = {
        {"both set", "env-key", "env-token", "env-key", "env-token"},
        {"only the key", "env-key", nullptr, "env-key", "token-file"},
        {"empty values", "", "", "from-file", "token-file"},
        {"unset", nullptr, nullptr, "from-file", "token-file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.key ? setenv("KORUVANT_SCORE_SIGNING_KEY", c.key, 1) : unsetenv("KORUVANT_SCORE_SIGNING_KEY");
        c.token ? setenv("KORUVANT_SCORE_AUTH_TOKEN", c.token, 1) : unsetenv("KORUVANT_SCORE_AUTH_TOKEN");
        EXPECT_EQ(s.get("score_signing_key"), c.keyRead);
        EXPECT_EQ(s.get("score_auth_token"), c.tokenRead);
        EXPECT_EQ(s.get("client_id"), "c");
    }
    unsetenv("KORUVANT_SCORE_SIGNING_KEY");
    unsetenv("KORUVANT_SCORE_AUTH_TOKEN");
}

}  // namespace
