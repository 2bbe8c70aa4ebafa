#pragma once
// MeshData: the geometry of one mesh file, shared through the graphics
// engine's mesh cache by every mesh loaded from that file. The binary mesh
// loader fills it in.

class MeshData {
public:
    virtual ~MeshData() {}
};
