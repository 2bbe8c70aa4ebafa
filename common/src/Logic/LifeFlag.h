#pragma once
// A shared cell that tells registration tokens whether the object they
// registered with still exists. The owner clears it in its destructor; a
// token released later then does nothing instead of reaching freed memory.
#include "RefPtr"

struct LifeFlag {
    bool alive = true;
};

typedef RefPtr<LifeFlag> LifeFlagRef;
