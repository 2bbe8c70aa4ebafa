#include "gl/ShaderUniform.h"

#include <cstring>

bool ShaderUniform::update(const void* value, size_t size) {
    if (cache.size() == size && std::memcmp(cache.begin(), value, size) == 0) return false;
    if (cache.size() != size) cache.resize(size);
    std::memcpy(cache.begin(), value, size);
    return true;
}
