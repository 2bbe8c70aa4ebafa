#pragma once
// The common root of everything that can be drawn. It has no operations of
// its own; GraphicsBase builds on it.

class Renderable {
public:
    virtual ~Renderable() {}
};
