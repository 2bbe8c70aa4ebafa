#pragma once
// GraphicsLogic: what the logic twins of graphics objects share. A twin
// reads "name" and "target", finds the objects it drives by name in the
// graphics engine as the class it drives, and turns messages of the logic
// engine's board into calls on them. Its observations live in tokens and
// end with the twin.
#include <utility>

#include "Logic/LogicBase.h"
#include "Logic/MessageObserver.h"
#include "RefPtr"
#include "String"
#include "Vector"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsEngine.h"

class MessageBoard;
class Token;
class TreeVisitor;

class GraphicsLogic : public LogicBase {
public:
    ~GraphicsLogic() override;
    GraphicsLogic(const GraphicsLogic&) = delete;
    GraphicsLogic& operator=(const GraphicsLogic&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;

    String name;
    String target;
    Vector<RefPtr<Token>> tokens;

protected:
    // className names the twin in its log lines.
    explicit GraphicsLogic(const char* className) : className(className) {}

    // Reads the attributes "name" and "target".
    void readNameAndTarget(TreeVisitor& visitor);

    // The graphics object called objectName as a T; another class under
    // that name counts as none. Without one it logs missingLine, a pattern
    // whose one %s receives objectName (nothing when it is null), and
    // returns null.
    template <class T>
    T* find(GraphicsEngine* graphics, const String& objectName, const char* missingLine = nullptr) {
        T* object = dynamic_cast<T*>(graphics ? graphics->findGraphics(objectName) : nullptr);
        if (!object && missingLine) logMissing(missingLine, objectName);
        return object;
    }

    // Observes on logic's board from now on. False without a logic engine,
    // after the line "<className> <name>: no logic engine to observe
    // messages on".
    bool attach(LogicEngine* logic);
    MessageBoard* messageBoard() const;

    // Observes "<name>:<verb>" (after attach).
    template <class F>
    void observe(const char* verb, F callback) {
        observe(name, verb, std::move(callback));
    }
    // Observes "<prefix>:<verb>", for twins whose messages are named after
    // a fixed word or a prefix of their own.
    template <class F>
    void observe(const String& prefix, const char* verb, F callback) {
        observeMessage(String::format("%s:%s", prefix.c_str(), verb), std::move(callback));
    }
    // Observes the message of that whole name.
    template <class F>
    void observeMessage(const String& message, F callback) {
        addObserver(message, makeMessageFnCallback(std::move(callback)));
    }

    const char* const className;
    LogicEngine* logicEngine = nullptr;

private:
    static void logMissing(const char* missingLine, const String& objectName);
    void addObserver(const String& message, MessageObserver* observer);
};
