/*
 * Exercises the visitor's varAttr, which reads an attribute of the current element into a float or
 * String. When the value is an @{...} reference, varAttr also ties the target to that property.
 * For a named element, it registers a binding in the VariableRegistry that getVariableAccessor can
 * later find by object, element and attribute. The returned token keeps these links alive, and
 * resetting it detaches accessors and removes the target and changed flag from the property. enter
 * and leave move through the parsed elements.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/PropertyTable.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/Variable.h"

namespace {

// Members are initialised in declaration order, so text, props and registry exist before v
// receives pointers into them.
struct Scene {
    std::string text;
    PropertyTable props;
    VariableRegistry registry;
    QuickXmlTreeVisitor v;
    explicit Scene(const std::string& t)
        : text(t), v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &props, &registry) {}
};

// Named hud with a named child, a named element at top level, an unnamed element holding a
// reference, and a named element inside an unnamed group.
const char* kHud =
    "<scene>"
    "<hud name=\"hud\" opacity=\"0.5\"><title name=\"title\" opacity=\"0.25\"/></hud>"
    "<lone name=\"lone\" opacity=\"1\"/>"
    "<anon opacity=\"@{fade}\"/>"
    "<group><inner name=\"inner\" opacity=\"2\"/></group>"
    "</scene>";

TEST(VarAttr, BindingKeysFollowNamedAncestors) {
    Scene s(kHud);
    s.v.enter("scene");
    float hud = 0, title = 0, lone = 0, inner = 0;
    s.v.enter("hud");
    RefPtr<Token> t1 = s.v.varAttr("opacity", &hud, false, nullptr);
    s.v.enter("title");
    RefPtr<Token> t2 = s.v.varAttr("opacity", &title, false, nullptr);
    s.v.leave();
    s.v.leave();
    s.v.enter("lone");
    RefPtr<Token> t3 = s.v.varAttr("opacity", &lone, false, nullptr);
    s.v.leave();
    s.v.enter("group");
    s.v.enter("inner");
    RefPtr<Token> t4 = s.v.varAttr("opacity", &inner, false, nullptr);
    EXPECT_EQ(hud, 0.5f);
    EXPECT_EQ(title, 0.25f);

    // The keys show the rule: an element under a named ancestor is keyed (ancestor, own name). A
    // named element with no named ancestor is keyed (own name, ""). inner counts as having no
    // named ancestor, since its parent group has no name.
    struct Key {
        const char *object, *element;
        float* target;
    } keys[] = {{"hud", "", &hud}, {"hud", "title", &title}, {"lone", "", &lone}, {"inner", "", &inner}};
    for (const Key& k : keys) {
        RefPtr<VariableAccessor> a = getVariableAccessor(&s.registry, k.object, k.element, "opacity");
        ASSERT_TRUE(a) << k.object << "/" << k.element;
        ASSERT_TRUE(a->claim());
        a->write(0.75f);
        EXPECT_EQ(*k.target, 0.75f) << k.object << "/" << k.element;
    }
    EXPECT_EQ(s.registry.get("hud")->typeName, "hud");
    // Only attributes read through varAttr get a binding, so scale has none.
    EXPECT_FALSE(getVariableAccessor(&s.registry, "hud", "", "scale"));
}

TEST(VarAttr, MissingAttributeNoBindAndNoNameBindLess) {
    Scene s(kHud);
    s.v.enter("scene");
    s.v.enter("lone");
    float f = 9;
    // A missing attribute returns no token and leaves the target at its old value of 9.
    RegTokenRet missing = s.v.varAttr("scale", &f, false, nullptr);
    EXPECT_FALSE(missing.token);
    EXPECT_EQ(f, 9.0f);
    // With noBind set, the literal value 1 is still written into f. Nothing is registered and no
    // token is returned.
    RegTokenRet unbound = s.v.varAttr("opacity", &f, true, nullptr);
    EXPECT_FALSE(unbound.token);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(s.registry.size(), 0u);
    s.v.leave();

    // no "name": no registry entry, but the whole reference binds the property
    s.v.enter("anon");
    bool changed = false;
    // The reference has no default, so f starts at 0. Setting fade later writes through to f and
    // raises changed.
    RefPtr<Token> t = s.v.varAttr("opacity", &f, false, &changed);
    EXPECT_TRUE(t);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(s.registry.size(), 0u);
    s.props.get("fade")->set("0.5");
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(changed);
}

TEST(VarAttr, NoBindStillCreatesMissingProperty) {
    // The text after the pipe is the default: f becomes 3. Under noBind the property p is created
    // with that value, but f is not attached to it.
    Scene s("<a name=\"a\" v=\"@{p|3}\"/>");
    s.v.enter("a");
    float f = 0;
    RegTokenRet r = s.v.varAttr("v", &f, true, nullptr);
    EXPECT_FALSE(r.token);
    EXPECT_EQ(f, 3.0f);
    EXPECT_EQ(propertyValue(s.props, "p"), "3");
    EXPECT_TRUE(s.props.get("p")->floatTargets.empty());
}

TEST(VarAttr, NameThatIsAReferenceBindsUnexpanded) {
    // The name attribute is taken as written, so the registry key is "@{n}" even though property n
    // holds "real".
    Scene s("<a name=\"@{n}\" v=\"1\"/>");
    s.props.get("n")->value = "real";
    s.v.enter("a");
    float f = 0;
    RefPtr<Token> t = s.v.varAttr("v", &f, false, nullptr);
    EXPECT_TRUE(getVariableAccessor(&s.registry, "@{n}", "", "v"));
    EXPECT_FALSE(getVariableAccessor(&s.registry, "real", "", "v"));
}

// Releasing the token detaches accessors, stops property writes and removes
// the changed flag as well.
TEST(VarAttr, ReleaseDisconnectsFieldAndFlag) {
    Scene s("<o name=\"o\" v=\"@{p}\"/>");
    s.v.enter("o");
    float f = 0;
    bool changed = false;
    RefPtr<Token> t = s.v.varAttr("v", &f, false, &changed);
    Property* p = s.props.get("p");
    p->set("0.5");
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(changed);
    RefPtr<VariableAccessor> a = getVariableAccessor(&s.registry, "o", "", "v");
    ASSERT_TRUE(a->claim());

    // The flag and the float were attached to p and registered under (o, "", v). All of these
    // links go when the token is released.
    t.reset();
    EXPECT_FALSE(a->attached);
    EXPECT_EQ(a->binding, nullptr);
    EXPECT_FALSE(a->claim());
    changed = false;
    f = 0;
    p->set("0.9");
    EXPECT_EQ(f, 0.0f);
    EXPECT_FALSE(changed);  // the flag was removed with the target
    EXPECT_TRUE(p->floatTargets.empty());
    EXPECT_TRUE(p->changedFlags.empty());
}

// Two objects bind the same key: writes go to the second; releasing the
// first one's token leaves the second's binding in place.
TEST(VarAttr, ReleaseOfTakenOverBindingLeavesNewOwner) {
    // Both calls bind the same key (o, "", v). The second takes the binding over, so accessor
    // writes reach only second.
    Scene s("<o name=\"o\" v=\"1\"/>");
    s.v.enter("o");
    float first = 0, second = 0;
    bool secondChanged = false;
    RefPtr<Token> t1 = s.v.varAttr("v", &first, false, nullptr);
    RefPtr<Token> t2 = s.v.varAttr("v", &second, false, &secondChanged);
    RefPtr<VariableAccessor> a = getVariableAccessor(&s.registry, "o", "", "v");
    ASSERT_TRUE(a->claim());
    a->write(0.5f);
    // first keeps the value 1 it read from the attribute.
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(second, 0.5f);

    // Releasing the displaced first token leaves a attached, because the binding now belongs to
    // second.
    t1.reset();
    EXPECT_TRUE(a->attached);
    a->write(0.25f);
    EXPECT_EQ(second, 0.25f);
    EXPECT_TRUE(secondChanged);

    t2.reset();
    EXPECT_FALSE(a->attached);
    EXPECT_FALSE(a->claim());
    // a later varAttr binds the kept binding again
    float third = 0;
    // The registry entry outlives both tokens. A new varAttr re-targets it, but a needs a fresh
    // lookup because it stays detached.
    RefPtr<Token> t3 = s.v.varAttr("v", &third, false, nullptr);
    RefPtr<VariableAccessor> b = getVariableAccessor(&s.registry, "o", "", "v");
    ASSERT_TRUE(b->claim());
    b->write(3.0f);
    EXPECT_EQ(third, 3.0f);
}

TEST(VarAttr, StringBinding) {
    Scene s("<o name=\"o\" t=\"@{label|hi}\" lit=\"plain\"/>");
    s.v.enter("o");
    String text, lit;
    bool changed = false;
    // A literal attribute gives a value but no token. A reference gives its default "hi" and
    // follows later sets of label until the token is reset.
    RegTokenRet literal = s.v.varAttr("lit", &lit, false, nullptr);
    EXPECT_FALSE(literal.token);
    EXPECT_EQ(lit, "plain");
    RefPtr<Token> t = s.v.varAttr("t", &text, false, &changed);
    EXPECT_EQ(text, "hi");
    Property* p = s.props.get("label");
    p->set("bye");
    EXPECT_EQ(text, "bye");
    EXPECT_TRUE(changed);
    t.reset();
    changed = false;
    p->set("again");
    EXPECT_EQ(text, "bye");
    EXPECT_FALSE(changed);
    // String targets created no registry entry here, even though the element is named.
    EXPECT_EQ(s.registry.size(), 0u);
}

TEST(VarAttr, RememberedNameIsUsed) {
    Scene s("<o name=\"o\" v=\"1\"/>");
    s.v.enter("o");
    String n;
    // Reading name through attr records its length in the current frame, and varAttr then uses
    // that remembered name as the key.
    s.v.attr("name", &n);
    EXPECT_EQ(s.v.frames.last().nameLength, 1u);
    float f = 0;
    RefPtr<Token> t = s.v.varAttr("v", &f, false, nullptr);
    EXPECT_TRUE(getVariableAccessor(&s.registry, "o", "", "v"));
}

}  // namespace
