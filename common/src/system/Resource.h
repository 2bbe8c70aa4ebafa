#pragma once
// Resource: a named, read-only block of bytes that a reader gets from the
// System. Readers work from getData and getSize only; what follows the bytes
// in memory is not part of the resource.
#include <cstdint>

#include "String"

// Where a resource's bytes come from.
struct ResourceOrigin {
    String package;   // mount in which the resource was found
    String file;      // package file holding the bytes, or the mounted folder for a loose file
    uint64_t offset;  // position of the first byte in that file
    uint64_t size;    // number of bytes
};

class Resource {
public:
    virtual ~Resource() {}
    // Path inside its mount, as it was looked up (localized part included).
    virtual const String& getName() const = 0;
    virtual const uint8_t* getData() const = 0;
    virtual uint64_t getSize() const = 0;
    virtual ResourceOrigin describe() const = 0;
};
