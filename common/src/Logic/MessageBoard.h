#pragma once
// The blackboard of one logic engine: posters take a record from the pool,
// name it and fill its value; dispatch delivers the queued messages in
// posting order to the observers of their exact name and to the wildcard
// observers whose pattern matches, and each stays readable as the current
// message of its name until a newer one replaces it.
#include <cstdint>

#include "HashMap"
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LifeFlag.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"

// One registration.
struct MessageObserverInfo {
    String pattern;
    MessageObserver* observer;
    bool ownsObserver;
};

typedef Vector<MessageObserverInfo*, 10> MessageObserverList;

// The counters and current message of one delivered name.
struct NameState {
    int32_t seq;
    int32_t rd;
    int32_t wr;
    Message* current;
    // The exact observers of the name (also reachable through the board's
    // exact map); cached so that a delivery hashes the name once.
    MessageObserverList* exact;
};

class MessageBoard {
public:
    static const int kPoolSize = 512;
    // The most messages that wait for delivery at once. A chain of
    // reactions that multiplies its messages (a storm) is cut here, so
    // that a dispatch pass delivers at most this many.
    static constexpr int kMaxPending = 1024;

    // name is the board's full name ("MB/" + the engine's name).
    explicit MessageBoard(const String& name);
    ~MessageBoard();

    MessageBoard(const MessageBoard&) = delete;
    MessageBoard& operator=(const MessageBoard&) = delete;

    // Queues a message of that name and returns its value for the caller
    // to fill at once. An empty name is refused with a warning, and so is a
    // message that finds kMaxPending messages waiting (one log line until
    // the queue is next taken); the value handed out then is a scratch
    // value that is never delivered.
    MessageValue& post(const String& name);

    Message* allocMessage();
    void releaseMessage(Message* m);

    // The current message of the name (counting one read), or null when no
    // message of that name was ever delivered.
    const Message* read(const String& name);
    // The newest queued message of the name, else its current message, else
    // null; counts no read.
    const Message* peek(const String& name) const;

    RegTokenRet observe(const String& nameOrPattern, MessageObserver* observer);
    // Whether an observer registered for exactly this name is there
    // (wildcard observers do not count).
    bool hasExactObserver(const String& n) const;
    RegTokenRet readAndObserve(const String& nameOrPattern, MessageObserver* observer);
    void removeObserver(MessageObserverInfo* info);

    // Delivers every message queued before the call; returns how many.
    int dispatch();
    // Writes the board's table to the log.
    void dump();
    // The lines of that table: the header, then one row per name ordered
    // by name.
    void dumpLines(Vector<String, 10>& out) const;

    const String& getName() const { return name; }
    // The counters of a delivered name, or null.
    const NameState* getNameState(const String& n) const;
    const Vector<Message*, 10>& getPending() const { return pending; }
    bool isDispatching() const { return deliveryDepth > 0; }

private:
    bool isPoolRecord(const Message* m) const { return m >= pool && m < pool + kPoolSize; }
    // Gives back a name's previous current message, or defers that while
    // an outer delivery of it is still running.
    void retire(Message* m);
    // The end of a delivery section: at the outermost level, blanked
    // registrations are dropped and lists compacted.
    void leaveDelivery();
    MessageObserverList* exactList(const String& n);

    Message pool[kPoolSize];
    bool used[kPoolSize];
    int cursor;
    String name;
    int32_t seqCounter;
    HashMap<String, NameState*> names;
    Vector<Message*, 10> pending;
    HashMap<String, MessageObserverList*> exactObservers;
    MessageObserverList wildcardObservers;
    bool wildcardCompactionPending;

    // Nesting of dispatches and immediate notifications; registrations
    // removed while it is above 0 are blanked and parked until it is 0.
    int deliveryDepth;
    Vector<Message*, 10> delivering;
    Vector<Message*, 10> deferredRelease;
    Vector<MessageObserverInfo*, 10> removedInfos;
    Vector<MessageObserverList*, 10> listsToCompact;

    Message scratch;
    // A refused post was logged since the queue was last taken.
    bool overflowLogged = false;
    LifeFlagRef life;
};
