/*
 * Holds the queue, the record pool and the observer lists of one board. Records come from a
 * kPoolSize pool with a heap fallback; post queues them, and dispatch makes each the current
 * message of its NameState and notifies its observers. A replaced record is released, or deferred
 * while an outer delivery still holds it. deliveryDepth guards every delivery: a removal while it
 * is above 0 blanks the list slot and parks the registration, and leaveDelivery compacts and frees
 * at depth 0. Tokens reach removeObserver only while the shared life flag is set.
 */
#include "Logic/MessageBoard.h"

#include "core/Log.h"

MessageBoard::MessageBoard(const String& boardName)
    : cursor(0),
      name(boardName),
      seqCounter(0),
      names(17),
      exactObservers(17),
      wildcardCompactionPending(false),
      deliveryDepth(0),
      life(new LifeFlag()) {
    for (int i = 0; i < kPoolSize; ++i) used[i] = false;
}

MessageBoard::~MessageBoard() {
    // Tokens released from now on must not reach this board.
    life->alive = false;

    // Any registration still present here was never released, so each one is logged.
    for (HashMap<String, MessageObserverList*>::iterator it = exactObservers.begin(); it != exactObservers.end();
         ++it) {
        MessageObserverList& list = *it->value;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i]) continue;
            logError("MessageBoard::~MessageBoard() WARNING: \"%s\" is still observed [index %d] [observer %p]",
                     list[i]->pattern.c_str(), int(i), static_cast<void*>(list[i]->observer));
        }
    }
    for (size_t i = 0; i < wildcardObservers.size(); ++i) {
        if (!wildcardObservers[i]) continue;
        logError("MessageBoard::~MessageBoard() WARNING: \"%s\" is still observed [index %d] [observer %p]",
                 wildcardObservers[i]->pattern.c_str(), int(i), static_cast<void*>(wildcardObservers[i]->observer));
    }

    // Only names that have a current message hear BoardDestroyed, from their exact observers and
    // the matching wildcard ones; the message is released afterwards.
    for (HashMap<String, NameState*>::iterator it = names.begin(); it != names.end(); ++it) {
        NameState* s = it->value;
        Message* m = s->current;
        MessageObserverList& list = *s->exact;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]) list[i]->observer->notify(MessageObserver::BoardDestroyed, m);
        for (size_t i = 0; i < wildcardObservers.size(); ++i) {
            MessageObserverInfo* info = wildcardObservers[i];
            if (info && m->name.matchWildcard(info->pattern))
                info->observer->notify(MessageObserver::BoardDestroyed, m);
        }
        releaseMessage(m);
        delete s;
    }

    // Registrations still present can no longer be removed by their tokens,
    // so the board frees them itself.
    for (HashMap<String, MessageObserverList*>::iterator it = exactObservers.begin(); it != exactObservers.end();
         ++it) {
        MessageObserverList* list = it->value;
        for (size_t i = 0; i < list->size(); ++i) {
            MessageObserverInfo* info = (*list)[i];
            if (!info) continue;
            if (info->ownsObserver) delete info->observer;
            delete info;
        }
        delete list;
    }
    for (size_t i = 0; i < wildcardObservers.size(); ++i) {
        MessageObserverInfo* info = wildcardObservers[i];
        if (!info) continue;
        if (info->ownsObserver) delete info->observer;
        delete info;
    }
    // Registrations parked during a delivery and not yet freed by leaveDelivery are freed here as
    // well.
    for (size_t i = 0; i < removedInfos.size(); ++i) {
        if (removedInfos[i]->ownsObserver) delete removedInfos[i]->observer;
        delete removedInfos[i];
    }
    // Messages still queued are dropped undelivered.
    for (size_t i = 0; i < pending.size(); ++i) releaseMessage(pending[i]);
    for (size_t i = 0; i < deferredRelease.size(); ++i) releaseMessage(deferredRelease[i]);
}

