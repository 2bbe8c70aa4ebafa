/*
 * Builds and combines 4x4 float transforms stored as sixteen floats in m. The static makers start
 * from the identity or from zeros and write only the elements they need. identity, setRotation and
 * rotate change a matrix in place and return it, so calls can be chained. Angles are taken in
 * degrees and turned into radians in double before the sine and cosine are narrowed to float.
 */
#include "Mat4f"

#include <cmath>

namespace {

// Kept in double so that each degree-to-radian conversion keeps full precision until the result is
// narrowed.
const double kPi = 3.141592653589793;

}  // namespace

Mat4f& Mat4f::identity() {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return *this;
}

Mat4f Mat4f::translation(const Vec3f& t) {
    Mat4f r;
    r.identity();
    // The offset goes into elements 12 to 14, the same layout perspective uses when it puts -1 in
    // element 11.
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Mat4f Mat4f::scaling(const Vec3f& s) {
    Mat4f r;
    r.identity();
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

Mat4f Mat4f::rotation(const Vec3f& axis, float degrees) {
    Mat4f r;
    r.setRotation(axis, degrees);
    return r;
}

Mat4f& Mat4f::setRotation(const Vec3f& axis, float degrees) {
    identity();
    // A zero angle returns the identity before the axis is normalised, so a zero axis with zero
    // degrees still yields the identity.
    if (degrees == 0.0f) return *this;
    Vec3f a = normalize(axis);
    double theta = double(degrees) / 180.0 * kPi;
    float s = float(std::sin(theta));
    float c = float(std::cos(theta));
    float t = 1.0f - c;
    // Axis-angle rotation with t = 1 - cos. For axis (0,0,1) at 90 degrees, s is 1 and c is about
    // 0, so (1,0) becomes 1, (0,1) becomes -1, (0,0) and (1,1) are about 0, and (2,2) is 1.
    const float x = a.x, y = a.y, z = a.z;
    (*this)(0, 0) = x * x * t + c;
    (*this)(1, 0) = x * y * t + z * s;
    (*this)(2, 0) = x * z * t - y * s;
    (*this)(0, 1) = x * y * t - z * s;
    (*this)(1, 1) = y * y * t + c;
    (*this)(2, 1) = y * z * t + x * s;
    (*this)(0, 2) = x * z * t + y * s;
    (*this)(1, 2) = y * z * t - x * s;
    (*this)(2, 2) = z * z * t + c;
    return *this;
}

Mat4f& Mat4f::rotate(const Vec3f& axis, float degrees) {
    if (degrees == 0.0f) return *this;
    *this = *this * rotation(axis, degrees);
    return *this;
}

Mat4f Mat4f::lookAt(const Vec3f& eye, const Vec3f& target, const Vec3f& up) {
    // f runs from eye to target, s = f x up, and u = s x f is up made square to both. up must not
    // be parallel to target - eye.
    Vec3f f = normalize(target - eye);
    Vec3f s = normalize(cross(f, up));
    Vec3f u = cross(s, f);
    Mat4f r;
    r.identity();
    r(0, 0) = s.x;
    r(0, 1) = s.y;
    r(0, 2) = s.z;
    r(1, 0) = u.x;
    r(1, 1) = u.y;
    r(1, 2) = u.z;
    r(2, 0) = -f.x;
    r(2, 1) = -f.y;
    r(2, 2) = -f.z;
    // Rows 0 to 2 hold s, u and -f, and the result is combined with a translation by -eye.
    return r * translation(-eye);
}

Mat4f Mat4f::perspective(double fovy, double aspect, double zNear, double zFar) {
    // f is the cotangent of half the vertical field of view, with the tangent taken in float. For
    // fovy 90 the tangent is 1, so f = 1, and aspect 2 makes element 0 equal 0.5.
    double f = 1.0 / double(std::tan(float(fovy * kPi / 180.0 * 0.5)));
    Mat4f r;
    for (int i = 0; i < 16; ++i) r.m[i] = 0.0f;
    r.m[0] = float(f / aspect);
    r.m[5] = float(f);
    // zNear and zFar must differ. With zNear 1 and zFar 100, element 10 is 101 / -99, about -1.02,
    // and element 14 is 200 / -99, about -2.02.
    r.m[10] = float((zNear + zFar) / (zNear - zFar));
    r.m[11] = -1.0f;
    r.m[14] = float(2.0 * zFar * zNear / (zNear - zFar));
    return r;
}

Mat4f Mat4f::inverse() const {
    // Cofactors of the transpose (the adjugate), element by element.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];

    // The determinant expands along elements 0 to 3, reusing the cofactors already in inv[0],
    // inv[4], inv[8] and inv[12]. Every adjugate element is then divided by it.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    Mat4f r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}
