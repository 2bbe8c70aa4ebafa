#pragma once
// Large blocks that are filled once and freed soon after: vertex lists made
// on a worker, the storage of a big document. Each is mapped on its own,
// starting on a 2 MB boundary, and offered to the kernel as transparent huge
// pages, so that filling it faults in 2 MB at a time instead of 4 KB. A
// page fault costs microseconds on a virtual machine: filling a 70 MB vertex
// list took some 18,000 of them, most of the time it took. Without huge
// pages the block works all the same.
#include <cstddef>
#include <cstdint>

const size_t kLargeBlockBytes = size_t(2) << 20;

// The bytes a block of `bytes` holds in the address space: whole 2 MB units
// when the last one would be at least 3/4 full (so that it can be a huge page
// as well), else whole 4 KB pages. Blocks under 1 MB come from the heap.
size_t largeBlockSpan(size_t bytes);

// A block of at least `bytes` (2 MB aligned from 1 MB up); null when the
// memory cannot be had.
void* allocLargeBlock(size_t bytes);

// Frees a block of allocLargeBlock; `bytes` is the size it was asked with.
void freeLargeBlock(void* block, size_t bytes);

// A list of trivially copyable values in one large block: the few calls the
// generated vertex lists need, nothing more.
template <class T>
class LargeArray {
public:
    LargeArray() {}
    ~LargeArray() { clear(); }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;

    // n values, the first ones kept; shrinking keeps the storage. False
    // when a larger block cannot be had (the list is then unchanged).
    bool resize(size_t n) {
        if (n > cap) {
            if (n > SIZE_MAX / sizeof(T)) return false;
            T* fresh = static_cast<T*>(allocLargeBlock(n * sizeof(T)));
            if (!fresh) return false;
            for (size_t i = 0; i < count; ++i) fresh[i] = values[i];
            release();
            values = fresh;
            cap = n;
        }
        count = n;
        return true;
    }
    // Frees the block, not only the count.
    void clear() {
        release();
        values = nullptr;
        count = cap = 0;
    }
    size_t size() const { return count; }
    size_t capacity() const { return cap; }
    bool empty() const { return count == 0; }
    T& operator[](size_t i) { return values[i]; }
    const T& operator[](size_t i) const { return values[i]; }

private:
    void release() {
        if (values) freeLargeBlock(values, cap * sizeof(T));
    }

    T* values = nullptr;
    size_t count = 0;
    size_t cap = 0;
};
