// Fuzz harness of the HUD's elements read from documents: the input is a
// "DashboardInfoBox" element, a zero byte, a "Player" element, a zero byte,
// then a text. The box and the bar are read, laid out, touched, animated
// and drawn once on the recording fake GL, the text shown as a message and
// as a text quad. Bad input gets log lines, never a crash or a read outside
// a batch.
#include <cstdint>
#include <cstring>
#include <string>

#include "DashNinePatch.h"
#include "DashPlayer.h"
#include "DashQuad.h"
#include "DashboardInfoBox.h"
#include "FakeGL.h"
#include "FakeGLPrograms.h"
#include "QuadShader.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLStateImpl.h"
#include "graphics/RenderInfo.h"
#include "system/System.h"

namespace {

// Answers every path with the same one-line shader text, whatever the name asked for.
class TextResource : public Resource {
public:
    explicit TextResource(const String& path) : name(path) {}
    const String& getName() const override { return name; }
    const uint8_t* getData() const override { return reinterpret_cast<const uint8_t*>(kSource); }
    // The size leaves out the literal's terminating zero byte.
    uint64_t getSize() const override { return sizeof kSource - 1; }
    ResourceOrigin describe() const override { return ResourceOrigin{String(), name, 0, getSize()}; }

private:
    static constexpr const char kSource[] = "void main(void) {}\n";
    String name;
};

// Every file is a trivial shader (images therefore fail and are replaced
// by the checkerboard).
class StubSystem : public System {
public:
    StubSystem() { pushPackage("fuzz"); }
    Profiler* getProfiler() override { return nullptr; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String& path) override {
        return RefPtr<Resource>(new TextResource(path));
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
};

// Returns the zero-separated piece with the given index, up to the next zero or the end of the
// input, and an empty string when the input has too few zero bytes. For example, with "A\0B",
// index 1 gives "B", and index 2 gives "" because the second search finds no zero.
std::string part(const uint8_t* data, size_t size, int index) {
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t begin = 0;
    for (int i = 0; i < index; ++i) {
        begin = all.find('\0', begin);
        if (begin == std::string::npos) return std::string();
        ++begin;
    }
    size_t end = all.find('\0', begin);
    return all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Builds a textureless DashQuad from fixed XML against a 1024 by 1024 atlas size. The quad is
// built even when the element is not found.
RefPtr<DashQuad> sprite(const RefPtr<QuadShader>& shader, const char* xml, RenderInfo& info) {
    RefPtr<DashQuad> q(new DashQuad(shader, RefPtr<Texture>()));
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml), std::strlen(xml), nullptr, nullptr);
    if (v.enter("DashQuad")) q->deSerialize(v, Vec2f(1024, 1024));
    q->build(info);
    return q;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fake GL, the stub system and the context are made once per process and reused by every
    // input. Only the recorded calls are cleared at the start of each run.
    static kvtest::FakeGL& fake = kvtest::FakeGL::install();
    kvtest::acceptEveryProgram();
    static StubSystem system;
    static GLStateImpl* context = new GLStateImpl(true);
    fake.clearCalls();
    RenderInfo info;
    info.setGLContext(context);
    info.setScreen(1024, 768, 1.0f);

    // The sprites and nine-patches passed to draw and layout are looked up by these names. All of
    // them share this shader and have no texture.
    RefPtr<QuadShader> shader(new QuadShader(&system, context, String("dashboard")));
    HashMap<String, RefPtr<DashQuad>> sprites;
    sprites.set(String("featNA"), sprite(shader, "<DashQuad uvArea=\"48 48\"/>", info));
    sprites.set(String("featReady"), sprite(shader, "<DashQuad uvArea=\"48 48\" uvBarCore=\"8\"/>", info));
    sprites.set(String("featActive"), sprite(shader, "<DashQuad uvArea=\"48 48\" geoOrigin=\"Center\"/>", info));
    sprites.set(String("btNext"), sprite(shader, "<DashQuad uvArea=\"64 64\"/>", info));
    HashMap<String, RefPtr<DashNinePatch>> patches;
    for (const char* n : {"frame", "playerFrame", "playerBubble"}) {
        std::string xml = std::string("<DashNinePatch name=\"") + n + "\" uvArea=\"48 48\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        RefPtr<DashNinePatch> p(new DashNinePatch());
        if (v.enter("DashNinePatch"))
            p->deSerialize(&system, context, nullptr, v, shader, RefPtr<Texture>(), Vec2f(1024, 1024));
        patches.set(String(n), p);
    }

    // The input splits into box XML, player XML and text. A missing part is empty, so the matching
    // element is simply not found.
    std::string boxXml = part(data, size, 0), playerXml = part(data, size, 1), text = part(data, size, 2);
    // The text holds no zero byte, because part stops at the first one.
    String line(text.c_str());
    {
        DashboardInfoBox box;
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(boxXml.data()), boxXml.size(), nullptr, nullptr);
        if (v.enter("DashboardInfoBox")) {
            box.initialize(&system, context, nullptr, v, false);
            // leave is called only after enter succeeded, so the visitor's entering and leaving
            // stay paired.
            v.leave();
        }
        // Runs on the box before any opacity or layout is set.
        box.renderCallback(0, info);
        box.setOpacity(1.0f);
        box.setLayout(Vec2f(), Vec2f(0.1f, 0.5f), Vec2f(1, 1));
        box.activateFeature(line);
        // Gives a use count from -1 to 3, taken from the input size; a size of 12 gives 1.
        box.addFeatureUse(int(size % 5) - 1);
        box.showMessage(line);
        RefPtr<IInfoTextQuad> quad = box.makeTextQuad(line);
        // Alignment 0, 1 or 2 from the size; a size of 10 gives 1.
        quad->align(int(size % 3));
        quad->draw(info, Vec4f(1, 1, 1, 1), Vec2f(), Vec2f(0.2f, 0.2f), true, true);
        box.animate(0.5f);
        box.draw(info, sprites, patches);
    }
    {
        DashPlayer player;
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(playerXml.data()), playerXml.size(), nullptr, nullptr);
        if (v.enter("Player")) {
            player.deSerialize(&system, context, nullptr, v, false);
            v.leave();
        }
        // Maximum level 0 to 600 in steps of 100; a size of 10 gives 300.
        player.setMaxLevel(int(size % 7) * 100);
        player.layout(info, sprites, patches);
        int fired = 0;
        DashPlayer::ActionFn count = [&fired](const String&, int) { ++fired; };
        // At most 16 buttons are tried. The centre of each is touched with phases 0, 2, then 1,
        // and the count lambda counts every action fired. A render and an animate step follow each
        // button.
        for (size_t i = 0; i < player.buttons.size() && i < 16; ++i) {
            const DashPlayer::Button& b = *player.buttons[i];
            for (int phase : {0, 2, 1}) player.handleTouch(203, phase, count, b.x + b.w / 2, b.y + b.h / 2);
            player.render(info, 1.0f);
            player.animate(0.75f);
        }
        // Eight more rounds of 0.5 animate time each, 4 units in all, with a render after every
        // step.
        for (int i = 0; i < 8; ++i) {
            player.animate(0.5f);
            player.render(info, 1.0f);
        }
    }
    return 0;
}
