/*
 * Implements the three loader specialisations. Each load passes its section, and for graphics the
 * engine's variables, to startLoad. openSource returns a new FactorySource, with its own
 * KoruvantFactory, on every call. bringToLife turns each created object into a live one with the
 * engines the loader holds. A graphics load ends by flushing the engine's queued buffers to its GL
 * context, and letGo takes a dropped graphics object out of the engine's lists.
 */
#include "EngineObjectLoaders.h"

#include "KoruvantFactory.h"
#include "gl/GLBufferUploader.h"
#include "graphics/GraphicsEngine.h"

namespace {

const char* const kFile = "src/EngineObjectLoaders.cpp";

// The unused third parameter only picks the overload: a null pointer of the object kind selects
// the matching factory method.
LogicBase* createFrom(KoruvantFactory& factory, const String& name, LogicBase*) { return factory.createLogic(name); }
GraphicsBase* createFrom(KoruvantFactory& factory, const String& name, GraphicsBase*) {
    return factory.createGraphics(name);
}
SoundBase* createFrom(KoruvantFactory& factory, const String& name, SoundBase*) { return factory.createSound(name); }

// The factory of one document.
template <class T>
class FactorySource : public SceneObjectSource<T> {
public:
    // static_cast<T*>(nullptr) chooses among the createFrom overloads at compile time, so a T
    // without an overload does not compile.
    T* create(const String& elementName) override { return createFrom(factory, elementName, static_cast<T*>(nullptr)); }

    KoruvantFactory factory;
};

}  // namespace

// Logic

EngineObjectLoader<LogicBase>::EngineObjectLoader(System* system, GraphicsEngine* graphics, LogicEngine* engine)
    : EngineLoaderCore<LogicBase>(system), engine(engine), graphics(graphics) {}

EngineObjectLoader<LogicBase>::~EngineObjectLoader() { releaseAll(); }

int EngineObjectLoader<LogicBase>::load(const String& package, const String& path, const String& section) {
    // Only the engine is asserted. The section comes from the caller, and the document walk gets
    // no variables.
    KV_ASSERT_TEXT(engine, "engine", kFile, "load");
    return startLoad(package, path, section, nullptr);
}

RefPtr<SceneObjectSource<LogicBase>> EngineObjectLoader<LogicBase>::openSource() {
    return RefPtr<SceneObjectSource<LogicBase>>(new FactorySource<LogicBase>());
}

int EngineObjectLoader<LogicBase>::bringToLife(int, LogicBase* object, TreeVisitor& reader) {
    // Logic objects read themselves with the graphics and logic engines; the two null slots and
    // the false flag are passed as they stand.
    return object->deSerialize(system, nullptr, graphics, nullptr, engine, reader, false);
}

// Graphics

EngineObjectLoader<GraphicsBase>::EngineObjectLoader(System* system, GraphicsEngine* engine)
    : EngineLoaderCore<GraphicsBase>(system), engine(engine) {}

EngineObjectLoader<GraphicsBase>::~EngineObjectLoader() { releaseAll(); }

int EngineObjectLoader<GraphicsBase>::load(const String& package, const String& path) {
    KV_ASSERT_TEXT(engine, "engine", kFile, "load");
    // Only graphics documents are read with the engine's variables.
    int result = startLoad(package, path, "Graphics", engine->variables());
    // The queued buffers are uploaded whether or not the load succeeded, and the result is
    // returned only after the flush.
    engine->pendingBuffers()->flush(engine->glContext());
    return result;
}

int EngineObjectLoader<GraphicsBase>::initializeGraphics(int fileId, GraphicsBase* object, TreeVisitor& reader) {
    // One bit per document, wrapping every 32: fileId 33 gives 1 << 1, the same bit as fileId 1.
    engine->currentFileBit = 1 << (fileId % 32);
    if (object->initialize(system, engine->glContext(), engine, reader, false) != 0) {
        // The bit is reset only on failure; on success it stays at this document's bit.
        engine->currentFileBit = GraphicsEngine::kNoFileBit;
        return -1;
    }
    return 0;
}

RefPtr<SceneObjectSource<GraphicsBase>> EngineObjectLoader<GraphicsBase>::openSource() {
    return RefPtr<SceneObjectSource<GraphicsBase>>(new FactorySource<GraphicsBase>());
}

int EngineObjectLoader<GraphicsBase>::bringToLife(int fileId, GraphicsBase* object, TreeVisitor& reader) {
    return initializeGraphics(fileId, object, reader);
}

void EngineObjectLoader<GraphicsBase>::letGo(GraphicsBase* object) {
    // The engine keeps plain pointers: no list may hold the object once it
    // is gone.
    engine->removeGraphics(object);
}

// Sound

EngineObjectLoader<SoundBase>::EngineObjectLoader(System* system, AudioSystem* audio, LogicEngine* logic,
                                                  SoundEngine* engine)
    : EngineLoaderCore<SoundBase>(system), engine(engine), audio(audio), logic(logic) {}

EngineObjectLoader<SoundBase>::~EngineObjectLoader() { releaseAll(); }

int EngineObjectLoader<SoundBase>::load(const String& package, const String& path) {
    KV_ASSERT_TEXT(engine, "engine", kFile, "load");
    // Sound documents read the "Sounds" section with no variables.
    return startLoad(package, path, "Sounds", nullptr);
}

RefPtr<SceneObjectSource<SoundBase>> EngineObjectLoader<SoundBase>::openSource() {
    return RefPtr<SceneObjectSource<SoundBase>>(new FactorySource<SoundBase>());
}

int EngineObjectLoader<SoundBase>::bringToLife(int, SoundBase* object, TreeVisitor& reader) {
    // Sound objects read themselves with the audio system, the sound engine and the logic engine.
    return object->deSerialize(system, audio, engine, logic, reader, false);
}
