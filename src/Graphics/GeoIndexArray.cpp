/*
 * Stores indices as raw bytes in one heap block, writing and reading each one through memcpy at
 * count × element size, so the same code serves 2- and 4-byte indices; push doubles the block when
 * the next index would not fit, and reserve grows it once to an exact size.
 */
#include "Graphics/GeoIndexArray.h"

#include <cstring>

#include "KvAssert"

namespace {
const char* const kFile = "src/Graphics/GeoIndexArray";
const int kInitialBytes = 1024;
}  // namespace

GeoIndexArray::GeoIndexArray(bool sixteen)
    : sixteenBit(sixteen),
      elementSize(sixteen ? 2 : 4),
      block(new uint8_t[kInitialBytes]),
      capacityBytes(kInitialBytes),
      _count(0) {}

GeoIndexArray::~GeoIndexArray() { delete[] block; }

void GeoIndexArray::grow(int newCapacityBytes) {
    uint8_t* fresh = new uint8_t[size_t(newCapacityBytes)];
    // Only the filled indices are copied, and grow is only ever called with a capacity above the
    // current one, so they always fit.
    std::memcpy(fresh, block, size_t(_count) * size_t(elementSize));
    delete[] block;
    block = fresh;
    capacityBytes = newCapacityBytes;
}

void GeoIndexArray::reserve(int n) {
    if (n * elementSize > capacityBytes) grow(n * elementSize);
}

void GeoIndexArray::push(int value) {
    if ((_count + 1) * elementSize > capacityBytes) grow(2 * capacityBytes);
    if (sixteenBit) {
        KV_ASSERT(value >= 0 && value <= 0xFFFF, kFile, "push");
        uint16_t v = uint16_t(value);
        std::memcpy(block + size_t(_count) * 2, &v, 2);
    } else {
        int32_t v = value;
        std::memcpy(block + size_t(_count) * 4, &v, 4);
    }
    ++_count;
}

int GeoIndexArray::get(int i) const {
    KV_ASSERT(i >= 0 && i < _count, kFile, "get");
    if (sixteenBit) {
        uint16_t v;
        std::memcpy(&v, block + size_t(i) * 2, 2);
        return int(v);
    }
    int32_t v;
    std::memcpy(&v, block + size_t(i) * 4, 4);
    return v;
}