Message* MessageBoard::allocMessage() {
    // Scans circularly from cursor for a free slot. With every pool slot in use the record comes
    // from the heap, and releaseMessage tells the two apart by address.
    for (int i = 0; i < kPoolSize; ++i) {
        int p = (cursor + i) % kPoolSize;
        if (!used[p]) {
            used[p] = true;
            cursor = (cursor + 1) % kPoolSize;
            return &pool[p];
        }
    }
    return new Message();
}

void MessageBoard::releaseMessage(Message* m) {
    if (!m) return;
    if (isPoolRecord(m)) {
        int index = int(m - pool);
        used[index] = false;
        m->name = String();
        m->value.reset();
        // The freed slot becomes the first one the next allocMessage tries.
        cursor = index;
        return;
    }
    delete m;
}

MessageValue& MessageBoard::post(const String& messageName) {
    if (messageName.isEmpty()) {
        logError("Messageboard warning, empty message! (ignored)");
        // The caller writes into what it gets back; give it a value that
        // belongs to no record and is never delivered.
        scratch.value.reset();
        return scratch.value;
    }
    // The cap counts only queued messages; dispatch clears overflowLogged when it takes the queue.
    if (pending.size() >= size_t(kMaxPending)) {
        if (!overflowLogged)
            logError("MessageBoard[%s]: %d messages wait for delivery, \"%s\" dropped", name.c_str(), kMaxPending,
                     messageName.c_str());
        overflowLogged = true;
        scratch.value.reset();
        return scratch.value;
    }
    Message* m = allocMessage();
    m->name = messageName;
    // The record is queued before the caller fills it; dispatch reads it only later.
    pending.push_back(m);
    return m->value;
}

const NameState* MessageBoard::getNameState(const String& n) const {
    HashMap<String, NameState*>::Entry* e = names.find(n);
    return e ? e->value : nullptr;
}

const Message* MessageBoard::read(const String& n) {
    if (n.isEmpty()) logError("MessageBoard[%s] read: WARNING: empty tag", name.c_str());
    HashMap<String, NameState*>::Entry* e = names.find(n);
    if (!e) return nullptr;
    // Every call counts one read; dumpLines shows the count as rd.
    e->value->rd += 1;
    return e->value->current;
}

const Message* MessageBoard::peek(const String& n) const {
    // The queue is scanned from the back, so the newest queued message of the name wins over older
    // ones.
    for (size_t i = pending.size(); i > 0; --i)
        if (pending[i - 1]->name == n) return pending[i - 1];
    HashMap<String, NameState*>::Entry* e = names.find(n);
    return e ? e->value->current : nullptr;
}

bool MessageBoard::hasExactObserver(const String& n) const {
    HashMap<String, MessageObserverList*>::Entry* e = exactObservers.find(n);
    if (!e) return false;
    // Entries blanked during a delivery are gone already.
    for (MessageObserverInfo* info : *e->value)
        if (info) return true;
    return false;
}

MessageObserverList* MessageBoard::exactList(const String& n) {
    HashMap<String, MessageObserverList*>::Entry* e = exactObservers.find(n);
    if (e) return e->value;
    // The list is created on demand, so every delivered name ends up with a list even when nobody
    // observes it.
    MessageObserverList* list = new MessageObserverList();
    exactObservers.set(n, list);
    return list;
}

RegTokenRet MessageBoard::observe(const String& nameOrPattern, MessageObserver* observer) {
    // The board owns every observer registered here.
    MessageObserverInfo* info = new MessageObserverInfo{nameOrPattern, observer, true};
    // A '*' anywhere in the text makes it a wildcard pattern, matched against every delivered
    // name.
    if (nameOrPattern.find('*') >= 0)
        wildcardObservers.push_back(info);
    else
        exactList(nameOrPattern)->push_back(info);
    LifeFlagRef flag = life;
    MessageBoard* board = this;
    return makeRegToken([flag, board, info]() {
        if (flag->alive) board->removeObserver(info);
    });
}

