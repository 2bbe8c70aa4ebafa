/*
 * Tests the GL entry table loaded through a proc loader. A loader that resolves only glGetString
 * and glGetIntegerv is accepted. Entries it lacks report not loaded, answer zero, and log their
 * name once per entry. A loader resolving neither query, or a null loader, is refused with a log
 * line. TearDown reinstalls the fake, so later tests get a full table again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeGL.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"

namespace {

// Stub answers for the two queries that load needs before it accepts a loader.
const GLubyte* APIENTRY someString(GLenum) { return reinterpret_cast<const GLubyte*>("2.1 partial"); }
void APIENTRY someIntegers(GLenum, GLint* out) { *out = 0; }

// A loader that knows only the two queries.
void* queriesOnly(const char* name) {
    if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<void*>(&someString);
    if (std::strcmp(name, "glGetIntegerv") == 0) return reinterpret_cast<void*>(&someIntegers);
    return nullptr;
}

void* nothing(const char*) { return nullptr; }

class EntryTable : public ::testing::Test {
protected:
    void TearDown() override { kvtest::FakeGL::install(); }
};

TEST_F(EntryTable, EntriesTheLoaderLacksAreNamedInTheLogOnceAndAnswerZero) {
    ASSERT_TRUE(gl.load(&queriesOnly));
    EXPECT_TRUE(gl.isLoaded("glGetString"));
    EXPECT_FALSE(gl.isLoaded("glCreateProgram"));
    EXPECT_FALSE(gl.isLoaded("glNoSuchEntry"));
    kvtest::StderrCapture log;
    EXPECT_EQ(gl.CreateProgram(), 0u);
    EXPECT_EQ(gl.CreateProgram(), 0u);
    gl.Enable(GL_BLEND);
    std::string text = log.text();
    size_t first = text.find("glCreateProgram called but the context does not provide it");
    ASSERT_NE(first, std::string::npos) << text;
    // The second CreateProgram call must add no further line, while glEnable, a different missing
    // entry, logs its own.
    EXPECT_EQ(text.find("glCreateProgram", first + 1), std::string::npos) << text;
    EXPECT_NE(text.find("glEnable called"), std::string::npos) << text;
}

TEST_F(EntryTable, ALoaderWithoutTheQueriesIsRefused) {
    // Run once with a loader that resolves nothing and once with a null loader.
    for (GLProcLoader loader : {&nothing, GLProcLoader(nullptr)}) {
        kvtest::StderrCapture log;
        EXPECT_FALSE(gl.load(loader));
        EXPECT_NE(log.text().find("GLFunctions:"), std::string::npos);
        EXPECT_FALSE(gl.isLoaded("glGetString"));
    }
}

}  // namespace
