#pragma once
// KoruvantFactory: where the element names of scene documents meet the
// classes of the benchmark. Each element name is its class name, matched
// exactly; a name is registered for one kind only (logic, graphics or
// sound), and a lookup of another kind does not know it. Every creation
// returns a new object made by the class's default constructor; the caller
// owns it.
#include "HashMap"
#include "String"

class LogicBase;
class GraphicsBase;
class SoundBase;

class KoruvantFactory {
public:
    typedef LogicBase* (*LogicCreator)();
    typedef GraphicsBase* (*GraphicsCreator)();
    typedef SoundBase* (*SoundCreator)();

    // Registers every scene object type of the benchmark.
    KoruvantFactory();

    // A new object of that name and kind, or null for a name not registered
    // for the kind.
    LogicBase* createLogic(const String& name);
    GraphicsBase* createGraphics(const String& name);
    SoundBase* createSound(const String& name);

    HashMap<String, LogicCreator> logicCreators;
    HashMap<String, GraphicsCreator> graphicsCreators;
    HashMap<String, SoundCreator> soundCreators;

private:
    template <class C>
    void addLogic(const char* name);
    template <class C>
    void addGraphics(const char* name);
    template <class C>
    void addSound(const char* name);
};
