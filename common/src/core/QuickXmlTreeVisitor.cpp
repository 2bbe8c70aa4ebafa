/*
 * Reads a QuickXmlDocument through a stack of frames: enter, enterFirstChild, next and leave move
 * the stack, and every read looks at the last frame's node. Attribute reads find the attribute,
 * expand "@{...}" property references through the property table, then parse the text with the
 * file's own number rules. varAttr also registers the caller's target pointer with the referenced
 * property and with a binding in the variable registry, returning a token that undoes both. Child
 * value reads look at leaf children like those the builder's value writes. The document is owned
 * only when this visitor parsed it from text.
 */
#include "core/QuickXmlTreeVisitor.h"

#include <cstdio>
#include <cstring>

#include "Mat4f"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "core/PropertyTable.h"
#include "core/Variable.h"

namespace {

// Lengths are compared first, so memcmp never reads past the shorter name; zero length skips
// memcmp, so null names compare equal to empty ones.
bool sameName(const char* a, size_t an, const char* b, size_t bn) {
    return an == bn && (an == 0 || std::memcmp(a, b, an) == 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

QuickXmlTreeVisitor::QuickXmlTreeVisitor(QuickXmlDocument& doc, PropertyTable* props, VariableRegistry* vars)
    : ownedDocument(nullptr), document(&doc), properties(props), variableRegistry(vars) {
    // The root frame has no container, so it cannot be stepped to a sibling.
    VisitorFrame root;
    root.current = doc.root();
    root.index = 0;
    pushFrame(root);
}

// Parses the text as Xml into a document this visitor owns and deletes in its destructor.
QuickXmlTreeVisitor::QuickXmlTreeVisitor(const uint8_t* text, size_t length, PropertyTable* props,
                                         VariableRegistry* vars)
    : ownedDocument(new QuickXmlDocument(text, length, QuickXmlDocument::Xml, 0)),
      document(ownedDocument),
      properties(props),
      variableRegistry(vars) {
    VisitorFrame root;
    root.current = document->root();
    root.index = 0;
    pushFrame(root);
}

// The borrowing constructor leaves ownedDocument null, so only a parsed document is deleted.
QuickXmlTreeVisitor::~QuickXmlTreeVisitor() { delete ownedDocument; }

// ---------------------------------------------------------------------------
// Number rules

bool QuickXmlTreeVisitor::toBool(const char* s, size_t n) {
    // Only exact "1" or "true" give true; "TRUE", " true", "yes" and "" all give false.
    return (n == 1 && s[0] == '1') || (n == 4 && std::memcmp(s, "true", 4) == 0);
}

// Skips leading spaces, takes an optional '-' and then digits up to the first non-digit: "  -42px"
// gives -42, "" and "+5" give 0, and "4294967297" wraps to 1.
int32_t QuickXmlTreeVisitor::toInt(const char* s, size_t n) {
    size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool negative = i < n && s[i] == '-';
    if (negative) ++i;
    uint32_t v = 0;  // wraps like the 32-bit arithmetic it stands for
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10u + uint32_t(s[i] - '0');
    return int32_t(negative ? 0u - v : v);
}

// Same rules as toInt with 64-bit wrapping.
int64_t QuickXmlTreeVisitor::toInt64(const char* s, size_t n) {
    size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool negative = i < n && s[i] == '-';
    if (negative) ++i;
    uint64_t v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10u + uint64_t(s[i] - '0');
    return int64_t(negative ? 0u - v : v);
}

// Reads spaces, an optional '-', integer digits and an optional '.' with fraction digits; there is
// no exponent, so "1e3" gives 1. For "-2.5 7" it returns -2.5 with *used = 4, the bytes consumed
// including spaces and sign.
float QuickXmlTreeVisitor::toFloat(const char* s, size_t n, size_t* used) {
    size_t i = 0;
    float sum = 0.0f;
    bool negative = false;
    if (n > 0) {
        while (i < n && s[i] == ' ') ++i;
        if (i < n && s[i] == '-') {
            negative = true;
            ++i;
        }
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) sum = sum * 10.0f + float(s[i] - '0');
        if (i < n && s[i] == '.') {
            ++i;
            float weight = 0.1f;
            for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
                sum += float(s[i] - '0') * weight;
                weight = float(double(weight) * 0.1);
            }
        }
    }
    if (used) *used = i;
    return negative ? -sum : sum;
}

// After each number exactly one byte is skipped, so "1 2 3", "1,2,3" and "1, 2" all parse (toFloat
// eats the extra space). Components past the end of the text become 0.
void QuickXmlTreeVisitor::toFloats(const char* s, size_t n, float* out, int count) {
    size_t pos = 0;
    for (int k = 0; k < count; ++k) {
        if (pos >= n) {
            out[k] = 0.0f;
            continue;
        }
        size_t used = 0;
        out[k] = toFloat(s + pos, n - pos, &used);
        pos += used;
        if (pos < n) ++pos;  // the one separator byte
    }
}

// ---------------------------------------------------------------------------
// Property references

RefPtr<Property> QuickXmlTreeVisitor::expandValue(const QuickXmlAttribute& a, bool numeric, StringSpan* out) {
    const char* v = a.value;
    size_t n = a.valueLength;
    *out = StringSpan(v, n);
    if (!properties || n == 0) return RefPtr<Property>();

    // A whole reference: "@{" ... "}" where the first '}' is the last byte.
    if (n >= 4 && v[0] == '@' && v[1] == '{' && std::memchr(v, '}', n) == v + n - 1) {
        const char* inner = v + 2;
        size_t innerLength = n - 3;
        const char* bar = static_cast<const char*>(std::memchr(inner, '|', innerLength));
        size_t nameLength = bar ? size_t(bar - inner) : innerLength;
        String name(inner, 0, nameLength);
        PropertyTable::Entry* e = properties->find(name);
        RefPtr<Property> p;
        if (e && e->value) {
            p = e->value;
        } else {
            String initial = bar ? String(bar + 1, 0, innerLength - nameLength - 1) : String(numeric ? "0" : "");
            p = RefPtr<Property>(new Property(initial));
            properties->set(name, p);
        }
        *out = StringSpan(p->value.c_str(), p->value.length());
        return p;
    }

    // Embedded references: each one whose property exists is replaced.
    if (!std::memchr(v, '@', n) || !std::memchr(v, '}', n)) return RefPtr<Property>();
    String result;
    bool replaced = false;
    size_t i = 0;
    while (i < n) {
        // i + 3 < n leaves room for at least "@{x}" starting at i.
        if (i + 3 < n && v[i] == '@' && v[i + 1] == '{') {
            const char* close = static_cast<const char*>(std::memchr(v + i, '}', n - i));
            if (close) {
                String name(v + i + 2, 0, size_t(close - (v + i + 2)));
                PropertyTable::Entry* e = properties->find(name);
                if (e && e->value) {
                    result += e->value->value;
                    replaced = true;
                    i = size_t(close - v) + 1;
                    continue;
                }
            }
        }
        result += v[i];
        ++i;
    }
    // The joined text goes into the document arena so the returned span outlives the local String.
    if (replaced) *out = StringSpan(document->copyText(result.c_str(), result.length()), result.length());
    return RefPtr<Property>();
}

// ---------------------------------------------------------------------------
// Attributes

const QuickXmlAttribute* QuickXmlTreeVisitor::findAttr(const char* name) {
    QuickXmlNode* node = currentNode();
    if (!node || node->attributes.empty()) return nullptr;
    size_t n = std::strlen(name);
    for (const QuickXmlAttribute& a : node->attributes) {
        if (!sameName(a.name, a.nameLength, name, n)) continue;
        if (n == 4 && std::memcmp(name, "name", 4) == 0) {
            frames.last().nameText = a.value;
            frames.last().nameLength = a.valueLength;
        }
        return &a;
    }
    return nullptr;
}

bool QuickXmlTreeVisitor::expanded(const char* name, bool numeric, StringSpan* out) {
    const QuickXmlAttribute* a = findAttr(name);
    // An absent attribute returns false before any write, so typed readers keep the caller's
    // value.
    if (!a) return false;
    expandValue(*a, numeric, out);
    return true;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, const char** text, size_t* length) {
    // A null text pointer only performs the lookup, which can still cache a "name" value.
    if (!text) {
        findAttr(name);
        return *this;
    }
    StringSpan s;
    if (expanded(name, false, &s)) {
        *text = s.text;
        *length = s.length;
    }
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, String* out) {
    StringSpan s;
    if (expanded(name, false, &s)) *out = String(s.text, 0, s.length);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, bool* out) {
    StringSpan s;
    if (expanded(name, true, &s)) *out = toBool(s.text, s.length);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, int* out) {
    StringSpan s;
    if (expanded(name, true, &s)) *out = toInt(s.text, s.length);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, int64_t* out) {
    StringSpan s;
    if (expanded(name, true, &s)) *out = toInt64(s.text, s.length);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, unsigned* out) {
    StringSpan s;
    // Parsed as a signed 32-bit value and then converted, so "-1" becomes the largest unsigned
    // value.
    if (expanded(name, true, &s)) *out = unsigned(toInt(s.text, s.length));
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, float* out) {
    StringSpan s;
    if (expanded(name, true, &s)) *out = toFloat(s.text, s.length);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, Vec2f* out) {
    StringSpan s;
    if (expanded(name, true, &s)) {
        float c[2];
        // Missing components become 0 here, unlike value(), which keeps the caller's components.
        toFloats(s.text, s.length, c, 2);
        *out = Vec2f(c[0], c[1]);
    }
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, Vec3f* out) {
    StringSpan s;
    if (expanded(name, true, &s)) {
        float c[3];
        toFloats(s.text, s.length, c, 3);
        *out = Vec3f(c[0], c[1], c[2]);
    }
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::attr(const char* name, Vec4f* out) {
    StringSpan s;
    if (expanded(name, true, &s)) {
        float c[4];
        toFloats(s.text, s.length, c, 4);
        *out = Vec4f(c[0], c[1], c[2], c[3]);
    }
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::rawAttr(const char* name, StringSpan* out) {
    // No expansion: references come back as written, and *out is left alone when the attribute is
    // absent.
    if (const QuickXmlAttribute* a = findAttr(name)) *out = StringSpan(a->value, a->valueLength);
    return *this;
}

// ---------------------------------------------------------------------------
// Variable bindings

StringSpan QuickXmlTreeVisitor::frameName(VisitorFrame& f) {
    // A zero length means not looked up yet; the first "name" attribute is cached in the frame.
    // Moving to a sibling clears the cache.
    if (f.nameLength == 0 && f.current) {
        for (const QuickXmlAttribute& a : f.current->attributes) {
            if (sameName(a.name, a.nameLength, "name", 4)) {
                f.nameText = a.value;
                f.nameLength = a.valueLength;
                break;
            }
        }
    }
    return StringSpan(f.nameText, size_t(f.nameLength));
}

// The object key is the element's own name. For a leaf below the root, the nearest named ancestor
// becomes the object and the own name becomes the element key: reading on <color name="tint"/>
// inside <light name="sun"> gives "sun" and "tint". Without a named ancestor, the element key is
// empty; an unnamed element yields no keys.
bool QuickXmlTreeVisitor::bindingKeys(String* objectName, String* elementName) {
    if (frames.empty()) return false;
    StringSpan own = frameName(frames.last());
    if (own.length == 0) return false;
    QuickXmlNode* node = frames.last().current;
    if (node->children.empty() && frames.size() > 1) {
        // Starting at size - 1 with a post-decrement visits frames size - 2 down to 0, skipping
        // the current one.
        for (size_t i = frames.size() - 1; i-- > 0;) {
            StringSpan above = frameName(frames[i]);
            if (above.length) {
                *objectName = String(above.text, 0, above.length);
                *elementName = String(own.text, 0, own.length);
                return true;
            }
        }
    }
    *objectName = String(own.text, 0, own.length);
    *elementName = String();
    return true;
}

// Writes the parsed value into *target and, unless noBind, registers target in two places: a
// binding slot at registry[object].bindings[attribute][element], created on demand, and the
// property behind a whole "@{...}" reference. The returned token undoes both.
RegTokenRet QuickXmlTreeVisitor::varAttr(const char* name, float* target, bool noBind, bool* changed) {
    const QuickXmlAttribute* a = findAttr(name);
    if (!a) return RegTokenRet();

    RefPtr<VariableBinding> binding;
    String objectName, elementName;
    if (!noBind && variableRegistry && bindingKeys(&objectName, &elementName)) {
        RefPtr<Variable>& variable = (*variableRegistry)[objectName];
        // A new Variable takes the current element's name as its type name.
        if (!variable) {
            variable = RefPtr<Variable>(new Variable());
            QuickXmlNode* node = currentNode();
            variable->typeName = String(node->name, 0, node->name ? node->nameLength : 0);
        }
        Variable::ElementMap& elements = variable->bindings[String(name)];
        RefPtr<VariableBinding>& slot = elements[elementName];
        if (!slot) slot = RefPtr<VariableBinding>(new VariableBinding());
        binding = slot;
    }

    StringSpan s;
    RefPtr<Property> property = expandValue(*a, true, &s);
    // noBind only drops the registration; the expansion above still runs and may already have
    // created the property in the table.
    if (noBind) property.reset();
    *target = toFloat(s.text, s.length);

    uint32_t generation = 0;
    if (binding) {
        binding->target = target;
        binding->changed = changed;
        // Each bind bumps the counter and the token keeps its own number: after two binds on one
        // slot (1 then 2), releasing the first token sees 2 and leaves the slot to the newer
        // target.
        generation = ++binding->generation;
    }
    if (property) {
        property->addFloatTarget(target);
        if (changed) property->addChangedFlag(changed);
    }
    // Nothing was registered, so an empty token is returned.
    if (!binding && !property) return RegTokenRet();
    return makeRegToken([binding, property, target, changed, generation]() {
        // A later varAttr on the same key owns the binding now: leave it.
        if (binding && binding->generation == generation) {
            // Accessors still holding this binding are cut loose and deactivated before its target
            // pointers are cleared.
            for (RefPtr<VariableAccessor>& acc : binding->accessors) {
                if (!acc) continue;
                acc->binding = nullptr;
                acc->attached = false;
                acc->active = false;
            }
            binding->target = nullptr;
            binding->changed = nullptr;
        }
        // Property targets are removed whatever the generation, because each registration added
        // its own target.
        if (property) {
            property->removeFloatTarget(target);
            if (changed) property->removeChangedFlag(changed);
        }
    });
}

// Text targets bind only to a property, never to the registry; plain values and embedded
// references return an empty token.
RegTokenRet QuickXmlTreeVisitor::varAttr(const char* name, String* target, bool noBind, bool* changed) {
    const QuickXmlAttribute* a = findAttr(name);
    if (!a) return RegTokenRet();
    StringSpan s;
    RefPtr<Property> property = expandValue(*a, false, &s);
    *target = String(s.text, 0, s.length);
    if (noBind || !property) return RegTokenRet();
    property->addStringTarget(target);
    if (changed) property->addChangedFlag(changed);
    return makeRegToken([property, target, changed]() {
        property->removeStringTarget(target);
        if (changed) property->removeChangedFlag(changed);
    });
}

// ---------------------------------------------------------------------------
// Child values

const QuickXmlAttribute* QuickXmlTreeVisitor::findChildValue(const char* childName, QuickXmlNode** child) {
    // Only the first child with the name counts. *child is set even when it has no "value"
    // attribute, so vectorValue can still read x/y/z/w.
    QuickXmlNode* node = currentNode();
    *child = nullptr;
    if (!node) return nullptr;
    size_t n = std::strlen(childName);
    for (QuickXmlNode* c : node->children) {
        if (!sameName(c->name, c->nameLength, childName, n)) continue;
        *child = c;
        for (const QuickXmlAttribute& a : c->attributes)
            if (sameName(a.name, a.nameLength, "value", 5)) return &a;
        return nullptr;
    }
    return nullptr;
}

TreeVisitor& QuickXmlTreeVisitor::value(const char* childName, String* out) {
    QuickXmlNode* c;
    if (const QuickXmlAttribute* a = findChildValue(childName, &c)) *out = String(a->value, 0, a->valueLength);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::value(const char* childName, int* out) {
    QuickXmlNode* c;
    if (const QuickXmlAttribute* a = findChildValue(childName, &c)) *out = toInt(a->value, a->valueLength);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::value(const char* childName, unsigned* out) {
    QuickXmlNode* c;
    if (const QuickXmlAttribute* a = findChildValue(childName, &c)) *out = unsigned(toInt(a->value, a->valueLength));
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::value(const char* childName, float* out) {
    QuickXmlNode* c;
    if (const QuickXmlAttribute* a = findChildValue(childName, &c)) *out = toFloat(a->value, a->valueLength);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::value(const char* childName, bool* out) {
    QuickXmlNode* c;
    if (const QuickXmlAttribute* a = findChildValue(childName, &c)) *out = toBool(a->value, a->valueLength);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::value(const char* childName, Mat4f* out) {
    QuickXmlNode* c;
    // Reads 16 numbers, each followed by one separator byte; entries past the end of the text
    // become 0.
    if (const QuickXmlAttribute* a = findChildValue(childName, &c)) toFloats(a->value, a->valueLength, out->m, 16);
    return *this;
}

template <int N>
void QuickXmlTreeVisitor::vectorValue(const char* childName, float* components) {
    static const char* const names[4] = {"x", "y", "z", "w"};
    QuickXmlNode* c;
    const QuickXmlAttribute* v = findChildValue(childName, &c);
    // No such child leaves every component untouched.
    if (!c) return;
    bool any = false;
    for (int k = 0; k < N; ++k) {
        for (const QuickXmlAttribute& a : c->attributes) {
            if (sameName(a.name, a.nameLength, names[k], 1)) {
                components[k] = toFloat(a.value, a.valueLength);
                any = true;
                break;
            }
        }
    }
    if (!any && v) toFloats(v->value, v->valueLength, components, N);
}

TreeVisitor& QuickXmlTreeVisitor::value(const char* childName, Vec2f* out) {
    // Prefilled from *out so components absent from the child keep their old values.
    float c[2] = {out->x, out->y};
    vectorValue<2>(childName, c);
    *out = Vec2f(c[0], c[1]);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::value(const char* childName, Vec3f* out) {
    float c[3] = {out->x, out->y, out->z};
    vectorValue<3>(childName, c);
    *out = Vec3f(c[0], c[1], c[2]);
    return *this;
}

TreeVisitor& QuickXmlTreeVisitor::value(const char* childName, Vec4f* out) {
    float c[4] = {out->x, out->y, out->z, out->w};
    vectorValue<4>(childName, c);
    *out = Vec4f(c[0], c[1], c[2], c[3]);
    return *this;
}

// ---------------------------------------------------------------------------
// Navigation

bool QuickXmlTreeVisitor::enter(const char* name) {
    // Enters the first child with the name; its index is recorded, so next() then walks the
    // following siblings whatever their names.
    QuickXmlNode* node = currentNode();
    if (!node) return false;
    size_t n = std::strlen(name);
    for (size_t i = 0; i < node->children.size(); ++i) {
        QuickXmlNode* c = node->children[i];
        if (!sameName(c->name, c->nameLength, name, n)) continue;
        VisitorFrame f;
        f.container = node;
        f.current = c;
        f.index = int32_t(i);
        pushFrame(f);
        return true;
    }
    return false;
}

void QuickXmlTreeVisitor::leave() {
    if (!frames.empty()) frames.pop();
}

bool QuickXmlTreeVisitor::enterFirstChild() {
    QuickXmlNode* node = currentNode();
    if (!node || node->children.empty()) return false;
    VisitorFrame f;
    f.container = node;
    f.current = node->children[0];
    // Index -1 marks "not yet advanced": the first next() keeps child 0 as current and only sets
    // the index to 0, so that child is visited too.
    f.index = -1;
    pushFrame(f);
    return true;
}

bool QuickXmlTreeVisitor::next() {
    if (frames.empty()) return false;
    VisitorFrame& f = frames.last();
    // The cached name belongs to the element being left, so it is dropped before moving.
    f.nameLength = 0;
    f.nameText = nullptr;
    if (!f.container) return false;  // the root frame walks nothing
    // Signed 64-bit comparison, so index -1 compares below size without unsigned wrapping.
    if (int64_t(f.index) + 1 >= int64_t(f.container->children.size())) return false;
    bool first = f.index == -1;
    ++f.index;
    if (!first) f.current = f.container->children[size_t(f.index)];
    return true;
}

String QuickXmlTreeVisitor::name() {
    QuickXmlNode* node = currentNode();
    if (!node || !node->name) return String();
    return String(node->name, 0, node->nameLength);
}

String QuickXmlTreeVisitor::toString() {
    String out;
    // With no frames the whole document is written; otherwise only the current element and what
    // lies below it.
    QuickXmlNode* node = frames.empty() ? document->root() : currentNode();
    if (node) QuickXmlDocument::writeXml(0, node, out);
    return out;
}

// Writes the same text as toString to standard output.
void QuickXmlTreeVisitor::print() { printf("%s", toString().c_str()); }
