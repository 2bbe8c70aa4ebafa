/*
 * Runs the pkgtool binary as a child process through kvtest::runTool and checks its exit status,
 * standard output and error text for listing tar packages, finding files through mounts, a search
 * list and a language, and decoding images. Each test builds its own packages with TarWriter
 * inside a TempDir, so every offset it expects follows from 512-byte tar headers with data padded
 * to whole 512-byte blocks. Across these tests status 0 is success, 1 is a failure on the input,
 * and 2 is returned for an unknown command or options placed before the command.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>
#include <string>

#include "TarWriter.h"
#include "TestSupport.h"

using kvtest::TarWriter;
using kvtest::TempDir;

namespace {

// Every test but the special-file one runs the tool through this helper.
kvtest::ToolRun pkgtool(const std::string& args) { return kvtest::runTool(KV_PKGTOOL, args); }

TEST(pkgtool, ListsTheIndexInArchiveOrder) {
    TempDir dir;
    // bytes() rather than finish() gives the inner archive as one 512-byte header plus one padded
    // data block, 1024 bytes, the size listed for inner.tar.
    std::string inner = TarWriter().add("x.xml", std::string(10, 'x')).bytes();
    std::string pkg = dir.write("main.qvpkg", TarWriter().add("a.txt", "hello").add("inner.tar", inner).finish());
    kvtest::ToolRun r = pkgtool("list " + pkg);
    EXPECT_EQ(r.status, 0);
    // a.txt's header is at 0 and its data at 512; its five bytes pad to 1024, where inner.tar's
    // header sits, putting its data at 1536; the nested x.xml follows its own header at 1536 + 512
    // = 2048 and is listed under "inner/".
    EXPECT_EQ(r.out, "512 5 a.txt\n1536 1024 inner.tar\n2048 10 inner/x.xml\n");
}

TEST(pkgtool, ListOfABrokenArchiveShowsWhatIsWhole) {
    TempDir dir;
    std::string whole = TarWriter().add("a.txt", "hello").add("b.bin", std::string(2000, 'b')).finish();
    // The cut at 1800 keeps a.txt whole (0 to 1024) and b.bin's header (1024 to 1536) but only 264
    // of b.bin's 2000 data bytes, so the listing stops after a.txt and the run still succeeds.
    std::string pkg = dir.write("cut.tar", whole.substr(0, 1800));
    kvtest::ToolRun r = pkgtool("list " + pkg);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "512 5 a.txt\n");
    EXPECT_EQ(pkgtool("list " + dir.path() + "/missing.tar").status, 1);
}

TEST(pkgtool, SpecialFilesAreRefused) {
    TempDir dir;
    std::string fifo = dir.path() + "/fifo.tar";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        // The timeout wrapper ends the run if the tool blocks opening the fifo or keeps reading
        // /dev/zero; its own exit status would then fail the check for 1.
        kvtest::ToolRun r = kvtest::runTool(std::string("timeout 60 ") + KV_PKGTOOL, "list " + file);
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.err.find("\"" + file + "\" is not a regular file"), std::string::npos) << r.err;
    }
}

TEST(pkgtool, FindsThroughMountsSearchListAndLanguage) {
    TempDir dir;
    std::string ui = dir.write(
        "ui.qvpkg", TarWriter().add("scenes/ui.xml", "plain").add("localized/fr/scenes/ui.xml", "french").finish());
    dir.write("extra/res/only_extra.txt", "extra");
    std::string mounts = "--mount ui=" + ui + " --mount extra=" + dir.path() + "/extra --search extra";
    kvtest::ToolRun fr = pkgtool(mounts + " --lang fr find scenes/ui.xml");
    // No fr here and no de copy exists, so the plain scenes/ui.xml is found; the "ui:" prefix
    // names the mount to look in.
    kvtest::ToolRun de = pkgtool("find " + mounts + " --lang de ui:scenes/ui.xml");
    kvtest::ToolRun viaSearch = pkgtool("find " + mounts + " res/only_extra.txt");
    kvtest::ToolRun missing = pkgtool("find " + mounts + " nothing.xml");
    EXPECT_EQ(fr.status, 2);  // options come after the command
    // The localized copy is the second member: the plain file's five bytes pad to 1024, its header
    // follows, and "french" starts at 1536 with size 6.
    EXPECT_EQ(pkgtool("find " + mounts + " --lang fr scenes/ui.xml").out,
              "found localized/fr/scenes/ui.xml in mount ui, file " + ui + ", offset 1536, size 6\n");
    EXPECT_EQ(de.out, "found scenes/ui.xml in mount ui, file " + ui + ", offset 512, size 5\n");
    // The file is not in any package, so it is found through the search list in the directory
    // mount, reported with the directory as the file and offset 0.
    EXPECT_EQ(viaSearch.out,
              "found res/only_extra.txt in mount extra, file " + dir.path() + "/extra, offset 0, size 5\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("pkgtool: not found: nothing.xml\n"), std::string::npos) << missing.err;
}

TEST(pkgtool, DecodesImages) {
    TempDir dir;
    std::string png = kvtest::readFile(kvtest::dataPath("pngsuite/basn6a08.png"));
    // One byte per texel for 4x4, 2x2 and 1x1 levels gives 21 bytes, the size and mip count the
    // tool reports for m.qvz.
    std::string raw(4 * 4 + 2 * 2 + 1, '\x7f');
    std::string z(compressBound(raw.size()), '\0');
    uLongf zn = z.size();
    compress(reinterpret_cast<Bytef*>(&z[0]), &zn, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    // compress sets zn to the compressed length, so the buffer sized by compressBound is trimmed
    // before it follows the header.
    z.resize(zn);
    std::string pkg = dir.write("tex.tar", TarWriter()
                                               .add("textures/a.png", png)
                                               .add("textures/m.qvz", "QV4Z___800040004" + z)
                                               .add("textures/bad.png", png.substr(0, 100))
                                               .finish());
    dir.write("loose.png", png);
    // 32x32 texels at 32 bits each are 4096 bytes.
    EXPECT_EQ(pkgtool("image --mount t=" + pkg + " textures/a.png").out, "PNG 32x32 bpp 32 mips 1 bytes 4096\n");
    EXPECT_EQ(pkgtool("image --mount t=" + pkg + " t:textures/m.qvz").out, "QVZ8 4x4 bpp 8 mips 3 bytes 21\n");
    EXPECT_EQ(pkgtool("image " + dir.path() + "/loose.png").out, "PNG 32x32 bpp 32 mips 1 bytes 4096\n");
    // The first 100 bytes of the PNG make a member that is found but cannot be decoded.
    kvtest::ToolRun bad = pkgtool("image --mount t=" + pkg + " textures/bad.png");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("pkgtool: cannot decode textures/bad.png: -1\n"), std::string::npos) << bad.err;
}

TEST(pkgtool, Help) {
    kvtest::ToolRun r = pkgtool("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: pkgtool list PACKAGE"), std::string::npos);
    EXPECT_EQ(pkgtool("frobnicate").status, 2);
}

}  // namespace