RegTokenRet MessageBoard::readAndObserve(const String& nameOrPattern, MessageObserver* observer) {
    if (nameOrPattern.isEmpty()) logError("MessageBoard[%s] readAndObserve: WARNING: empty tag", name.c_str());
    RegTokenRet token = observe(nameOrPattern, observer);
    // deliveryDepth is raised so that an observer releasing its token inside notify only blanks
    // its entry.
    ++deliveryDepth;
    if (nameOrPattern.find('*') >= 0) {
        // Collected first: an observer may deliver new names meanwhile.
        Vector<Message*, 10> matches;
        for (HashMap<String, NameState*>::iterator it = names.begin(); it != names.end(); ++it)
            if (it->key.matchWildcard(nameOrPattern)) matches.push_back(it->value->current);
        for (size_t i = 0; i < matches.size(); ++i) {
            delivering.push_back(matches[i]);
            // Only the new observer is notified, with kind First, once per matching name in the
            // map's iteration order.
            observer->notify(MessageObserver::First, matches[i]);
            delivering.pop();
        }
    } else {
        // Unlike the wildcard branch, this path counts a read of the name.
        Message* m = const_cast<Message*>(read(nameOrPattern));
        if (m) {
            delivering.push_back(m);
            observer->notify(MessageObserver::First, m);
            delivering.pop();
        }
    }
    leaveDelivery();
    return token;
}

void MessageBoard::removeObserver(MessageObserverInfo* info) {
    MessageObserverList* list = nullptr;
    int index = -1;
    // The pattern's exact list is searched first. An entry found neither there nor among the
    // wildcards was already removed, and the call does nothing.
    HashMap<String, MessageObserverList*>::Entry* e = exactObservers.find(info->pattern);
    if (e) {
        list = e->value;
        index = list->indexOf(info);
    }
    bool wildcard = false;
    if (index < 0) {
        list = &wildcardObservers;
        index = list->indexOf(info);
        wildcard = true;
    }
    if (index < 0) return;
    if (deliveryDepth > 0) {
        // A delivery may be walking this list, or running this very
        // observer: blank the entry and free it when delivery is over.
        (*list)[size_t(index)] = nullptr;
        removedInfos.push_back(info);
        if (wildcard)
            wildcardCompactionPending = true;
        else if (!listsToCompact.contains(list))
            listsToCompact.push_back(list);
        return;
    }
    // Outside any delivery the entry is removed at once, and the rest keep their order.
    list->removeAt(size_t(index));
    if (info->ownsObserver) delete info->observer;
    delete info;
}

void MessageBoard::retire(Message* m) {
    // The record stays in deferredRelease while any delivery of it is running.
    if (delivering.contains(m)) {
        deferredRelease.push_back(m);
        return;
    }
    releaseMessage(m);
}

namespace {

// Keeps the order of the remaining entries, so [a, null, b] becomes [a, b].
void compact(MessageObserverList& list) {
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list.data[i]) list.data[out++] = list.data[i];
    while (list.size() > out) list.pop();
}

}  // namespace

void MessageBoard::leaveDelivery() {
    // Only the outermost level cleans up, so no walk in progress sees its list shift.
    if (--deliveryDepth > 0) return;
    if (wildcardCompactionPending) {
        compact(wildcardObservers);
        wildcardCompactionPending = false;
    }
    for (size_t i = 0; i < listsToCompact.size(); ++i) compact(*listsToCompact[i]);
    listsToCompact.clear();
    // Owned observers are deleted only now, after every notify that might be running them has
    // returned.
    for (size_t i = 0; i < removedInfos.size(); ++i) {
        if (removedInfos[i]->ownsObserver) delete removedInfos[i]->observer;
        delete removedInfos[i];
    }
    removedInfos.clear();
}

