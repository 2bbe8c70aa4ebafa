#pragma once
// The three scene loaders, one per object kind. They share the document
// walk and the records of EngineLoaderCore and differ in the section they
// read, the engines they hold and the step that brings an object to life.
// Each creates objects through a KoruvantFactory made for every document.
//
// The engines must outlive the loader: objects unregister from them as the
// loader destroys them.
#include "Logic/EngineTools.h"
#include "Logic/LogicBase.h"
#include "audio/SoundBase.h"
#include "graphics/GraphicsBase.h"

class AudioSystem;
class GraphicsEngine;
class LogicEngine;
class SoundEngine;

// Logic objects: section named by the caller ("Logic", "KoruvantLevel").
template <>
class EngineObjectLoader<LogicBase> : public EngineLoaderCore<LogicBase> {
public:
    EngineObjectLoader(System* system, GraphicsEngine* graphics, LogicEngine* engine);
    ~EngineObjectLoader() override;

    // 0, or -1 when an object element of the document failed.
    int load(const String& package, const String& path, const String& section);

    LogicEngine* engine;
    // Handed to the logic objects as they read themselves.
    GraphicsEngine* graphics;

protected:
    RefPtr<SceneObjectSource<LogicBase>> openSource() override;
    int bringToLife(int fileId, LogicBase* object, TreeVisitor& reader) override;
};

// Graphics objects: section "Graphics". Before each object initialises, the
// engine's file bit is that of the object's document; after each load the
// buffers the objects queued are uploaded. An object the loader drops is
// taken out of the engine's lists first.
template <>
class EngineObjectLoader<GraphicsBase> : public EngineLoaderCore<GraphicsBase> {
public:
    EngineObjectLoader(System* system, GraphicsEngine* engine);
    ~EngineObjectLoader() override;

    int load(const String& package, const String& path);
    // Sets the file bit of document fileId, then initialises the object;
    // 0, or -1 with the file bit back at GraphicsEngine::kNoFileBit.
    int initializeGraphics(int fileId, GraphicsBase* object, TreeVisitor& reader);

    GraphicsEngine* engine;

protected:
    RefPtr<SceneObjectSource<GraphicsBase>> openSource() override;
    int bringToLife(int fileId, GraphicsBase* object, TreeVisitor& reader) override;
    void letGo(GraphicsBase* object) override;
};

// Sound objects: section "Sounds".
template <>
class EngineObjectLoader<SoundBase> : public EngineLoaderCore<SoundBase> {
public:
    EngineObjectLoader(System* system, AudioSystem* audio, LogicEngine* logic, SoundEngine* engine);
    ~EngineObjectLoader() override;

    int load(const String& package, const String& path);

    SoundEngine* engine;
    AudioSystem* audio;
    LogicEngine* logic;

protected:
    RefPtr<SceneObjectSource<SoundBase>> openSource() override;
    int bringToLife(int fileId, SoundBase* object, TreeVisitor& reader) override;
};
