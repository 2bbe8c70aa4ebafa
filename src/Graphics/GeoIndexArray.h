#pragma once
// The triangle list of one geometry batch: 16-bit (or 32-bit) indices in one
// owned block that grows by doubling, ready for glBufferData.
#include <cstdint>

#include "gl/GLDefs.h"

class GeoIndexArray {
public:
    explicit GeoIndexArray(bool sixteenBit = true);
    ~GeoIndexArray();
    GeoIndexArray(const GeoIndexArray&) = delete;
    GeoIndexArray& operator=(const GeoIndexArray&) = delete;

    // Appends one index. A 16-bit array takes only values 0 .. 65535: a
    // larger value would be stored as its low 16 bits and name the wrong
    // vertex, so it stops the program instead (generators split batches
    // before that can happen).
    void push(int value);
    // Makes room for at least n indices in one allocation.
    void reserve(int n);

    int count() const { return _count; }
    int get(int i) const;
    int bytes() const { return _count * elementSize; }
    const void* data() const { return block; }
    // The index type glDrawElements reads.
    GLenum glType() const { return sixteenBit ? GLenum(GL_UNSIGNED_SHORT) : GLenum(GL_UNSIGNED_INT); }
    int capacity() const { return capacityBytes; }

    const bool sixteenBit;
    const int elementSize;

private:
    void grow(int newCapacityBytes);

    uint8_t* block;
    int capacityBytes;
    int _count;
};
