/*
 * Maps element names to functions that create scene objects, one HashMap each for logic, graphics
 * and sound types. Each add call stores the address of a make instantiation under its name. Each
 * create call looks the name up in its own map only, so a name registered as graphics gives null
 * from createLogic, and any miss yields null rather than an object.
 */
#include "KoruvantFactory.h"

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

template <class Base, class C>
Base* make() {
    return new C();
}

template <class Creator>
Creator find(const HashMap<String, Creator>& creators, const String& name) {
    // A missing name gives a null entry and so a null creator, which the create methods turn into
    // a null result.
    auto* entry = creators.find(name);
    return entry ? entry->value : nullptr;
}

}  // namespace

template <class C>
void KoruvantFactory::addLogic(const char* name) {
    // The name is copied into a String key.
    logicCreators.set(String(name), &make<LogicBase, C>);
}

template <class C>
void KoruvantFactory::addGraphics(const char* name) {
    graphicsCreators.set(String(name), &make<GraphicsBase, C>);
}

template <class C>
void KoruvantFactory::addSound(const char* name) {
    soundCreators.set(String(name), &make<SoundBase, C>);
}

// The three maps are constructed before any registration runs.
KoruvantFactory::KoruvantFactory() : logicCreators(17), graphicsCreators(17), soundCreators(17) {
    // One line per type, in the order of the benchmark's element table:
    // logic objects, then graphics objects, then sound objects.
    addLogic<StateMachine>("StateMachine");
    addLogic<ObjectList>("ObjectList");
    addLogic<GraphicsAction>("GraphicsAction");
    addLogic<LayoutManager>("LayoutManager");
    addLogic<Animation>("Animation");
    addLogic<SetParam>("SetParam");
    addLogic<TouchTarget>("TouchTarget");
    addLogic<TouchRouter>("TouchRouter");
    addLogic<OutlineAnimation>("OutlineAnimation");
    addLogic<ScreenVariable>("ScreenVariable");
    addLogic<ScoreList>("ScoreList");
    addLogic<PageScroller>("PageScroller");
    addLogic<MsgForwarder>("MsgForwarder");
    addLogic<DashboardLogic>("DashboardLogic");
    addLogic<DadozuRedezLogic>("DadozuRedezLogic");
    addLogic<CampFireLogic>("CampFireLogic");
    addLogic<TerrainLogic>("TerrainLogic");
    addLogic<MeadowLogic>("MeadowLogic");
    addLogic<ForestLogic>("ForestLogic");
    addLogic<ActionShapeLogic>("ActionShapeLogic");
    addLogic<CameraLogic>("CameraLogic");
    addLogic<AnnouncerLogic>("AnnouncerLogic");
    addLogic<GlareLogic>("GlareLogic");
    addLogic<ShadowLogic>("ShadowLogic");
    // Logic twins of graphics objects are registered under their own names, "TestMasterLogic" here
    // and "TestMaster" among the graphics, so a scene document needs both elements to get both
    // objects.
    addLogic<TestMasterLogic>("TestMasterLogic");
    addLogic<PlanetLogic>("PlanetLogic");
    addLogic<DeferredEngineLogic>("DeferredEngineLogic");
    addLogic<LightOrbsLogic>("LightOrbsLogic");
    addLogic<OakLogic>("OakLogic");

    // Graphics types go into their own map; createGraphics never consults the logic map.
    addGraphics<ActionShape>("ActionShape");
    addGraphics<MeshGraphics>("MeshGraphics");
    addGraphics<Terrain>("Terrain");
    addGraphics<QuadGraphics>("QuadGraphics");
    addGraphics<Dashboard>("Dashboard");
    addGraphics<CampFire>("CampFire");
    addGraphics<DadozuRedez>("DadozuRedez");
    addGraphics<ParticleSystem>("ParticleSystem");
    addGraphics<Meadow>("Meadow");
    addGraphics<Forest>("Forest");
    addGraphics<Camera>("Camera");
    addGraphics<Announcer>("Announcer");
    addGraphics<CubeMap>("CubeMap");
    addGraphics<GlareManager>("GlareManager");
    addGraphics<ShadowMap>("ShadowMap");
    addGraphics<Silly>("Silly");
    addGraphics<DashboardInfoBox>("DashboardInfoBox");
    addGraphics<TestMaster>("TestMaster");
    addGraphics<Planet>("Planet");
    addGraphics<DeferredEngine>("DeferredEngine");
    addGraphics<LightOrbs>("LightOrbs");
    addGraphics<Oak>("Oak");
    addGraphics<ElectricMesh>("ElectricMesh");

    // Only the music mixer and the effects manager can be created as sound objects.
    addSound<MusicMixer>("MusicMixer");
    addSound<SoundFxMgr>("SoundFxMgr");
}

LogicBase* KoruvantFactory::createLogic(const String& name) {
    LogicCreator create = find(logicCreators, name);
    // The creator is called only when one was found, and its new object goes straight to the
    // caller.
    return create ? create() : nullptr;
}

GraphicsBase* KoruvantFactory::createGraphics(const String& name) {
    GraphicsCreator create = find(graphicsCreators, name);
    return create ? create() : nullptr;
}

SoundBase* KoruvantFactory::createSound(const String& name) {
    SoundCreator create = find(soundCreators, name);
    return create ? create() : nullptr;
}
