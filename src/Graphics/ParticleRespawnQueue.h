#pragma once
// ParticleRespawnQueue: finds, without walking the whole pool, the dead
// particles that a scan from index 0 would respawn first: the dead ones of
// lowest index.
//
// Every pool index is in one of two places. Dead indices sit in a min-heap;
// the others sit in a queue in the order of their start times, which is the
// order in which they die while the clock runs forward. Each frame the
// front of the queue that has died moves to the heap, and a respawn takes
// the smallest index from the heap and appends it to the queue with the
// current clock as start time.
//
// The order of the queue holds only while the clock never goes back and
// only the respawns change start times; anything else (a clock moved back,
// particles written by other code) needs rebuild, which sorts the pool once.
// Nothing is allocated after the first rebuild for a given pool size.
#include <cstdint>

#include "Vector"

class ParticleRespawnQueue {
public:
    // Sorts indices 0 .. count - 1 by the start times (the stride-th float
    // of each record) into the queue; the heap starts empty.
    void rebuild(const float* startTimes, size_t stride, uint32_t count);
    // Moves every queued index whose start time is below threshold to the
    // dead heap.
    void collectDead(const float* startTimes, size_t stride, float threshold);
    bool hasDead() const { return !dead.empty(); }
    // The smallest dead index, now counted as born at startTime at the back
    // of the queue. The heap must not be empty.
    uint32_t respawnLowest(float startTime);
    uint32_t size() const { return count; }
    // False once a respawn was older than a living particle (a clock moved
    // back after the rebuild): the queue then needs a rebuild.
    bool ordered() const { return inOrder; }

private:
    uint32_t count = 0;
    // Min-heap of dead indices.
    Vector<uint32_t> dead;
    // Ring of the living indices, oldest first.
    Vector<uint32_t> queue;
    uint32_t head = 0;
    uint32_t queued = 0;
    float backTime = 0.0f;
    bool inOrder = true;
};
