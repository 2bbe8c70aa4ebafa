/*
 * Relays messages on the message board. deSerialize subscribes to each rx name, and every post of
 * one runs onMessage, which picks tx entries by the select mode and hands them to forwardText and
 * forward. forward posts at once, or queues the entry either for the shared delay timer, which
 * timedStep drains one entry per expiry, or for a frame count that pass 0 of renderCallback counts
 * down. The board, engine and timer are only set in deSerialize, so it must run before anything is
 * forwarded.
 */
#include "Logic/MsgForwarder.h"

#include <cstdlib>

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TreeVisitor.h"
#include "system/System.h"

// delay and delayFrames start negative, so with neither attribute set, forward posts immediately.
MsgForwarder::MsgForwarder()
    : randomPair{3236713080u, 1058254215u},
      board(nullptr),
      engine(nullptr),
      passOnData(false),
      delay(-1.0f),
      delayFrames(-1),
      timedPosition(0),
      framePosition(0),
      timedDueAt(0.0),
      debug(false) {}

// Drops the delay timer and the registration tokens. These include the render-callback token,
// whose release takes this object off the engine's list.
MsgForwarder::~MsgForwarder() {
    delayTimer.reset();
    registrations.clear();
}

int MsgForwarder::deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v, bool) {
    String rxText, txText;
    v.attr("name", &name)
        .attr("debug", &debug)
        .attr("select", &select)
        .attr("passOnData", &passOnData)
        .attr("delay", &delay)
        .attr("delayFrames", &delayFrames)
        .attr("rx", &rxText)
        .attr("tx", &txText);
    // rx entries are separated by blanks. An entry "name,N" is split below and fires only when the
    // first word of the posted value equals N.
    rxText.split(' ', rx);

    // Blanks inside single quotes belong to the entry.
    String entry;
    bool quoted = false;
    for (size_t i = 0; i < txText.length(); ++i) {
        char c = txText.c_str()[i];
        // The quote toggles before the blank test and is kept in the entry, so "a,'x y' b" yields
        // "a,'x y'" and "b".
        if (c == '\'') quoted = !quoted;
        if (c == ' ' && !quoted) {
            tx.push_back(entry);
            entry = String();
            continue;
        }
        entry += c;
    }
    if (!entry.isEmpty()) tx.push_back(entry);

    engine = logic;
    board = logic->getMessageBoard();
    for (size_t i = 0; i < rx.size(); ++i) {
        long comma = rx[i].find(',');
        if (comma >= 0) {
            // strtol reads the number after the comma; text that is not a number gives 0.
            int number = int(std::strtol(rx[i].c_str() + comma + 1, nullptr, 10));
            registrations.push_back(board->observe(
                rx[i].substring(0, size_t(comma)),
                new MessageMethodCallback_MA1<MsgForwarder, int>(this, &MsgForwarder::onMessageValue, number)));
        } else {
            registrations.push_back(
                board->observe(rx[i], new MessageMethodCallback<MsgForwarder>(this, &MsgForwarder::onMessage)));
        }
    }

    // Seeds from the system clock, or from the process clock when no system is passed. w and z
    // start as complements, so the two seeds are never both zero.
    uint64_t now = system ? system->getTimeUs() : processMicros();
    randomPair[0] = uint32_t(now) * 1213917313u;
    randomPair[1] = ~randomPair[0];

    // Without a host for the graphics engine, no render callback is added, and renderCallback is
    // what counts frame delays down.
    if (RenderCallbackHost* frames = RenderCallbackHost::of(graphics))
        registrations.push_back(frames->addRenderCallback(this));

    MsgForwarder* self = this;
    auto step = [self]() { self->timedStep(); };
    // The timer captures this raw pointer. Its interval and duration stay at -1 until forward or
    // timedStep sets a duration and starts it.
    delayTimer = RefPtr<Timer>(new TimerF<decltype(step)>(logic, step));
    delayTimer->interval = -1.0f;
    delayTimer->duration = -1.0;
    return 0;
}

void MsgForwarder::onMessageValue(const Message* m, int number) {
    // Only values whose first word equals the rx number pass. For example, rx "button,2" forwards
    // on a post of 2 but not on 1 or on an empty value.
    if (!m->value.empty() && m->value.words[0] == number) onMessage(m);
}

