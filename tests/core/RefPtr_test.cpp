/*
 * Tests RefPtr, a shared-ownership pointer that keeps an object pointer and a separate count cell
 * (refCount), along with the registration tokens built on it. The counting cases cover copies
 * across base and derived types, self- and same-object assignment, moves, and assigning from a
 * pointer held inside the object being released. Token tests use Registry, whose add passes
 * autoRemove a member function that undoes the registration. A RegTokenRet that is dropped without
 * being taken into a RefPtr<Token> logs one warning and removes at once. A held token removes when
 * its last reference goes, and a Vector of tokens releases them in an order the tests fix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreTest.h"
#include "RefPtr"
#include "TestSupport.h"
#include "Vector"

namespace {

using kvtest::assertionText;

struct Base {
    // The destructor is virtual, so ~Derived is observed even when the last reference is a
    // RefPtr<Base>.
    virtual ~Base() {}
};

struct Derived : Base {
    explicit Derived(int* counter) : destroyed(counter) {}
    // It increments the caller's counter so destructions can be counted after the object is gone.
    ~Derived() override { ++*destroyed; }
    int* destroyed;
};

// A registry whose removal is virtual, as the engines' removal members are.
struct Registry {
    virtual ~Registry() {}
    // Registry records the item as given; LoggingRegistry records it negated, so the test can see
    // which override ran.
    virtual void remove(int* item) { removed.push_back(*item); }
    // The RegTokenRet returned here warns in its destructor unless it was assigned to a
    // RefPtr<Token>.
    RegTokenRet add(int* item) { return autoRemove(this, item, &Registry::remove); }
    std::vector<int> removed;
};

struct LoggingRegistry : Registry {
    void remove(int* item) override { removed.push_back(-*item); }
};

const char* const kDroppedWarning =
    "Registration/RegTokenRet::~RegTokenRet() WARNING: observer token released before assigned!";

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes one byte past each match start, so overlapping occurrences are counted
    // too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RefPtr, CreateCopyAndRelease) {
    int destroyed = 0;
    {
        RefPtr<Derived> a = RefPtr<Derived>::create(&destroyed);
        EXPECT_EQ(a.useCount(), 1);
        RefPtr<Base> b(a);
        RefPtr<Base> c;
        c = b;
        EXPECT_EQ(a.useCount(), 3);
        // Copies made across the Derived-to-Base conversion share one count cell.
        EXPECT_EQ(a.refCount, c.refCount);
        a.reset();
        b.reset();
        // Two of the three references are released, so the object is still alive.
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(c.useCount(), 1);
        // The last of three references runs the most-derived destructor; the
        // count cell is freed with it (the leak checker sees a lost cell).
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, AssignmentCases) {
    int destroyed = 0;
    RefPtr<Derived> a = RefPtr<Derived>::create(&destroyed);
    RefPtr<Derived> same(a);
    // Self-assignment and assigning from a copy of the same object both leave the count at 2.
    a = a;
    EXPECT_EQ(a.useCount(), 2);
    a = same;
    EXPECT_EQ(a.useCount(), 2);
    // The move releases a's old reference and takes same's, so the count drops from 2 to 1 and
    // same is emptied.
    a = std::move(same);
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(same.object, nullptr);

    RefPtr<Derived> other = RefPtr<Derived>::create(&destroyed);
    RefPtr<Derived> keep(other);
    // other now shares a's object (count 2), and keep alone holds the second object.
    other = a;  // releases one reference to the second object
    EXPECT_EQ(keep.useCount(), 1);
    EXPECT_EQ(a.useCount(), 2);

    RefPtr<Derived> empty;
    // Assigning an empty pointer clears both the object and the count cell.
    a = empty;
    EXPECT_EQ(a.object, nullptr);
    EXPECT_EQ(a.refCount, nullptr);
    EXPECT_EQ(other.useCount(), 1);
    other = empty;  // the last reference: destroyed
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(other);
}

// A list walked by assigning each node's successor to the cursor: when the
// cursor is the only owner of the node it leaves, the successor's count drops
// back to 1 while the old node dies, which is no corruption.
struct Node {
    explicit Node(int* counter) : destroyed(counter) {}
    ~Node() { ++*destroyed; }
    int* destroyed;
    RefPtr<Node> next;
};

TEST(RefPtr, AssigningAPointerOwnedByTheOldObject) {
    int destroyed = 0;
    RefPtr<Node> p = RefPtr<Node>::create(&destroyed);
    p->next = RefPtr<Node>::create(&destroyed);
    p->next->next = RefPtr<Node>::create(&destroyed);
    // The first node owns the second through next. For a moment the second node's count is 2 (next
    // and the new p); it falls back to 1 when the first node dies.
    p = p->next;  // p was the first node's only owner
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(p.useCount(), 1);
    p = p->next;
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(p.useCount(), 1);
    p.reset();
    EXPECT_EQ(destroyed, 3);
}

TEST(RefPtr, PlainTypes) {
    // create forwards its arguments to the constructor, here std::string(40, 'x').
    RefPtr<std::string> s = RefPtr<std::string>::create(40, 'x');
    EXPECT_EQ(s->size(), 40u);
    RefPtr<int> i = RefPtr<int>::create(3);
    RefPtr<int> j = i;
    EXPECT_EQ(*j, 3);
}

TEST(RefPtrDeathTest, CorruptedCount) {
    RefPtr<int> a = RefPtr<int>::create(1);
    RefPtr<int> b;
    *a.refCount = -1;  // a cell that was freed or overwritten
    // Copying a raises the count from -1 to 0, which fails the count check inside operator=.
    EXPECT_DEATH(b = a, assertionText("common/include/RefPtr", "operator=", "*refCount > 1"));
    *a.refCount = 1;
}

TEST(RegToken, DroppedResultWarnsOnceAndUndoesAtOnce) {
    Registry r;
    int item = 4;
    kvtest::StderrCapture capture;
    // The discarded result's destructor warns and releases immediately, so remove has already run
    // once.
    r.add(&item);
    std::string log = capture.text();
    EXPECT_EQ(countOf(log, kDroppedWarning), 1) << log;
    // A single newline shows the warning was printed once, as one line.
    EXPECT_EQ(countOf(log, "\n"), 1) << log;
    EXPECT_EQ(r.removed, std::vector<int>{4});
}

TEST(RegToken, TakenOverResultLogsNothing) {
    LoggingRegistry r;
    int item = 5;
    kvtest::StderrCapture capture;
    {
        // Taking the result marks it assigned, so there is no warning, and removal waits until the
        // token leaves scope.
        RefPtr<Token> token = r.add(&item);
        EXPECT_EQ(token.useCount(), 1);
        EXPECT_TRUE(r.removed.empty());
    }
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(r.removed, std::vector<int>{-5}) << "the removal member is called virtually";
}

TEST(RegToken, EmptyResult) {
    kvtest::StderrCapture capture;
    { RegTokenRet nothing; }
    RegTokenRet nothing;
    RefPtr<Token> token = nothing;
    // Converting to RefPtr<Token> marks the source as assigned.
    EXPECT_TRUE(nothing.assigned);
    EXPECT_FALSE(token);
    Vector<RefPtr<Token>> list;
    // The temporary converts on push_back, and the empty token is still stored as an element.
    list.push_back(RegTokenRet());
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(capture.text(), "");
}

TEST(RegToken, OwnCallable) {
    int runs = 0;
    {
        // makeRegToken wraps a callable that runs once, when the last reference is released.
        RefPtr<Token> token = makeRegToken([&runs]() { ++runs; });
        RefPtr<Token> second = token;
        // second still holds a reference, so the callable has not run yet.
        token.reset();
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);
}

TEST(RegToken, TokenListReleaseOrder) {
    int items[3] = {1, 2, 3};
    Registry r;
    {
        Vector<RefPtr<Token>> list;
        for (int& i : items) list.push_back(r.add(&i));
        EXPECT_TRUE(r.removed.empty());
    }
    EXPECT_EQ(r.removed, (std::vector<int>{3, 2, 1})) << "a destroyed list releases last to first";

    r.removed.clear();
    {
        Vector<RefPtr<Token>> list;
        for (int& i : items) list.push_back(r.add(&i));
        list.clear();
        EXPECT_EQ(r.removed, (std::vector<int>{1, 2, 3})) << "clear() of inline storage releases first to last";
    }

    r.removed.clear();
    {
        Vector<RefPtr<Token>> list;
        // Twelve pushes make the list grow, and the check confirms that no token was released
        // while it grew.
        for (int k = 0; k < 12; ++k) list.push_back(r.add(&items[k % 3]));
        EXPECT_TRUE(r.removed.empty()) << "growth keeps every token";
    }
    // Destroying the grown list releases last to first. The items cycle 1, 2, 3, so the reverse
    // order repeats 3, 2, 1.
    EXPECT_EQ(r.removed, (std::vector<int>{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}));
}

}  // namespace
