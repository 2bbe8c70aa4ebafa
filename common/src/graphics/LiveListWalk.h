#pragma once
// A walk over the graphics engine's lists that survives changes to the list
// made by the visited objects.
#include "Vector"

// Calls fn for every element in order while fn may add or remove elements:
// the bound is read again at every step, and when the element just visited
// is no longer at its place (it or an element before it was removed) the
// same index is visited again, so that nothing is skipped or visited twice.
template <class T, class F>
void forEachLive(Vector<T*, 10>& list, F fn) {
    size_t i = 0;
    while (i < list.size()) {
        T* item = list.data[i];
        fn(item);
        if (i < list.size() && list.data[i] == item) ++i;
    }
}
