/*
 * Checks how LogicBase's deSerialize forms forward to each other. A seven-argument call through
 * the base reaches a subclass's five-argument override. The four-argument form, and a class with
 * no override, return -1, and lateUpdate runs without an override.
 */
#include <gtest/gtest.h>

#include "Logic/LogicBase.h"

namespace {

// The reader is only passed on by reference here, never used.
int visitorStandIn;
TreeVisitor& someVisitor() { return *reinterpret_cast<TreeVisitor*>(&visitorStandIn); }

// Holds the last arguments the five-argument form received and how often it ran.
struct Seen {
    System* system = nullptr;
    GraphicsEngine* graphics = nullptr;
    LogicEngine* logic = nullptr;
    TreeVisitor* visitor = nullptr;
    bool flag = false;
    int calls = 0;
};

class FiveArgs : public LogicBase {
public:
    using LogicBase::deSerialize;
    String getName() override { return "five"; }
    int deSerialize(System* s, GraphicsEngine* g, LogicEngine* l, TreeVisitor& v, bool f) override {
        seen.system = s;
        seen.graphics = g;
        seen.logic = l;
        seen.visitor = &v;
        seen.flag = f;
        ++seen.calls;
        return 0;
    }
    Seen seen;
};

class Nothing : public LogicBase {
public:
    String getName() override { return "nothing"; }
};

TEST(LogicBase, WidestFormReachesTheOverriddenOne) {
    FiveArgs obj;
    TreeVisitor& visitor = someVisitor();
    // Made-up addresses that the override only stores and the test only compares, so each argument
    // can be told apart.
    System* sys = reinterpret_cast<System*>(0x10);
    GraphicsEngine* gfx = reinterpret_cast<GraphicsEngine*>(0x20);
    LogicEngine* logic = reinterpret_cast<LogicEngine*>(0x30);
    LogicBase& base = obj;
    // The second and fourth arguments are null and are not among what the five-argument form
    // receives.
    EXPECT_EQ(base.deSerialize(sys, nullptr, gfx, nullptr, logic, visitor, true), 0);
    EXPECT_EQ(obj.seen.calls, 1);
    EXPECT_EQ(obj.seen.system, sys);
    EXPECT_EQ(obj.seen.graphics, gfx);
    EXPECT_EQ(obj.seen.logic, logic);
    EXPECT_EQ(obj.seen.visitor, &visitor);
    EXPECT_TRUE(obj.seen.flag);
    // The narrowest form is below the overridden one and still fails.
    EXPECT_EQ(base.deSerialize(sys, logic, visitor, false), -1);
}

TEST(LogicBase, NoOverrideFails) {
    Nothing obj;
    TreeVisitor& visitor = someVisitor();
    LogicBase& base = obj;
    EXPECT_EQ(base.deSerialize(nullptr, nullptr, nullptr, nullptr, nullptr, visitor, false), -1);
    // Only has to return; nothing about it is checked.
    base.lateUpdate();
}

}  // namespace
