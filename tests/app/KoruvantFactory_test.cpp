// The object factory: every registered name creates its class for its own
// kind only, exactly as written, and each call makes a new object.
#include "KoruvantFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "Graphics/DadozuRedez.h"
#include "Graphics/DadozuRedezLogic.h"
#include "Graphics/Forest.h"
#include "Graphics/ForestLogic.h"
#include "Graphics/Terrain.h"
#include "Graphics/TerrainLogic.h"
#include "Logic/MsgForwarder.h"
#include "Logic/StateMachine.h"
#include "ObjectList.h"
#include "audio/SoundBase.h"
#include "Announcer.h"
#include "AnnouncerLogic.h"
#include "Dashboard.h"
#include "DashboardInfoBox.h"
#include "DashboardLogic.h"
#include "Graphics/ParticleSystem.h"
#include "graphics/Camera.h"
#include "graphics/CameraLogic.h"
#include "graphics/CubeMap.h"
#include "graphics/DeferredEngine.h"
#include "graphics/DeferredEngineLogic.h"
#include "graphics/GlareLogic.h"
#include "graphics/GlareManager.h"
#include "graphics/LayoutManager.h"
#include "graphics/MeshGraphics.h"
#include "graphics/QuadGraphics.h"
#include "graphics/ShadowLogic.h"
#include "graphics/ShadowMap.h"

namespace {

enum Kind { L, G };

struct Registered {
    const char* name;
    Kind kind;
    const std::type_info& type;
};

const Registered kRegistered[] = {
    {"StateMachine", L, typeid(StateMachine)}, {"ObjectList", L, typeid(ObjectList)},
    {"MsgForwarder", L, typeid(MsgForwarder)}, {"CameraLogic", L, typeid(CameraLogic)},
    {"GlareLogic", L, typeid(GlareLogic)}, {"ShadowLogic", L, typeid(ShadowLogic)}, {"DeferredEngineLogic", L, typeid(DeferredEngineLogic)},
    {"MeshGraphics", G, typeid(MeshGraphics)}, {"QuadGraphics", G, typeid(QuadGraphics)}, {"Camera", G, typeid(Camera)},
    {"ParticleSystem", G, typeid(ParticleSystem)}, {"CubeMap", G, typeid(CubeMap)},
    {"GlareManager", G, typeid(GlareManager)}, {"ShadowMap", G, typeid(ShadowMap)},
    {"DashboardInfoBox", G, typeid(DashboardInfoBox)}, {"DeferredEngine", G, typeid(DeferredEngine)},
    {"DashboardLogic", L, typeid(DashboardLogic)}, {"DadozuRedezLogic", L, typeid(DadozuRedezLogic)}, {"AnnouncerLogic", L, typeid(AnnouncerLogic)},
    {"Dashboard", G, typeid(Dashboard)}, {"DadozuRedez", G, typeid(DadozuRedez)}, {"Announcer", G, typeid(Announcer)},
    {"LayoutManager", L, typeid(LayoutManager)},
    {"TerrainLogic", L, typeid(TerrainLogic)}, {"Terrain", G, typeid(Terrain)},
    {"ForestLogic", L, typeid(ForestLogic)}, {"Forest", G, typeid(Forest)},
};

TEST(KoruvantFactory, EachNameMakesItsClassForItsKindOnly) {
    KoruvantFactory factory;
    for (const Registered& r : kRegistered) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<LogicBase> logic(factory.createLogic(r.name));
        std::unique_ptr<GraphicsBase> graphics(factory.createGraphics(r.name));
        std::unique_ptr<SoundBase> sound(factory.createSound(r.name));
        EXPECT_FALSE(sound);
        if (r.kind == L) {
            ASSERT_TRUE(logic);
            EXPECT_EQ(typeid(*logic), r.type);
            EXPECT_FALSE(graphics);
        } else {
            ASSERT_TRUE(graphics);
            EXPECT_EQ(typeid(*graphics), r.type);
            EXPECT_FALSE(logic);
        }
    }
    EXPECT_EQ(factory.logicCreators.size() + factory.graphicsCreators.size() + factory.soundCreators.size(),
              sizeof kRegistered / sizeof kRegistered[0]);
}

TEST(KoruvantFactory, NamesMatchExactly) {
    KoruvantFactory factory;
    for (const char* name : {"statemachine", "STATEMACHINE", "StateMachine ", " Camera", "Camer", "", "Include",
                             "Property", "Scene"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(factory.createLogic(name), nullptr);
        EXPECT_EQ(factory.createGraphics(name), nullptr);
        EXPECT_EQ(factory.createSound(name), nullptr);
    }
}

TEST(KoruvantFactory, EveryCallMakesANewObject) {
    KoruvantFactory factory;
    std::unique_ptr<LogicBase> a(factory.createLogic("StateMachine"));
    std::unique_ptr<LogicBase> b(factory.createLogic("StateMachine"));
    std::unique_ptr<GraphicsBase> c(factory.createGraphics("Camera"));
    std::unique_ptr<GraphicsBase> d(factory.createGraphics("Camera"));
    ASSERT_TRUE(a && b && c && d);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(c.get(), d.get());
}

}  // namespace