void MsgForwarder::onMessage(const Message* m) {
    // All entries go out. With passOnData, the received value is posted under the raw entry text
    // as its name, skipping the parsing in forwardText.
    if (select.isEmpty() || select == "all") {
        for (size_t i = 0; i < tx.size(); ++i) {
            if (passOnData)
                forward(tx[i], m->value);
            else
                forwardText(tx[i]);
        }
        return;
    }
    if (select == "random") {
        if (tx.empty()) {
            logError("MsgForwarder[%s] random: no tx entries, nothing forwarded", name.c_str());
            return;
        }
        // Runs one multiply-with-carry step on each half and combines them as (z<<16)+w; the
        // modulo maps the result onto tx. The random and weighted paths always forward text, never
        // the received value.
        uint32_t& w = randomPair[0];
        uint32_t& z = randomPair[1];
        z = 36969u * (z & 0xffffu) + (z >> 16);
        w = 18000u * (w & 0xffffu) + (w >> 16);
        forwardText(tx[((z << 16) + w) % uint32_t(tx.size())]);
        return;
    }
    if (select.startsWith("weighted-random:")) {
        Vector<String> pieces;
        // 16 is the length of "weighted-random:". One integer weight is required per tx entry,
        // e.g. "weighted-random:1,3" with two entries.
        select.substring(16, select.length()).split(',', pieces);
        if (pieces.size() != tx.size()) {
            logError("MsgForwarder[%s] invalid weighted-random selector %s, exactly %d weights are required!",
                     name.c_str(), select.c_str(), int(tx.size()));
            return;
        }
        Vector<int32_t> weights;
        for (size_t i = 0; i < pieces.size(); ++i)
            weights.push_back(int32_t(std::strtol(pieces[i].c_str(), nullptr, 10)));
        // weightedRandomIndex advances the same pair. Its result is range-checked before use, and
        // an index outside tx sends nothing.
        int index = weightedRandomIndex(randomPair, int(tx.size()), weights.data);
        if (index < 0 || size_t(index) >= tx.size()) {
            logError("MsgForwarder[%s] %s picked no tx entry, nothing forwarded", name.c_str(), select.c_str());
            return;
        }
        forwardText(tx[size_t(index)]);
        return;
    }
    logError("MsgForwarder[%s] unknown selector \"%s\"", name.c_str(), select.c_str());
}

void MsgForwarder::forwardText(String text) {
    // Only the first $ is resolved, and the reference runs from k+2 to the last character. For
    // example, "lvl,${score}" with score Int 7 becomes "lvl,7". Any other type inserts the value's
    // bytes. A missing message leaves the text unchanged.
    long k = text.find('$');
    if (k >= 0) {
        String prefix = text.substring(0, size_t(k));
        String ref = text.length() >= size_t(k) + 3 ? text.substring(size_t(k) + 2, text.length() - 1) : String();
        const Message* m = board->read(ref);
        if (m) {
            if (m->value.type == MessageValue::Int || m->value.type == MessageValue::UInt)
                text = String::format("%s%d", prefix.c_str(), m->value.empty() ? 0 : m->value.words[0]);
            else
                text = prefix + m->value.toString(0);
        }
    }
    // With a comma, the text is a spec: a name plus values parsed into a fresh value. Without one,
    // the text is posted as a name with an empty value.
    if (text.find(',') >= 0) {
        String target;
        MessageValue value;
        parseMessageSpec(text, target, value);
        forward(target, value);
        return;
    }
    forward(text, MessageValue());
}

void MsgForwarder::forward(const String& target, const MessageValue& value) {
    // A non-negative delay takes precedence over delayFrames. All timed forwards share one timer
    // and post in queue order.
    if (delay >= 0.0f) {
        Queued q;
        q.name = target;
        q.value = value;
        bool registered = delayTimer->isRegistered();
        // Measured from the post before it: the wait left on the timer is
        // taken off, so each forward posts delay seconds after its message.
        q.seconds = registered ? delay - float(timedDueAt - engine->getTime()) : delay;
        // Example with delay 2 and forwards at t=0 and t=0.5. The first starts the timer due at 2.
        // The second stores 2-(2-0.5)=0.5, which timedStep starts after posting the first, so the
        // second posts at 2.5.
        timedQueue.push_back(q);
        if (!registered) {
            delayTimer->duration = double(delay);
            delayTimer->start();
            timedDueAt = engine->getTime() + double(delay);
        }
        return;
    }
    if (delayFrames <= 0) {
        // post returns the board's value slot for the name, and the whole value is assigned into
        // it.
        board->post(target) = value;
        return;
    }
    Queued q;
    q.name = target;
    q.value = value;
    q.frames = delayFrames;
    // Each frame entry keeps its own countdown, starting from delayFrames.
    frameQueue.push_back(q);
}

void MsgForwarder::postQueued(const Queued& q) { board->post(q.name) = q.value; }

// Runs when the delay timer expires. It posts the entry at timedPosition, then restarts the timer
// with the next entry's stored gap. After the last entry, the queue is emptied and the position
// reset, so the next forward starts the timer afresh.
void MsgForwarder::timedStep() {
    if (size_t(timedPosition) >= timedQueue.size()) {
        timedQueue.clear();
        timedPosition = 0;
        return;
    }
    postQueued(timedQueue[size_t(timedPosition)]);
    ++timedPosition;
    if (size_t(timedPosition) < timedQueue.size()) {
        float seconds = timedQueue[size_t(timedPosition)].seconds;
        delayTimer->duration = double(seconds);
        delayTimer->start();
        timedDueAt = engine->getTime() + double(seconds);
        return;
    }
    timedQueue.clear();
    timedPosition = 0;
}

void MsgForwarder::renderCallback(int pass, RenderInfo&) {
    if (pass != 0) return;
    // Once framePosition has caught up with the queue size, every entry has posted, and the queue
    // is cleared on this pass 0.
    if (size_t(framePosition) >= frameQueue.size()) {
        frameQueue.clear();
        framePosition = 0;
        return;
    }
    for (size_t i = 0; i < frameQueue.size(); ++i) {
        Queued& q = frameQueue[i];
        // Entries already posted sit at 0 and are skipped. Each entry posts on the pass where its
        // count reaches 0, so delayFrames 2 posts on the second pre-render pass after the forward.
        if (q.frames <= 0) continue;
        if (--q.frames == 0) {
            postQueued(q);
            ++framePosition;
        }
    }
}
