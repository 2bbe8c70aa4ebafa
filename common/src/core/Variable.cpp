/*
 * Accessors write floats into bound fields. getVariableAccessor walks the object, attribute and
 * element maps to a binding and lists a new attached accessor on it. claim makes one accessor the
 * writer, write stores through the binding's target, and read returns the target's value.
 */
#include "core/Variable.h"

RefPtr<VariableAccessor> VariableAccessor::create(const RefPtr<VariableBinding>& binding) {
    RefPtr<VariableAccessor> accessor(new VariableAccessor());
    // Only the raw pointer is kept, so the binding's lifetime rests on the registry.
    accessor->binding = binding.get();
    return accessor;
}

bool VariableAccessor::claim() {
    if (!binding || !binding->target) return false;
    for (RefPtr<VariableAccessor>& a : binding->accessors)
        if (a) a->active = false;
    active = true;
    return true;
}

void VariableAccessor::write(float v) {
    if (!active || !binding || !binding->target) return;
    *binding->target = v;
    if (binding->changed) *binding->changed = true;
}

float VariableAccessor::read(float fallback) const {
    // An accessor made by create() alone is never attached, so it always reads the fallback.
    if (!attached || !binding || !binding->target) return fallback;
    return *binding->target;
}

RefPtr<VariableAccessor> getVariableAccessor(VariableRegistry* registry, const String& objectName,
                                             const String& elementName, const String& attributeName) {
    if (!registry) return RefPtr<VariableAccessor>();
    VariableRegistry::Entry* obj = registry->find(objectName);
    if (!obj || !obj->value) return RefPtr<VariableAccessor>();
    Variable::ElementMap* elements = nullptr;
    if (auto* e = obj->value->bindings.find(attributeName)) elements = &e->value;
    if (!elements) return RefPtr<VariableAccessor>();
    Variable::ElementMap::Entry* b = elements->find(elementName);
    if (!b || !b->value) return RefPtr<VariableAccessor>();
    RefPtr<VariableAccessor> accessor = VariableAccessor::create(b->value);
    accessor->attached = true;
    // Each call lists one more accessor, so repeated lookups of the same key add entries rather
    // than reuse one.
    b->value->accessors.push_back(accessor);
    return accessor;
}
