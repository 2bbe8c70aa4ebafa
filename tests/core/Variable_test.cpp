#include <gtest/gtest.h>

#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "core/Variable.h"

namespace {

// A registry holding one binding (hud, title, opacity) on target.
struct Registry {
    VariableRegistry registry;
    RefPtr<VariableBinding> binding{new VariableBinding()};
    Registry(float* target, bool* changed) {
        RefPtr<Variable> v(new Variable());
        v->typeName = "Text";
        v->bindings["opacity"].set("title", binding);
        registry.set("hud", v);
        binding->target = target;
        binding->changed = changed;
    }
};

TEST(VariableAccessor, LookupFindsOnlyExistingBinding) {
    float f = 0;
    Registry r(&f, nullptr);
    EXPECT_FALSE(getVariableAccessor(nullptr, "hud", "title", "opacity"));
    EXPECT_FALSE(getVariableAccessor(&r.registry, "hud", "title", "scale"));
    EXPECT_FALSE(getVariableAccessor(&r.registry, "hud", "", "opacity"));
    EXPECT_FALSE(getVariableAccessor(&r.registry, "menu", "title", "opacity"));
    RefPtr<VariableAccessor> a = getVariableAccessor(&r.registry, "hud", "title", "opacity");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->attached);
    EXPECT_FALSE(a->active);
    EXPECT_EQ(a->binding, r.binding.get());
    EXPECT_EQ(r.binding->accessors.size(), 1u);
}

TEST(VariableAccessor, LastClaimerWritesAndRaisesFlag) {
    float f = 0;
    bool changed = false;
    Registry r(&f, &changed);
    RefPtr<VariableAccessor> a = getVariableAccessor(&r.registry, "hud", "title", "opacity");
    RefPtr<VariableAccessor> b = getVariableAccessor(&r.registry, "hud", "title", "opacity");
    a->write(0.25f);  // not claimed yet
    EXPECT_EQ(f, 0.0f);
    EXPECT_FALSE(changed);
    ASSERT_TRUE(a->claim());
    a->write(0.5f);
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(changed);
    ASSERT_TRUE(b->claim());
    a->write(0.75f);
    EXPECT_EQ(f, 0.5f);
    b->write(1.0f);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(a->read(), 1.0f);
}

TEST(VariableAccessor, ClaimFailsWithoutTarget) {
    Registry r(nullptr, nullptr);
    RefPtr<VariableAccessor> a = getVariableAccessor(&r.registry, "hud", "title", "opacity");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->claim());
    EXPECT_EQ(a->read(7.0f), 7.0f);
    VariableAccessor detached;
    EXPECT_FALSE(detached.claim());
}

// A displaced accessor writes again after claiming anew; claiming twice
// keeps it active; two lookups of one key are two listed accessors.
TEST(VariableAccessor, ReclaimAfterDisplacement) {
    float f = 0;
    bool changed = false;
    Registry r(&f, &changed);
    RefPtr<VariableAccessor> a = getVariableAccessor(&r.registry, "hud", "title", "opacity");
    RefPtr<VariableAccessor> b = getVariableAccessor(&r.registry, "hud", "title", "opacity");
    ASSERT_NE(a.get(), b.get());
    ASSERT_EQ(r.binding->accessors.size(), 2u);
    EXPECT_EQ(r.binding->accessors[0].get(), a.get());
    EXPECT_EQ(r.binding->accessors[1].get(), b.get());
    ASSERT_TRUE(a->claim());
    ASSERT_TRUE(b->claim());
    ASSERT_TRUE(a->claim());
    ASSERT_TRUE(a->claim());
    EXPECT_TRUE(a->active);
    EXPECT_FALSE(b->active);
    b->write(2.0f);
    EXPECT_EQ(f, 0.0f);
    EXPECT_FALSE(changed);
    a->write(3.0f);
    EXPECT_EQ(f, 3.0f);
    EXPECT_TRUE(changed);
}

// create() makes an accessor outside the binding's list: it may claim and
// write (the listed ones stand aside), but reads 0 since it was not handed
// out by the lookup. A detached accessor reads 0 and writes nothing.
TEST(VariableAccessor, CreatedAndDetachedAccessors) {
    float f = 4.0f;
    Registry r(&f, nullptr);
    RefPtr<VariableAccessor> listed = getVariableAccessor(&r.registry, "hud", "title", "opacity");
    RefPtr<VariableAccessor> made = VariableAccessor::create(r.binding);
    EXPECT_EQ(made->binding, r.binding.get());
    EXPECT_FALSE(made->attached);
    EXPECT_FALSE(made->active);
    EXPECT_EQ(r.binding->accessors.size(), 1u);
    ASSERT_TRUE(listed->claim());
    ASSERT_TRUE(made->claim());
    EXPECT_FALSE(listed->active);
    made->write(5.0f);
    EXPECT_EQ(f, 5.0f);
    EXPECT_EQ(made->read(), 0.0f);
    EXPECT_EQ(listed->read(), 5.0f);

    listed->binding = nullptr;  // as the binding's release leaves it
    listed->attached = false;
    listed->active = false;
    EXPECT_EQ(listed->read(), 0.0f);
    EXPECT_FALSE(listed->claim());
    listed->write(9.0f);
    EXPECT_EQ(f, 5.0f);
}

}  // namespace
