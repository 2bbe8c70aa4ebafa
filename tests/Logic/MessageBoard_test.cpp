/*
 * Checks MessageBoard's queue and delivery. post queues a message and returns its value to fill;
 * dispatch delivers what waits, first to exact-name observers and then to wildcard patterns, each
 * group in registration order. Per-name counters are read back through getNameState. read, peek
 * and readAndObserve give the current message, records are reused from a pool, a full queue drops
 * posts, and tokens end registrations, even when released inside callbacks or after the board is
 * gone. A dispatch nested inside a delivery leaves the outer message intact, and dump lists names
 * in byte order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Logic/MessageBoard.h"
#include "TestSupport.h"

namespace {

// Every notification as "tag:kind:name", in order.
typedef std::vector<std::string> Journal;

// The lambda keeps a pointer to the journal and its own copy of the tag, so it does not depend on
// this call's locals.
RegTokenRet watch(MessageBoard& board, const char* pattern, Journal& journal, const char* tag) {
    std::string t = tag;
    Journal* j = &journal;
    return board.observe(pattern,
                         makeMessageFnCallback([j, t](const Message* m) { j->push_back(t + ":" + m->name.c_str()); }));
}

// Records kinds too, which the function adapter hides.
class KindRecorder : public MessageObserver {
public:
    KindRecorder(Journal* j, std::string tag) : journal(j), tag(std::move(tag)) {}
    // Logs the kind number as well, so first deliveries, later ones and the board's destruction
    // can be told apart.
    void notify(int kind, const Message* m) override {
        journal->push_back(tag + ":" + std::to_string(kind) + ":" + m->name.c_str());
    }
    Journal* journal;
    std::string tag;
};

TEST(MessageBoard, DeliversExactThenWildcardInRegistrationOrder) {
    MessageBoard board("MB/t");
    Journal j;
    RefPtr<Token> t1 = watch(board, "a", j, "e1");
    RefPtr<Token> t2 = watch(board, "a*", j, "w1");
    RefPtr<Token> t3 = watch(board, "a", j, "e2");
    RefPtr<Token> t4 = watch(board, "*", j, "w2");
    RefPtr<Token> t5 = watch(board, "a", j, "e3");
    RefPtr<Token> t6 = watch(board, "b*", j, "w3");
    board.post("a");
    // dispatch returns how many messages it delivered.
    EXPECT_EQ(board.dispatch(), 1);
    // All three exact observers come first, then "a*" and "*" in the order they registered; "b*"
    // does not match.
    EXPECT_EQ(j, (Journal{"e1:a", "e2:a", "e3:a", "w1:a", "w2:a"}));
    const NameState* s = board.getNameState("a");
    ASSERT_TRUE(s);
    // rd counts the five notifications and wr the single post. seq 0 shows "a" was the first name
    // the board took in, and "b" then gets 1.
    EXPECT_EQ(s->rd, 5);
    EXPECT_EQ(s->wr, 1);
    EXPECT_EQ(s->seq, 0);
    board.post("b");
    board.dispatch();
    EXPECT_EQ(board.getNameState("b")->seq, 1);
}

TEST(MessageBoard, KindsAndCurrentMessage) {
    MessageBoard board("MB/t");
    Journal j;
    RefPtr<Token> t = board.observe("a", new KindRecorder(&j, "o"));
    board.post("a").appendInt(1);
    board.post("a").appendInt(2);
    EXPECT_EQ(board.read("a"), nullptr);
    // Before dispatch a posted message is neither readable nor known by name.
    EXPECT_EQ(board.getNameState("a"), nullptr);
    EXPECT_EQ(board.dispatch(), 2);
    // The first delivery of a name has kind 0 and the later one kind 1.
    EXPECT_EQ(j, (Journal{"o:0:a", "o:1:a"}));
    const Message* m = board.read("a");
    ASSERT_TRUE(m);
    // read gives the newest delivered message, the one holding 2.
    EXPECT_EQ(m->value.words[0], 2);
    board.read("a");
    // rd adds the two reads to the two deliveries, giving 4, while wr counts the two posts.
    EXPECT_EQ(board.getNameState("a")->rd, 2 + 2);
    EXPECT_EQ(board.getNameState("a")->wr, 2);
}

TEST(MessageBoard, PostDuringDispatchWaitsForTheNextCall) {
    MessageBoard board("MB/t");
    Journal j;
    MessageBoard* b = &board;
    // The pong posted during delivery goes into the queue for the next dispatch, not the current
    // one.
    RefPtr<Token> t = board.observe("ping", makeMessageFnCallback([b](const Message*) { b->post("pong"); }));
    RefPtr<Token> t2 = watch(board, "pong", j, "o");
    board.post("ping");
    EXPECT_EQ(board.dispatch(), 1);
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(board.dispatch(), 1);
    EXPECT_EQ(j, (Journal{"o:pong"}));
    // With nothing waiting, dispatch returns 0.
    EXPECT_EQ(board.dispatch(), 0);
}

TEST(MessageBoard, ReleasedRecordsAreReusedAndPoolOverflowUsesTheHeap) {
    MessageBoard board("MB/t");
    board.post("a");
    board.dispatch();
    const Message* first = board.read("a");
    board.post("a");
    board.dispatch();
    // The first record went back to the pool and is the next one taken.
    MessageValue& v = board.post("c");
    // The record delivered first was released when the newer "a" replaced it, and the next post
    // takes that same record back.
    EXPECT_EQ(&v, &first->value);
    board.dispatch();

    // 512 records taken, then one more from the heap; ASan checks that
    // every record is given back or freed exactly once.
    for (int i = 0; i < 600; ++i) board.post(String::format("n%d", i)).appendInt(i);
    // All 600 messages are delivered, whether their records came from the pool or from the heap.
    EXPECT_EQ(board.dispatch(), 600);
    const Message* m = board.read("n599");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value.words[0], 599);
}

TEST(MessageBoard, EmptyNamesAreRefused) {
    MessageBoard board("MB/t");
    Journal j;
    RefPtr<Token> t = watch(board, "*", j, "w");
    kvtest::StderrCapture cap;
    // The refused post logs a warning but still hands back a value, which the caller fills with
    // twenty ints.
    MessageValue& v = board.post("");
    // The caller writes into what it got; that must stay harmless.
    for (int i = 0; i < 20; ++i) v.appendInt(i);
    MessageValue& v2 = board.post("");
    // A second refused post comes back empty despite what was written into the first.
    EXPECT_TRUE(v2.empty());
    EXPECT_EQ(board.dispatch(), 0);
    EXPECT_EQ(board.read(""), nullptr);
    std::string log = cap.text();
    EXPECT_NE(log.find("Messageboard warning, empty message! (ignored)"), std::string::npos);
    EXPECT_NE(log.find("MessageBoard[MB/t] read: WARNING: empty tag"), std::string::npos);
    EXPECT_TRUE(j.empty());
    // No pool record was spent on the refused posts.
    MessageValue& next = board.post("x");
    board.dispatch();
    // The message read back is stored in the very record that post handed out.
    EXPECT_EQ(&board.read("x")->value, &next);
}

// A full queue refuses further posts with one log line naming the first
// message refused; what waits is delivered and the queue takes posts again.
TEST(MessageBoard, FullQueueDropsFurtherPosts) {
    MessageBoard board("MB/t");
    Journal j;
    RefPtr<Token> t = watch(board, "*", j, "w");
    kvtest::StderrCapture cap;
    // Filling the queue to kMaxPending makes "over" the first post refused; the twenty ints
    // written into its value go nowhere.
    for (int i = 0; i < MessageBoard::kMaxPending; ++i) board.post("fill");
    MessageValue& v = board.post("over");
    for (int i = 0; i < 20; ++i) v.appendInt(i);
    board.post("later");
    EXPECT_EQ(board.getPending().size(), size_t(MessageBoard::kMaxPending));
    std::string log = cap.text();
    EXPECT_NE(log.find("MessageBoard[MB/t]: 1024 messages wait for delivery, \"over\" dropped"), std::string::npos)
        << log;
    // "later" is refused too, but it adds no log line of its own.
    EXPECT_EQ(log.find("later"), std::string::npos) << "one line per full queue";
    // Every message that got into the queue is delivered, and the refused "over" never is.
    EXPECT_EQ(board.dispatch(), MessageBoard::kMaxPending);
    EXPECT_EQ(board.read("over"), nullptr);
    board.post("again");
    // Once dispatch has emptied the queue, posts are taken again.
    EXPECT_EQ(board.dispatch(), 1);
    EXPECT_EQ(j.back(), "w:again");
}

TEST(MessageBoard, ReadAndObserveNotifiesAtOnce) {
    MessageBoard board("MB/t");
    board.post("game:a").appendInt(1);
    board.post("game:b").appendInt(2);
    board.post("other");
    board.dispatch();
    Journal j;
    // Registering notifies at once, with the first-delivery kind, for each current name the
    // pattern matches: here "game:a" and "game:b" but not "other".
    RefPtr<Token> t = board.readAndObserve("game:*", new KindRecorder(&j, "p"));
    ASSERT_EQ(j.size(), 2u);
    // Map iteration order is the bucket order of the two names.
    HashMap<String, int> order;
    order.set("game:a", 0);
    order.set("game:b", 0);
    EXPECT_EQ(j[0], std::string("p:0:") + order.begin()->key.c_str());
    // A wildcard readAndObserve adds no read to a name's rd, while the exact one below adds one.
    EXPECT_EQ(board.getNameState("game:a")->rd, 0);

    Journal k;
    RefPtr<Token> t2 = board.readAndObserve("other", new KindRecorder(&k, "x"));
    EXPECT_EQ(k, (Journal{"x:0:other"}));
    EXPECT_EQ(board.getNameState("other")->rd, 1);

    kvtest::StderrCapture cap;
    RefPtr<Token> t3 = board.readAndObserve("", new KindRecorder(&k, "y"));
    std::string log = cap.text();
    // An empty tag logs two warnings, one from readAndObserve and one from the read it makes.
    EXPECT_NE(log.find("MessageBoard[MB/t] readAndObserve: WARNING: empty tag"), std::string::npos);
    EXPECT_NE(log.find("MessageBoard[MB/t] read: WARNING: empty tag"), std::string::npos);
}

TEST(MessageBoard, ReleasingTheTokenEndsTheRegistration) {
    MessageBoard board("MB/t");
    Journal j;
    RefPtr<Token> t = watch(board, "a", j, "o");
    board.post("a");
    board.dispatch();
    t.reset();
    board.post("a");
    board.dispatch();
    // The second "a" reaches nobody because the registration ended with its token.
    EXPECT_EQ(j, (Journal{"o:a"}));
}

TEST(MessageBoard, TokensReleasedInsideCallbacks) {
    MessageBoard board("MB/t");
    Journal j;
    RefPtr<Token> victimW, victimE, self;
    // The first observer drops a wildcard and an exact observer of the
    // same name, and its own registration, while the name is delivered.
    self = board.observe("a", makeMessageFnCallback([&](const Message* m) {
                             j.push_back(std::string("killer:") + m->name.c_str());
                             victimW.reset();
                             victimE.reset();
                             self.reset();
                         }));
    victimE = watch(board, "a", j, "e");
    RefPtr<Token> keep = watch(board, "a", j, "keep");
    victimW = watch(board, "*", j, "w");
    RefPtr<Token> keepW = watch(board, "a*", j, "kw");
    board.post("a");
    board.post("a");
    board.dispatch();
    // Releases take effect within the same delivery. The first "a" skips "e" and "w" after the
    // killer runs, and the second "a" skips the killer itself. rd is then 1 + 2 + 2.
    EXPECT_EQ(j, (Journal{"killer:a", "keep:a", "kw:a", "keep:a", "kw:a"}));
    EXPECT_EQ(board.getNameState("a")->rd, 1 + 2 + 2);
}

TEST(MessageBoard, NestedDispatchKeepsTheOuterMessageAlive) {
    MessageBoard board("MB/t");
    Journal j;
    MessageBoard* b = &board;
    int depth = 0;
    // The first observer posts a newer "a" and dispatches it at once, as
    // an observer that advances its own engine does; later observers of the
    // outer delivery must still see the outer message intact.
    RefPtr<Token> t1 = board.observe("a", makeMessageFnCallback([&](const Message* m) {
                                         j.push_back("first:" + std::to_string(m->value.words[0]));
                                         // The depth guard lets only the outer delivery nest a
                                         // dispatch.
                                         if (depth++ == 0) {
                                             b->post("a").appendInt(2);
                                             b->dispatch();
                                         }
                                     }));
    RefPtr<Token> t2 =
        board.observe("a", makeMessageFnCallback([&](const Message* m) {
                          j.push_back(std::string(m->name.c_str()) + ":" + std::to_string(m->value.words[0]));
                      }));
    board.post("a").appendInt(1);
    board.post("b");
    EXPECT_EQ(board.dispatch(), 2);
    // The nested dispatch delivers a=2 to both observers while the outer a=1 is mid-delivery, and
    // the second observer then still sees 1. dispatch counts only the outer "a" and "b".
    EXPECT_EQ(j, (Journal{"first:1", "first:2", "a:2", "a:1"}));
    EXPECT_EQ(board.read("a")->value.words[0], 2);
    EXPECT_NE(board.read("b"), nullptr);
}

TEST(MessageBoard, NestedDispatchWithRegistrationChanges) {
    MessageBoard board("MB/t");
    Journal j;
    MessageBoard* b = &board;
    RefPtr<Token> late, victim;
    RefPtr<Token> t1 = board.observe("go", makeMessageFnCallback([&](const Message*) {
                                         victim.reset();
                                         if (!late) late = watch(*b, "go", j, "late");
                                         // Forty new names are dispatched inside the delivery so
                                         // the board's maps grow while it is iterating them.
                                         for (int i = 0; i < 40; ++i) b->post(String::format("n%d", i));
                                         b->dispatch();  // new names, so the maps grow
                                     }));
    victim = watch(board, "go", j, "victim");
    RefPtr<Token> w = watch(board, "n1*", j, "w");
    board.post("go");
    board.dispatch();
    EXPECT_EQ(
        j, (Journal{"w:n1", "w:n10", "w:n11", "w:n12", "w:n13", "w:n14", "w:n15", "w:n16", "w:n17", "w:n18", "w:n19"}));
    j.clear();
    board.post("go");
    board.dispatch();
    // The observer registered during the first delivery gets the second.
    EXPECT_EQ(j.back(), "late:go");
    // The late observer gets the second "go" exactly once.
    EXPECT_EQ(std::count(j.begin(), j.end(), "late:go"), 1);
}

TEST(MessageBoard, TokenReleasedAfterTheBoardIsGone) {
    RefPtr<Token> t;
    Journal j;
    kvtest::StderrCapture cap;
    {
        MessageBoard board("MB/gone");
        t = watch(board, "a", j, "o");
    }           // warns that "a" is still observed and frees the registration
    t.reset();  // must not touch the destroyed board
    EXPECT_NE(cap.text().find("\"a\" is still observed"), std::string::npos);
}

TEST(MessageBoard, DestructionWarnsAndNotifiesKind2) {
    Journal j;
    std::string log;
    {
        kvtest::StderrCapture cap;
        {
            MessageBoard board("MB/d");
            RefPtr<Token> keep = board.observe("a", new KindRecorder(&j, "o"));
            board.post("a");
            board.dispatch();
            // the token is kept past the board on purpose
            static RefPtr<Token> leaked;
            // The static token outlives the board, so the board is destroyed while "a" is still
            // observed.
            leaked = keep;
        }
        log = cap.text();
    }
    // Besides the delivery, the observer is notified once more, with kind 2, when the board is
    // destroyed.
    EXPECT_EQ(j, (Journal{"o:0:a", "o:2:a"}));
    // The warning names the observed name, its index and the observer's address.
    EXPECT_NE(log.find("MessageBoard::~MessageBoard() WARNING: \"a\" is still observed [index 0] [observer 0x"),
              std::string::npos);
}

TEST(MessageBoard, DumpListsNamesInByteOrder) {
    MessageBoard board("MB/dump");
    board.post("b").appendInt(3);
    board.post("a").appendFloat(1.5f);
    board.dispatch();
    board.read("b");
    kvtest::StderrCapture cap;
    board.dump();
    std::string log = cap.text();
    size_t head = log.find("MessageBoard: MB/dump");
    // The header line ends in a line break of its own: an empty line follows.
    size_t hdr = log.find(" idx   seq   rd   wr name                           value\n\n[t/dt");
    // "a" has seq 1 because "b" was posted first, yet it is listed first, showing byte order
    // rather than seq order; its rd is 0 as it was never read.
    size_t a = log.find("   0:    1    0    1 a                              6: 1.500000");
    // "b" has rd 1 from the single read call.
    size_t b = log.find("   1:    0    1    1 b                              2: 0003");
    EXPECT_NE(head, std::string::npos);
    EXPECT_NE(hdr, std::string::npos);
    EXPECT_NE(a, std::string::npos) << log;
    EXPECT_NE(b, std::string::npos) << log;
    EXPECT_LT(head, hdr);
    EXPECT_LT(a, b);
}

TEST(MessageBoard, PeekSeesTheNewestPendingMessage) {
    MessageBoard board("MB/t");
    board.post("a").appendInt(1);
    board.dispatch();
    EXPECT_EQ(board.peek("a")->value.words[0], 1);
    board.post("a").appendInt(2);
    board.post("a").appendInt(3);
    // peek sees the newest pending post before dispatch and counts no read.
    EXPECT_EQ(board.peek("a")->value.words[0], 3);
    EXPECT_EQ(board.getNameState("a")->rd, 0);
    // A name never posted gives null.
    EXPECT_EQ(board.peek("never"), nullptr);
}

TEST(MessageObserverAdapters, CallsAndKinds) {
    struct Target {
        std::vector<std::string> calls;
        void withMessage(const Message* m) { calls.push_back(std::string("m:") + m->name.c_str()); }
        void noArgs() { calls.push_back("0"); }
        void flag(bool on) { calls.push_back(on ? "a1:true" : "a1:false"); }
        void withInt(const Message* m, int n) {
            calls.push_back(std::string("ma1:") + m->name.c_str() + std::to_string(n));
        }
        void withTwo(const Message*, int* p, int n) { calls.push_back("a2:" + std::to_string(*p + n)); }
    } t;
    int seven = 7;
    Message m;
    m.name = "x";
    MessageObserver* obs[] = {
        new MessageMethodCallback<Target>(&t, &Target::withMessage),
        new MessageMethodCallback_0<Target>(&t, &Target::noArgs),
        new MessageMethodCallback_A1<Target, bool>(&t, &Target::flag, true),
        new MessageMethodCallback_MA1<Target, int>(&t, &Target::withInt, 4),
        new MessageMethodCallback_A2<Target, int*, int>(&t, &Target::withTwo, &seven, 1),
    };
    for (MessageObserver* o : obs) {
        o->notify(MessageObserver::BoardDestroyed, &m);
        o->notify(MessageObserver::First, &m);
        o->notify(MessageObserver::Update, &m);
        delete o;
    }
    // Three notifications per adapter give two calls each, so every adapter lets one of the three
    // kinds pass without a call. The bound arguments arrive as given, and the last adapter adds 7
    // and 1 to make 8.
    EXPECT_EQ(t.calls, (std::vector<std::string>{"m:x", "m:x", "0", "0", "a1:true", "a1:true", "ma1:x4", "ma1:x4",
                                                 "a2:8", "a2:8"}));
}

}  // namespace
