/*
 * Keeps every pool index in exactly one of two places: a ring of living indices ordered by start
 * time, or a min-heap of dead ones. rebuild fills the ring, collectDead moves the expired front of
 * the ring to the heap, and respawnLowest moves the heap's smallest index to the back of the ring.
 */
#include "Graphics/ParticleRespawnQueue.h"

#include <algorithm>
#include <functional>

void ParticleRespawnQueue::rebuild(const float* startTimes, size_t stride, uint32_t n) {
    count = n;
    dead.clear();
    dead.reserve(n);
    queue.clear();
    queue.reserve(n);
    for (uint32_t i = 0; i < n; ++i) queue.push_back(i);
    // Equal start times keep index order, so the heap fills in index order.
    std::stable_sort(queue.data, queue.data + n, [startTimes, stride](uint32_t a, uint32_t b) {
        return startTimes[a * stride] < startTimes[b * stride];
    });
    head = 0;
    queued = n;
    inOrder = true;
    backTime = n > 0 ? startTimes[queue.data[n - 1] * stride] : 0.0f;
}

void ParticleRespawnQueue::collectDead(const float* startTimes, size_t stride, float threshold) {
    while (queued > 0) {
        uint32_t index = queue.data[head];
        if (!(startTimes[index * stride] < threshold)) break;
        head = head + 1 == count ? 0 : head + 1;
        --queued;
        dead.push_back(index);
        std::push_heap(dead.data, dead.data + dead.size(), std::greater<uint32_t>());
    }
}

uint32_t ParticleRespawnQueue::respawnLowest(float startTime) {
    std::pop_heap(dead.data, dead.data + dead.size(), std::greater<uint32_t>());
    uint32_t index = dead.pop();
    // The slot after the back is free: with the heap not empty, queued is below count.
    uint32_t tail = head + queued;
    if (tail >= count) tail -= count;
    queue.data[tail] = index;
    // A respawn born before the current back breaks the order; ordered() then reports false.
    if (queued > 0 && startTime < backTime) inOrder = false;
    ++queued;
    backTime = startTime;
    return index;
}