int MessageBoard::dispatch() {
    ++deliveryDepth;
    // Take the whole queue: what is posted from here on waits for the next
    // dispatch. A nested dispatch takes only what was queued after this.
    Vector<Message*, 10> batch(std::move(pending));
    pending.clear();
    overflowLogged = false;
    // update reads this count and stops its dispatch passes when nothing was queued.
    int count = int(batch.size());
    for (int i = 0; i < count; ++i) {
        Message* m = batch[size_t(i)];
        NameState* s;
        int kind;
        HashMap<String, NameState*>::Entry* e = names.find(m->name);
        if (e) {
            s = e->value;
            // For a name posted twice in one batch, the second message retires the first right
            // after the first's delivery ends, so only the second stays current.
            if (s->current != m) retire(s->current);
            s->wr += 1;
            s->seq = seqCounter++;
            s->current = m;
            kind = MessageObserver::Update;
        } else {
            // A new name starts with the next sequence number, rd 0, wr 1, and its exact list,
            // which is created if nobody observed the name yet.
            s = new NameState{seqCounter++, 0, 1, m, exactList(m->name)};
            names.set(m->name, s);
            kind = MessageObserver::First;
        }
        delivering.push_back(m);
        int notified = 0;
        // Registrations made during this delivery get the next message.
        MessageObserverList& exact = *s->exact;
        size_t n = exact.size();
        for (size_t j = 0; j < n; ++j) {
            MessageObserverInfo* info = exact.data[j];
            if (!info) continue;
            info->observer->notify(kind, m);
            ++notified;
        }
        // Wildcard observers are notified after all exact observers of the name.
        size_t wn = wildcardObservers.size();
        for (size_t j = 0; j < wn; ++j) {
            MessageObserverInfo* info = wildcardObservers.data[j];
            if (!info || !m->name.matchWildcard(info->pattern)) continue;
            info->observer->notify(kind, m);
            ++notified;
        }
        // Each notification counts as one read of the name.
        s->rd += notified;
        delivering.pop();
        // A nested dispatch may have replaced this message while it was
        // still being delivered here; it is given back only now.
        int deferred = deferredRelease.indexOf(m);
        // If an outer delivery of the same record is still running, the release is left for later.
        if (deferred >= 0 && !delivering.contains(m)) {
            deferredRelease.removeAt(size_t(deferred));
            releaseMessage(m);
        }
    }
    leaveDelivery();
    return count;
}

void MessageBoard::dumpLines(Vector<String, 10>& out) const {
    Vector<NameState*, 10> rows;
    for (HashMap<String, NameState*>::const_iterator it = names.begin(); it != names.end(); ++it)
        rows.push_back(it->value);
    // Insertion sort by the current message's name, byte-wise.
    for (size_t i = 1; i < rows.size(); ++i) {
        NameState* r = rows[i];
        size_t j = i;
        // Strict less-than keeps rows with equal names in map order.
        while (j > 0 && r->current->name < rows[j - 1]->current->name) {
            rows[j] = rows[j - 1];
            --j;
        }
        rows[j] = r;
    }
    out.push_back("idx   seq   rd   wr name                           value");
    for (size_t i = 0; i < rows.size(); ++i) {
        NameState* r = rows[i];
        // Example row: index 0, seq 12, rd 3 and wr 2 print "  0:   12    3    2 " followed by the
        // name padded to 30 columns and then the value.
        out.push_back(String::format("%3d: %4d %4d %4d %-30s %s", int(i), r->seq, r->rd, r->wr,
                                     r->current->name.c_str(), r->current->value.toText().c_str()));
    }
}

void MessageBoard::dump() {
    logError("MessageBoard: %s", name.c_str());
    Vector<String, 10> lines;
    dumpLines(lines);
    // The header line ends in a line break of its own: an empty line sets
    // it off from the rows.
    for (size_t i = 0; i < lines.size(); ++i) logError(" %s", (i == 0 ? lines[i] + "\n" : lines[i]).c_str());
}
