/*
 * Converts between degree axis-angle pairs, quaternions and rotation matrices. The matrix forms
 * and toAxisAngle assume the quaternion has unit length.
 */
#include "Quatf"

#include <cmath>

namespace {

const double kPi = 3.141592653589793;

}  // namespace

Quatf& Quatf::fromAxisAngle(const AxisAngle& aa) {
    double a = aa.angle;
    if (aa.angle < -360.0f || aa.angle > 360.0f) {
        // Whole turns off, keeping the fraction and the sign (370 -> 10,
        // -370 -> -10). fmod of the whole part is the integer remainder,
        // without an integer conversion that huge angles would overflow.
        double whole;
        double frac = std::modf(std::fabs(a), &whole);
        a = std::fmod(whole, 360.0) + frac;
        if (aa.angle < 0.0f) a = -a;
    }
    // A negative angle is raised by a full turn: -90 becomes 270, a half angle of 135 degrees. The
    // result is the negated quaternion of -90, which is the same rotation.
    if (aa.angle < 0.0f) a += 360.0;
    double h = a / 180.0 * kPi * 0.5;
    double s = std::sin(h);
    double c = std::cos(h);
    Vec3f axis = normalize(aa.axis);
    x = float(axis.x * s);
    y = float(axis.y * s);
    z = float(axis.z * s);
    w = float(c);
    // Dividing by the length removes float rounding left over from scaling the unit axis by sin
    // and cos.
    float len = std::sqrt(x * x + y * y + z * z + w * w);
    x /= len;
    y /= len;
    z /= len;
    w /= len;
    return *this;
}

AxisAngle Quatf::toAxisAngle() const {
    AxisAngle r(0.0f, 0.0f, 0.0f, 0.0f);
    if (w > 0.99999 || w < -0.99999) {
        r.axis = Vec3f(1.0f, 0.0f, 0.0f);
        return r;
    }
    // A w near 0 is a half turn. The angle is 180, and the axis is the vector part, or z when that
    // part is too short to normalise.
    if (w > -0.001 && w < 0.001) {
        r.angle = 180.0f;
        float sq = x * x + y * y + z * z;
        if (sq > 0.001) {
            float len = std::sqrt(sq);
            r.axis = Vec3f(x / len, y / len, z / len);
        } else {
            r.axis = Vec3f(0.0f, 0.0f, 1.0f);
        }
        return r;
    }
    const double kDegreesPerHalfRadian = 114.59155902616465;  // 360 / pi
    // The angle is twice acos(w) in degrees: w = 0.5 gives 120, and w = -0.5 gives -120 about the
    // same axis.
    if (w > 0.0f)
        r.angle = float(std::acos(double(w)) * kDegreesPerHalfRadian);
    else
        r.angle = float(std::acos(-double(w)) * -kDegreesPerHalfRadian);
    // For a unit quaternion, sqrt(1 - w*w) is the sine of the half angle.
    float inv = 1.0f / std::sqrt(1.0f - w * w);
    r.axis = Vec3f(x * inv, y * inv, z * inv);
    return r;
}

Mat3f Quatf::toMat3f() const {
    Mat3f r;
    r(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    r(1, 0) = 2.0f * (x * y + z * w);
    r(2, 0) = 2.0f * (x * z - y * w);
    r(0, 1) = 2.0f * (x * y - z * w);
    r(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    r(2, 1) = 2.0f * (y * z + x * w);
    r(0, 2) = 2.0f * (x * z + y * w);
    r(1, 2) = 2.0f * (y * z - x * w);
    r(2, 2) = 1.0f - 2.0f * (x * x + y * y);
    return r;
}

Mat4f Quatf::toMat4f() const {
    Mat3f b = toMat3f();
    Mat4f r;
    r.identity();
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r(row, c) = b(row, c);
    return r;
}
