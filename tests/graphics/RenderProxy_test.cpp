/*
 * Checks that RenderProxy hands drawing to a function set by the caller. With no function set,
 * both draws do nothing; render and renderGlare pass the same RenderInfo with the flag false and
 * then true. Depth sorting shows up as a transparent info that the engine draws in pass 1.
 * initialize takes the name attribute from XML, and the glare colour survives a round trip through
 * the IGlareRenderer interface.
 */
#include "graphics/RenderProxy.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

TEST(RenderProxy, WithoutAFunctionDrawsNothing) {
    RenderProxy proxy;
    RenderInfo info;
    // With no function set, both calls must return quietly.
    proxy.render(info);
    proxy.renderGlare(info);
    EXPECT_TRUE(proxy.isVisible());
    EXPECT_EQ(proxy.getName(), "");
}

TEST(RenderProxy, ForwardsBothDrawsWithTheirFlag) {
    RenderProxy proxy;
    RenderInfo info;
    std::vector<std::pair<const RenderInfo*, bool>> calls;
    // The address is recorded to show that the caller's own RenderInfo is forwarded, not another
    // object.
    proxy.setRenderFunction([&](const RenderInfo& i, bool glare) { calls.push_back({&i, glare}); });
    proxy.render(info);
    proxy.renderGlare(info);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(static_cast<const RenderInfo*>(&info), false));
    EXPECT_EQ(calls[1], std::make_pair(static_cast<const RenderInfo*>(&info), true));
}

// Set up as the forest does it: chained setters, then filed with the engine
// into the depth-ordered list at its position.
TEST(RenderProxy, DepthSortedProxyIsDrawnAmongTheTransparentObjects) {
    GraphicsEngine engine(nullptr, nullptr, "");
    int drawn = 0;
    RenderProxy proxy;
    // Each setter returns the proxy, so they chain.
    proxy.setRenderFunction([&](const RenderInfo&, bool) { ++drawn; }).setPosition(Vec3f(1, 2, 3)).setDepthSorted(true);
    proxy.setName("forest");

    GraphicsInfo defaults;
    GraphicsInfo* info = proxy.getInfo();
    // setDepthSorted(true) appears only as the transparent flag. Every other field keeps the
    // GraphicsInfo default.
    EXPECT_TRUE(info->transparent);
    EXPECT_EQ(info->type, defaults.type);
    EXPECT_EQ(info->subType, defaults.subType);
    EXPECT_FALSE(info->glowing || info->zWriter || info->background || info->dynamicReflector || info->afterEffect ||
                 info->overlay);
    EXPECT_TRUE(info->shaderName.isEmpty() && info->materialName.isEmpty());

    // The engine keeps the proxy's address, as findGraphics returning &proxy shows.
    engine.addGraphics(&proxy);
    ASSERT_EQ(engine.graphics.size(), 1u);
    EXPECT_EQ(engine.findGraphics("forest"), &proxy);
    EXPECT_EQ(proxy.getPosition()->z, 3.0f);
    RenderInfo frame;
    // Pass 1 reaches the proxy exactly once.
    engine.renderGraphics(1, frame);
    EXPECT_EQ(drawn, 1);
    // The proxy lives on the stack, so it is removed before it is destroyed, leaving the engine no
    // dangling pointer.
    engine.removeGraphics(&proxy);
}

TEST(RenderProxy, InitializeReadsTheName) {
    GraphicsEngine engine(nullptr, nullptr, "");
    std::string text = "<RenderProxy name=\"forest_far\" other=\"x\"/>";
    // The visitor is given a pointer into text, so text must stay alive while the visitor reads
    // it.
    QuickXmlTreeVisitor visitor(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr,
                                engine.variables());
    // Entering the element puts the visitor on it, so initialize reads its attributes. The unknown
    // "other" attribute is ignored.
    ASSERT_TRUE(visitor.enter("RenderProxy"));
    RenderProxy proxy;
    EXPECT_EQ(proxy.initialize(nullptr, nullptr, &engine, visitor, false), 0);
    EXPECT_EQ(proxy.getName(), "forest_far");
}

TEST(RenderProxy, GlareColourIsStored) {
    RenderProxy proxy;
    // The call goes through the interface base, so the interface's virtual methods are exercised.
    IGlareRenderer* glare = &proxy;
    glare->setGlareColor(Vec3f(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(glare->getGlareColor()->y, 0.5f);
}

}  // namespace
