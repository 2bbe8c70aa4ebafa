/*
 * Builds a plane from three points, with the unit normal in xyz and the offset in w, and gives a
 * triangle normal left unnormalised.
 */
#include "Math"

Vec4f planeFromPoints(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    Vec3f u = normalize(a - b);
    Vec3f v = normalize(c - b);
    Vec3f n = normalize(cross(v, u));
    return Vec4f(n.x, n.y, n.z, -dot(n, a));
}

Vec3f triangleNormal(const Mat3f& corners) {
    Vec3f p0 = corners.column(0);
    return cross(corners.column(1) - p0, corners.column(2) - p0);
}
