// The object factory: every registered name creates its class for its own
// kind only, exactly as written, and each call makes a new object.
#include "KoruvantFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "Announcer.h"
#include "AnnouncerLogic.h"
#include "Dashboard.h"
#include "DashboardInfoBox.h"
#include "DashboardLogic.h"
#include "Graphics/ActionShape.h"
#include "Graphics/ActionShapeLogic.h"
#include "Graphics/CampFire.h"
#include "Graphics/DadozuRedez.h"
#include "Graphics/DadozuRedezLogic.h"
#include "Graphics/ElectricMesh.h"
#include "Graphics/Forest.h"
#include "Graphics/ForestLogic.h"
#include "Graphics/GraphicsAction.h"
#include "Graphics/LightOrbs.h"
#include "Graphics/Meadow.h"
#include "Graphics/MeadowLogic.h"
#include "Graphics/Oak.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Planet.h"
#include "Graphics/PlanetLogic.h"
#include "Graphics/Silly.h"
#include "Graphics/Terrain.h"
#include "Graphics/TerrainLogic.h"
#include "Graphics/TestMaster.h"
#include "Logic/MsgForwarder.h"
#include "Logic/StateMachine.h"
#include "ObjectList.h"
#include "ScoreList.h"
#include "audio/MusicMixer.h"
#include "audio/SoundBase.h"
#include "audio/SoundFxMgr.h"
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
#include "ui/Animation.h"
#include "ui/OutlineAnimation.h"
#include "ui/PageScroller.h"
#include "ui/ScreenVariable.h"
#include "ui/SetParam.h"
#include "ui/TouchRouter.h"
#include "ui/TouchTarget.h"

