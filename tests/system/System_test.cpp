/*
 * Unit tests for the System base class and SystemWrapper, run against RecordingSystem, which
 * records resource lookups instead of serving them. They cover how a path is split into package
 * and rest, the package stack and its error output, base defaults and the microsecond clock. They
 * also cover the image decoder and service registries, how a wrapper keeps its own stack while
 * forwarding to the system it wraps, and how ProfileTimer counts nested spans.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "TestSupport.h"
#include "system/MemResource.h"
#include "system/System.h"
#include "system/SystemWrapper.h"

namespace {

// A System whose resource lookups are recorded instead of performed.
class RecordingSystem : public System {
public:
    Profiler profiler{this};
    String lastPackage, lastPath;
    int lookups = 0;

    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return nullptr; }
    // Returns no resource, so only the package and path passed in are checked.
    RefPtr<Resource> getResource(const String& package, const String& path) override {
        lastPackage = package;
        lastPath = path;
        ++lookups;
        return RefPtr<Resource>();
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
    // Overridden so tests can tell this language from the base one, which reads as "default".
    String getLanguage() override { return String("fr"); }
};

struct SplitCase {
    const char* path;
    const char* package;
    const char* rest;
};

TEST(System, GetResourceSplitsAtFirstColon) {
    // Only the first colon splits, and an empty part before or after it is kept as an empty
    // string.
    const SplitCase cases[] = {
        {"ui:images/a.png", "ui", "images/a.png"},     {"a:b:c", "a", "b:c"}, {":x", "", "x"}, {"ui:", "ui", ""},
        {"plain/file.xml", "world", "plain/file.xml"},
    };
    for (const SplitCase& c : cases) {
        RecordingSystem sys;
        // With two packages pushed, a path without a colon goes to the top of the stack, world.
        sys.pushPackage("common");
        sys.pushPackage("world");
        sys.getResource(String(c.path));
        EXPECT_EQ(sys.lastPackage, c.package) << c.path;
        EXPECT_EQ(sys.lastPath, c.rest) << c.path;
    }
}

TEST(System, EmptyPackageStackLogsThreeLinesPerCall) {
    RecordingSystem sys;
    for (int call = 1; call <= 2; ++call) {
        kvtest::StderrCapture cap;
        EXPECT_EQ(sys.getCurrentPackage(), "");
        std::string log = cap.text();
        EXPECT_NE(log.find("ERROR: System::getCurrentPackage called with empty package stack!"), std::string::npos);
        EXPECT_NE(log.find("ERROR: To load resources outside of deserialize/activate phase"), std::string::npos);
        EXPECT_NE(log.find("ERROR: explicit packages must be used!"), std::string::npos);
        // Three lines are logged on every call, not only the first.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
    }
}

TEST(System, PackageStackPushPop) {
    RecordingSystem sys;
    sys.pushPackage("a");
    sys.pushPackage("b");
    sys.popPackage();
    EXPECT_EQ(sys.getCurrentPackage(), "a");
    kvtest::StderrCapture cap;
    sys.popPackage();
    sys.popPackage();  // empty: no effect, no message
    EXPECT_EQ(cap.text(), "");
}

TEST(System, BaseDefaults) {
    RecordingSystem sys;
    // Calls the base version directly, bypassing the "fr" override.
    EXPECT_EQ(sys.System::getLanguage(), "default");
    EXPECT_FALSE(sys.getSettings());
    EXPECT_FALSE(sys.getHttpClient());
    EXPECT_FALSE(sys.getAudioSystem());
    // An unwrapped system is its own root.
    EXPECT_EQ(sys.getRootSystem(), &sys);
    kvtest::StderrCapture cap;
    sys.writeFile("/nonexistent/x", "data");
    EXPECT_NE(cap.text().find("System.writeFile not implemented!"), std::string::npos);
}

TEST(System, ClockCountsMicroseconds) {
    RecordingSystem sys;
    uint64_t a = sys.getTimeUs();
    usleep(2000);
    uint64_t b = sys.getTimeUs();
    // After a 2000-microsecond sleep the clock must have moved at least 2000 units.
    EXPECT_GE(b - a, 2000u);
}

// Factory A adds 1 and factory B adds 100, so the total shows which factories ran.
int factoryCalls = 0;
ImageDecoder* nullFactoryA(RefPtr<Resource>) {
    factoryCalls += 1;
    return nullptr;
}
ImageDecoder* nullFactoryB(RefPtr<Resource> r) {
    factoryCalls += 100;
    // The resource is passed by value, so during the call both the caller's reference and the
    // factory's copy are live.
    EXPECT_GT(r.useCount(), 1);  // a copy of the caller's reference
    return nullptr;
}

TEST(System, DecoderRegistryReplacesAndMisses) {
    RecordingSystem sys;
    factoryCalls = 0;
    sys.registerImageDecoder("QV2Z", nullFactoryA);
    // Registering the same tag again replaces the first factory: after one call the total is 100,
    // not 101.
    sys.registerImageDecoder("QV2Z", nullFactoryB);
    RefPtr<Resource> res(new MemResource("p", "f", "n", reinterpret_cast<const uint8_t*>("QV2Z"), 0, 4, false));
    EXPECT_EQ(sys.createImageDecoder("QV2Z", res), nullptr);
    EXPECT_EQ(factoryCalls, 100);
    // The factory's copy is released once it returns.
    EXPECT_EQ(res.useCount(), 1);
    // An unregistered tag calls no factory.
    EXPECT_EQ(sys.createImageDecoder("QV9Z", res), nullptr);
    EXPECT_EQ(factoryCalls, 100);
}

int renderersAlive = 0;
class CountingRenderer : public TextRenderer {
public:
    CountingRenderer() { ++renderersAlive; }
    ~CountingRenderer() override { --renderersAlive; }
    void loadFont(const String&) override {}
    RefPtr<RenderedText> renderText(const String&, const TextRequest&) override { return RefPtr<RenderedText>(); }
};
// Every renderer made here changes renderersAlive, so the test can see when the registry drops
// one.
TextRenderer* makeRenderer(System*) { return new CountingRenderer(); }

TEST(System, ServiceRegistry) {
    renderersAlive = 0;
    RefPtr<TextRenderer> a;
    {
        RecordingSystem sys;
        EXPECT_FALSE(sys.getService(""));  // nothing registered
        sys.registerService("coretext", makeRenderer);
        // Once any factory is registered, an empty name returns a service, and the same instance
        // on every call.
        a = sys.getService("");
        ASSERT_TRUE(a);
        EXPECT_EQ(sys.getService(""), a);
        // The empty name made its own instance before the named entry had one.
        RefPtr<TextRenderer> named = sys.getService("coretext");
        EXPECT_NE(named, a);
        EXPECT_EQ(sys.getService("coretext"), named);
        EXPECT_FALSE(sys.getService("other"));
        named.reset();
        // Two are alive: a, and the instance the registry still holds for "coretext" after named
        // was released.
        EXPECT_EQ(renderersAlive, 2);
        sys.registerService("coretext", makeRenderer);  // drops the earlier instance
        EXPECT_EQ(renderersAlive, 1);
    }
    EXPECT_EQ(renderersAlive, 1);  // `a` still holds its renderer
    a.reset();
    EXPECT_EQ(renderersAlive, 0);
}

TEST(SystemWrapper, KeepsPackageStackAndForwards) {
    RecordingSystem sys;
    sys.pushPackage("ui");
    RefPtr<System> w = sys.createWrapper();
    sys.popPackage();
    sys.pushPackage("world");
    // The wrapper kept "ui" from when it was created, so the lookup goes to ui although sys now
    // has world on top.
    w->getResource(String("images/a.png"));
    EXPECT_EQ(sys.lastPackage, "ui");
    EXPECT_EQ(sys.lastPath, "images/a.png");
    // A package prefix is passed on whole to the wrapped system's lookup.
    w->getResource(String("common:res/x"));
    EXPECT_EQ(sys.lastPackage, "ui");
    EXPECT_EQ(sys.lastPath, "common:res/x");
    // The wrapper answers "default", not the wrapped system's "fr".
    EXPECT_EQ(w->getLanguage(), "default");
    EXPECT_EQ(w->getProfiler(), &sys.profiler);
    EXPECT_EQ(w->getRootSystem(), &sys);
    RefPtr<System> ww = w->createWrapper();
    // A wrapper's root is the system it wraps, so a wrapper of w reports w; it also copies w's
    // stack.
    EXPECT_EQ(ww->getRootSystem(), w.get());
    EXPECT_EQ(ww->getCurrentPackage(), "ui");

    factoryCalls = 0;
    // The registry is shared: a factory registered through the wrapper runs for a call on sys.
    w->registerImageDecoder("QV1Z", nullFactoryA);
    RefPtr<Resource> res(new MemResource("p", "f", "n", reinterpret_cast<const uint8_t*>("QV1Z"), 0, 4, false));
    sys.createImageDecoder("QV1Z", res);
    EXPECT_EQ(factoryCalls, 1);
}

TEST(Profiler, NestedMeasurementCountsOutermostSpan) {
    ProfileTimer t;
    t.start(100);
    // The nested start at 150 and stop at 160 only move the depth; nothing is recorded until the
    // outer stop.
    t.start(150);
    t.stop(160);
    EXPECT_EQ(t.count, 0);
    t.stop(400);
    // The outer span gives 400 - 100 = 300.
    EXPECT_EQ(t.last, 300u);
    EXPECT_EQ(t.total, 300u);
    EXPECT_EQ(t.total2, 300u);
    EXPECT_EQ(t.count, 1);
    t.start(1000);
    t.stop(1050);
    // The second span, 1050 - 1000 = 50, brings the total to 350.
    EXPECT_EQ(t.total, 350u);
    EXPECT_EQ(t.count, 2);
    // An unmatched stop leaves the record alone.
    t.stop(5000);
    EXPECT_EQ(t.depth, 0);
    EXPECT_EQ(t.total, 350u);
}

}  // namespace
