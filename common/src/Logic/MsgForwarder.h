#pragma once
// MsgForwarder: wires messages to each other in scene documents. It
// observes the "rx" names and, whenever one is posted, posts the "tx"
// entries: all of them, one at random or one by weight; at once, after a
// delay in seconds, or after a number of rendered frames (it is a render
// callback only to count frames).
#include <cstdint>

#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "Logic/RenderCallback.h"
#include "Logic/Timer.h"

class MsgForwarder : public LogicBase, public RenderCallback {
public:
    // A forward waiting for the delay timer (seconds) or for frames.
    struct Queued {
        String name;
        MessageValue value;
        float seconds = -1.0f;
        int32_t frames = -1;
    };

    MsgForwarder();
    ~MsgForwarder() override;

    MsgForwarder(const MsgForwarder&) = delete;
    MsgForwarder& operator=(const MsgForwarder&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
    void renderCallback(int pass, RenderInfo& info) override;

    void onMessage(const Message* message);
    void onMessageValue(const Message* message, int number);
    void forwardText(String text);
    void forward(const String& target, const MessageValue& value);

    const Vector<String, 10>& getRx() const { return rx; }
    const Vector<String, 10>& getTx() const { return tx; }

    // The multiply-with-carry pair (w, z).
    uint32_t randomPair[2];

private:
    void postQueued(const Queued& q);
    void timedStep();

    String name;
    Vector<String, 10> rx;
    Vector<String, 10> tx;
    Vector<RefPtr<Token>, 10> registrations;
    MessageBoard* board;
    LogicEngine* engine;
    String select;
    bool passOnData;
    float delay;
    int32_t delayFrames;
    Vector<Queued, 10> timedQueue;
    Vector<Queued, 10> frameQueue;
    int32_t timedPosition;
    int32_t framePosition;
    RefPtr<Timer> delayTimer;
    // When the running delay timer falls due, in engine seconds.
    double timedDueAt;
    bool debug;
};