namespace {

// Which create call a row expects to succeed: L for createLogic, G for createGraphics, S for
// createSound. The other two calls must return null.
enum Kind { L, G, S };

// One registered name, the create call that should accept it, and the exact dynamic type of the
// object it must make.
struct Registered {
    const char* name;
    Kind kind;
    // Held by reference, which works because typeid yields an object that lives for the whole
    // program.
    const std::type_info& type;
};

// Every name the factory should register, 54 rows. The count check at the end of the first test
// ties this table to the factory's three creator maps, so a registration added without a row here
// fails.
const Registered kRegistered[] = {
    {"StateMachine", L, typeid(StateMachine)},
    {"ObjectList", L, typeid(ObjectList)},
    {"MsgForwarder", L, typeid(MsgForwarder)},
    {"CameraLogic", L, typeid(CameraLogic)},
    {"GlareLogic", L, typeid(GlareLogic)},
    {"ShadowLogic", L, typeid(ShadowLogic)},
    {"DeferredEngineLogic", L, typeid(DeferredEngineLogic)},
    {"MeshGraphics", G, typeid(MeshGraphics)},
    {"QuadGraphics", G, typeid(QuadGraphics)},
    {"Camera", G, typeid(Camera)},
    {"ParticleSystem", G, typeid(ParticleSystem)},
    {"CubeMap", G, typeid(CubeMap)},
    {"GlareManager", G, typeid(GlareManager)},
    {"ShadowMap", G, typeid(ShadowMap)},
    {"DashboardInfoBox", G, typeid(DashboardInfoBox)},
    {"DeferredEngine", G, typeid(DeferredEngine)},
    {"DashboardLogic", L, typeid(DashboardLogic)},
    {"DadozuRedezLogic", L, typeid(DadozuRedezLogic)},
    {"AnnouncerLogic", L, typeid(AnnouncerLogic)},
    {"Dashboard", G, typeid(Dashboard)},
    {"DadozuRedez", G, typeid(DadozuRedez)},
    {"Announcer", G, typeid(Announcer)},
    {"LayoutManager", L, typeid(LayoutManager)},
    {"Animation", L, typeid(Animation)},
    {"SetParam", L, typeid(SetParam)},
    {"TouchTarget", L, typeid(TouchTarget)},
    {"TouchRouter", L, typeid(TouchRouter)},
    {"OutlineAnimation", L, typeid(OutlineAnimation)},
    {"ScreenVariable", L, typeid(ScreenVariable)},
    {"ScoreList", L, typeid(ScoreList)},
    {"PageScroller", L, typeid(PageScroller)},
    {"TerrainLogic", L, typeid(TerrainLogic)},
    {"Terrain", G, typeid(Terrain)},
    {"MusicMixer", S, typeid(MusicMixer)},
    {"SoundFxMgr", S, typeid(SoundFxMgr)},
    {"PlanetLogic", L, typeid(PlanetLogic)},
    {"Planet", G, typeid(Planet)},
    {"ForestLogic", L, typeid(ForestLogic)},
    {"Forest", G, typeid(Forest)},
    {"MeadowLogic", L, typeid(MeadowLogic)},
    {"Meadow", G, typeid(Meadow)},
    {"CampFireLogic", L, typeid(CampFireLogic)},
    {"CampFire", G, typeid(CampFire)},
    {"TestMasterLogic", L, typeid(TestMasterLogic)},
    {"TestMaster", G, typeid(TestMaster)},
    {"Silly", G, typeid(Silly)},
    {"LightOrbsLogic", L, typeid(LightOrbsLogic)},
    {"OakLogic", L, typeid(OakLogic)},
    {"LightOrbs", G, typeid(LightOrbs)},
    {"Oak", G, typeid(Oak)},
    {"ElectricMesh", G, typeid(ElectricMesh)},
    {"GraphicsAction", L, typeid(GraphicsAction)},
    {"ActionShapeLogic", L, typeid(ActionShapeLogic)},
    {"ActionShape", G, typeid(ActionShape)},
};

// For each row, only the expected create call returns an object and the other two return null. The
// object's dynamic type must equal the row's type, so a name wired to a base class or to a
// neighbouring class fails.
TEST(KoruvantFactory, EachNameMakesItsClassForItsKindOnly) {
    KoruvantFactory factory;
    for (const Registered& r : kRegistered) {
        SCOPED_TRACE(r.name);
        // Each result goes into a unique_ptr, so every object made is deleted at the end of its
        // pass through the loop.
        std::unique_ptr<LogicBase> logic(factory.createLogic(r.name));
        std::unique_ptr<GraphicsBase> graphics(factory.createGraphics(r.name));
        std::unique_ptr<SoundBase> sound(factory.createSound(r.name));
        EXPECT_EQ(bool(logic), r.kind == L);
        EXPECT_EQ(bool(graphics), r.kind == G);
        EXPECT_EQ(bool(sound), r.kind == S);
        // typeid on a dereferenced polymorphic pointer gives the most derived type, and the first
        // non-null result is the one taken. When nothing was made, typeid(void) never equals a
        // row's type, so that row fails both the kind check and this one.
        const std::type_info& made = logic      ? typeid(*logic)
                                     : graphics ? typeid(*graphics)
                                     : sound    ? typeid(*sound)
                                                : typeid(void);
        EXPECT_EQ(made, r.type);
    }
    // The loop shows each row is found in exactly one map. Equal totals then mean the maps hold no
    // name beyond the table, provided its names are distinct: 54 rows need 54 creators across
    // logicCreators, graphicsCreators and soundCreators.
    EXPECT_EQ(factory.logicCreators.size() + factory.graphicsCreators.size() + factory.soundCreators.size(),
              sizeof kRegistered / sizeof kRegistered[0]);
}

// Lookup is exact. Names differing by case, by a leading or trailing space or by a missing letter,
// and names of document elements that are not objects, all get null from every create call.
TEST(KoruvantFactory, NamesMatchExactly) {
    KoruvantFactory factory;
    for (const char* name : {"statemachine", "STATEMACHINE", "StateMachine ", " Camera", "Camer", "", "Include",
                             "Property", "Scene", "musicmixer", "SoundFx"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(factory.createLogic(name), nullptr);
        EXPECT_EQ(factory.createGraphics(name), nullptr);
        EXPECT_EQ(factory.createSound(name), nullptr);
    }
}

// Repeated calls must build fresh objects rather than hand back one shared instance.
TEST(KoruvantFactory, EveryCallMakesANewObject) {
    KoruvantFactory factory;
    std::unique_ptr<LogicBase> a(factory.createLogic("StateMachine"));
    std::unique_ptr<LogicBase> b(factory.createLogic("StateMachine"));
    std::unique_ptr<GraphicsBase> c(factory.createGraphics("Camera"));
    std::unique_ptr<GraphicsBase> d(factory.createGraphics("Camera"));
    std::unique_ptr<SoundBase> e(factory.createSound("MusicMixer"));
    std::unique_ptr<SoundBase> f(factory.createSound("MusicMixer"));
    ASSERT_TRUE(a && b && c && d && e && f);
    // Both objects are alive at once, so different addresses prove two allocations and cannot come
    // from memory reused after a delete.
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(c.get(), d.get());
    EXPECT_NE(e.get(), f.get());
}

}  // namespace
