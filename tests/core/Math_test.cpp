/*
 * Checks the math library's vector, matrix and quaternion types against hand-worked values and
 * against one another. The helpers at the top build matrices from rows written as on paper and
 * compare them element by element, so most tests do not depend on the storage order;
 * StorageIsColumnMajor pins that order down on its own. Matrices are checked both as stored
 * numbers and by where they send sample points, and the quaternion tests tie fromAxisAngle,
 * toAxisAngle and toMat4f back to Mat4f::rotation and to the matrix product. A tolerance of zero
 * demands an exact float result, and a memcmp check demands identical bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Math"

namespace {

// A matrix written the way it reads on paper: rows[r][c] is (row r, column c).
Mat4f fromRows(const float (&rows)[4][4]) {
    Mat4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = rows[r][c];
    return m;
}

// Compares through m(r, c), so the expected table is read by rows whatever the layout, and the
// streamed position names the first element that differs.
void expectMatNear(const Mat4f& actual, const float (&rows)[4][4], float tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual(r, c), rows[r][c], tol) << "element (" << r << ", " << c << ")";
}

void expectVecNear(const Vec3f& a, const Vec3f& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectQuatNear(const Quatf& a, const Quatf& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

// Rows of the 4x4 identity, the target for a matrix multiplied by its inverse in either order.
const float kIdentityRows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

TEST(Mat4f, StorageIsColumnMajor) {
    Mat4f t = Mat4f::translation(Vec3f(7, 8, 9));
    // Element (r, c) sits at index 4 * c + r, so the translation in column 3 fills indices 12 to
    // 14 and the last row's 1 lands at 15.
    EXPECT_EQ(t[12], 7.0f);
    EXPECT_EQ(t[13], 8.0f);
    EXPECT_EQ(t[14], 9.0f);
    EXPECT_EQ(t[15], 1.0f);
    EXPECT_EQ(t[3], 0.0f);  // row 3 of column 0
    Mat4f m = fromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    // The rows 1 to 16 are stored down each column, so column 0 holds 1, 5, 9, 13.
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    EXPECT_EQ(std::memcmp(m.data(), expected, sizeof expected), 0);
}

TEST(Mat4f, RotationMapsPointsRightHanded) {
    struct Case {
        Vec3f axis;
        float degrees;
        Vec3f in;
        Vec3f out;
    } cases[] = {
        {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},   {{0, 0, 2}, 90, {1, 0, 0}, {0, 1, 0}},  // the axis is normalised
        {{1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},   {{0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, -90, {1, 0, 0}, {0, -1, 0}}, {{0, 0, 1}, 180, {1, 2, 3}, {-1, -2, 3}},
        {{1, 1, 1}, 120, {1, 0, 0}, {0, 1, 0}},  // turns the axes into each other
        {{0, 0, 0}, 60, {2, 4, 6}, {1, 2, 3}},   // zero axis: diagonal cos 60
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis (" << c.axis.x << ", " << c.axis.y << ", " << c.axis.z << ") by "
                                        << c.degrees);
        // Each input is transformed as a point with w = 1; for a right-handed turn, 90 degrees
        // about z takes x to y, 90 about x takes y to z, and 120 about (1, 1, 1) cycles x to y.
        expectVecNear(Mat4f::rotation(c.axis, c.degrees).transform(c.in, 1.0f), c.out, 1e-6f);
    }
}

TEST(Mat4f, RotationByZeroIsExactIdentity) {
    Mat4f r = Mat4f::rotation(Vec3f(0.3f, 0.4f, 0.5f), 0.0f);
    Mat4f id;
    id.identity();
    // memcmp compares bits, so even a -0 where the identity holds +0 would fail.
    EXPECT_EQ(std::memcmp(r.data(), id.data(), sizeof r.m), 0);
}

TEST(Mat4f, RotateMultipliesFromTheRightAndZeroChangesNothing) {
    Mat4f m = fromRows({{0.1f, 2.3f, -4.5f, 6.7f}, {8.9f, 0.12f, 3.4f, 5.6f}, {7.8f, 9.1f, 0.23f, 4.5f}, {0, 0, 0, 1}});
    Mat4f same = m;
    same.rotate(Vec3f(1, 2, 3), 0.0f);
    // A zero angle must leave every bit of m as it was.
    EXPECT_EQ(std::memcmp(same.data(), m.data(), sizeof m.m), 0);

    Mat4f turned = m;
    turned.rotate(Vec3f(1, 2, 3), 33.0f);
    Mat4f expected = m * Mat4f::rotation(Vec3f(1, 2, 3), 33.0f);
    // rotate must equal m times the rotation matrix bit for bit, so the turn is appended on the
    // right and acts on points before m's own transform.
    EXPECT_EQ(std::memcmp(turned.data(), expected.data(), sizeof m.m), 0);
}

TEST(Mat4f, ProductMatchesHandComputedValues) {
    Mat4f a = fromRows({{1, 0, 2, 1}, {0, 3, 0, -1}, {4, 0, 1, 2}, {0, 0, 0, 1}});
    Mat4f b = fromRows({{2, 1, 0, 0}, {0, 1, -1, 3}, {1, 0, 2, 0}, {0, 0, 0, 1}});
    // Small integers multiply exactly, hence tolerance 0; entry (0, 0) is 1*2 + 0*0 + 2*1 + 1*0 =
    // 4 and entry (1, 3) is 0*0 + 3*3 + 0*0 + (-1)*1 = 8.
    expectMatNear(a * b, {{4, 1, 4, 1}, {0, 3, -3, 8}, {9, 4, 2, 2}, {0, 0, 0, 1}}, 0.0f);
}

TEST(Mat4f, ProductAppliesTheRightFactorFirst) {
    Mat4f t = Mat4f::translation(Vec3f(1, 2, 3));
    Mat4f s = Mat4f::scaling(Vec3f(2, 2, 2));
    // T * S scales, then translates; S * T translates, then scales.
    expectVecNear((t * s).transform(Vec3f(1, 1, 1), 1.0f), Vec3f(3, 4, 5), 0.0f);
    // Translated first, (1, 1, 1) becomes (2, 3, 4) and is then doubled to (4, 6, 8); scaled first
    // it is (2, 2, 2), plus (1, 2, 3) gives (3, 4, 5).
    expectVecNear((s * t).transform(Vec3f(1, 1, 1), 1.0f), Vec3f(4, 6, 8), 0.0f);
}

TEST(Mat4f, TransformAndVectorProductUseW) {
    Mat4f m = Mat4f::translation(Vec3f(10, 20, 30)) * Mat4f::scaling(Vec3f(1, 2, 3));
    // The point (1, 1, 1) is scaled to (1, 2, 3) and then moved by (10, 20, 30) to (11, 22, 33).
    expectVecNear(m.transform(Vec3f(1, 1, 1), 1.0f), Vec3f(11, 22, 33), 0.0f);
    expectVecNear(m.transform(Vec3f(1, 1, 1), 0.0f), Vec3f(1, 2, 3), 0.0f);  // a direction ignores the translation
    // w = 2 also scales the translation column: (1, 2, 3) + 2 * (10, 20, 30) = (21, 42, 63), and w
    // stays 2 because the last row is (0, 0, 0, 1).
    Vec4f v = m * Vec4f(1, 1, 1, 2);
    EXPECT_EQ(v.x, 21.0f);
    EXPECT_EQ(v.y, 42.0f);
    EXPECT_EQ(v.z, 63.0f);
    EXPECT_EQ(v.w, 2.0f);
    // No division by the resulting w: a projected point keeps its clip-space coordinates.
    Vec3f clip = Mat4f::perspective(90, 1, 1, 3).transform(Vec3f(1, 1, -2), 1.0f);
    // With fov 90 and aspect 1 the x and y scales are 1, and z becomes (3 + 1) / (1 - 3) * -2 + 2
    // * 3 * 1 / (1 - 3) = 4 - 3 = 1, while the w that is dropped would be 2.
    expectVecNear(clip, Vec3f(1, 1, 1), 1e-6f);
}

TEST(Mat4f, LookAt) {
    Mat4f v = Mat4f::lookAt(Vec3f(1, 2, 3), Vec3f(4, 2, -1), Vec3f(0, 1, 0));
    // Forward is (4, 2, -1) - (1, 2, 3) = (3, 0, -4) over its length 5, so (0.6, 0, -0.8); right
    // is forward x up = (0.8, 0, 0.6); row 2 is minus forward; each translation is minus that
    // row's dot with the eye, for example -(0.8 * 1 + 0.6 * 3) = -2.6.
    expectMatNear(v, {{0.8f, 0, 0.6f, -2.6f}, {0, 1, 0, -2}, {-0.6f, 0, 0.8f, -1.8f}, {0, 0, 0, 1}}, 1e-6f);
    // The eye goes to the origin and the target onto the -z axis.
    expectVecNear(v.transform(Vec3f(1, 2, 3), 1.0f), Vec3f(0, 0, 0), 1e-6f);
    // The target lies 5 units ahead of the eye, so it lands at z = -5; the looser tolerance leaves
    // room for the longer chain of rounding.
    expectVecNear(v.transform(Vec3f(4, 2, -1), 1.0f), Vec3f(0, 0, -5), 1e-5f);
}

TEST(Mat4f, Perspective) {
    Mat4f p = Mat4f::perspective(60, 2, 1, 100);
    // f = 1 / tan 30 degrees = 1.7320508 scales y and x gets f / aspect = 0.8660254; the depth row
    // holds (100 + 1) / (1 - 100) and 2 * 100 * 1 / (1 - 100).
    expectMatNear(p, {{0.8660254f, 0, 0, 0}, {0, 1.7320508f, 0, 0}, {0, 0, -1.0202020f, -2.0202020f}, {0, 0, -1, 0}},
                  1e-6f);
    // The near plane lands at depth -1, the far plane at +1.
    Vec4f nearPoint = p * Vec4f(0, 0, -1, 1);
    Vec4f farPoint = p * Vec4f(0, 0, -100, 1);
    // At z = -1 the depth row gives 1.0202 - 2.0202 = -1 over w = 1; at z = -100 it gives 102.0202
    // - 2.0202 = 100 over w = 100, which is +1.
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);
}

TEST(Mat4f, InverseOfInvertibleMatrices) {
    const Mat4f cases[] = {
        Mat4f::translation(Vec3f(1, -2, 3)) * Mat4f::rotation(Vec3f(1, 2, 3), 40) * Mat4f::scaling(Vec3f(2, 3, 0.5f)),
        Mat4f::lookAt(Vec3f(1, 2, 3), Vec3f(4, 2, -1), Vec3f(0, 1, 0)),
        Mat4f::perspective(60, 1.5, 0.1, 50),
        fromRows({{1, 0, 2, 1}, {0, 3, 0, -1}, {4, 0, 1, 2}, {0, 0, 0, 1}}),
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        // The perspective case has no (0, 0, 0, 1) last row, so the inverse is tested beyond
        // affine matrices.
        expectMatNear(cases[i].inverse() * cases[i], kIdentityRows, 1e-5f);
        expectMatNear(cases[i] * cases[i].inverse(), kIdentityRows, 1e-5f);
    }
}

TEST(Mat4f, InverseOfSingularMatrixIsNotFinite) {
    // Scaling y by 0 gives a zero determinant; the test asks only that some element be non-finite,
    // not which one.
    Mat4f inv = Mat4f::scaling(Vec3f(1, 0, 1)).inverse();
    bool allFinite = true;
    for (float e : inv.m) allFinite = allFinite && std::isfinite(e);
    EXPECT_FALSE(allFinite);
}

TEST(Quatf, HamiltonProduct) {
    Quatf i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    // Quatf takes (x, y, z, w), so i, j and k are the unit imaginaries; i * j = k but j * i = -k,
    // so the order of the product matters, and i * i is -1 in w.
    expectQuatNear(i * j, k, 0.0f);
    expectQuatNear(j * i, Quatf(0, 0, -1, 0), 0.0f);
    expectQuatNear(i * i, Quatf(0, 0, 0, -1), 0.0f);
    // The product's matrix is the product of the matrices: b turns first.
    Quatf a = Quatf().fromAxisAngle(AxisAngle(50, 1, 2, 0));
    Quatf b = Quatf().fromAxisAngle(AxisAngle(-70, 0, 1, 3));
    // Turns of 50 degrees about (1, 2, 0) and -70 about (0, 1, 3) do not commute, so a swapped
    // product order would fail the comparison.
    Mat4f lhs = (a * b).toMat4f();
    Mat4f rhs = a.toMat4f() * b.toMat4f();
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(lhs[e], rhs[e], 1e-6f) << e;
}

TEST(Quatf, FromAxisAngle) {
    // h is sin 45 = cos 45, the half-angle terms of a 90-degree turn, giving (0, 0, sin 45, cos
    // 45) about z.
    const float h = 0.70710678f;
    struct Case {
        AxisAngle in;
        Quatf out;
    } cases[] = {
        {AxisAngle(90, 0, 0, 1), Quatf(0, 0, h, h)},
        {AxisAngle(90, 0, 0, 5), Quatf(0, 0, h, h)},
        {AxisAngle(-90, 0, 0, 1), Quatf(0, 0, h, -h)},
        {AxisAngle(270, 0, 0, 1), Quatf(0, 0, h, -h)},
        {AxisAngle(360, 0, 0, 1), Quatf(0, 0, 0, -1)},
        {AxisAngle(-360, 0, 0, 1), Quatf(0, 0, 0, 1)},
        {AxisAngle(720, 0, 0, 1), Quatf(0, 0, 0, 1)},
        {AxisAngle(180, 1, 0, 0), Quatf(1, 0, 0, 0)},
        {AxisAngle(90, 0, 0, 0), Quatf(0, 0, 0, 1)},    // zero axis: the sign of cos 45
        {AxisAngle(270, 0, 0, 0), Quatf(0, 0, 0, -1)},  // and of cos 135
        {AxisAngle(Vec3f(1, 1, 1), 120), Quatf(0.5f, 0.5f, 0.5f, 0.5f)},
    };
    // The table expects -90 and 270 to give one value, -360 and 720 to give w = 1 while 360 gives
    // w = -1, and a z axis of length 5 the same result as the unit axis; 120 degrees about (1, 1,
    // 1) gives sin 60 / sqrt 3 = 0.5 per axis component and cos 60 = 0.5 as w.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.angle << " degrees about (" << c.in.axis.x << ", " << c.in.axis.y
                                        << ", " << c.in.axis.z << ")");
        expectQuatNear(Quatf().fromAxisAngle(c.in), c.out, 1e-6f);
    }
}

TEST(Quatf, AnglesBeyondAFullTurnGiveTheSameQuaternion) {
    const float groups[][3] = {{10, 370, 10}, {-10, 350, -370}, {10.5f, 370.5f, 730.5f}, {-200, 160, -560}};
    for (const auto& g : groups) {
        Quatf first = Quatf().fromAxisAngle(AxisAngle(g[0], 0.2f, -0.3f, 0.9f));
        for (float angle : g) {
            Quatf q = Quatf().fromAxisAngle(AxisAngle(angle, 0.2f, -0.3f, 0.9f));
            // Compares bits: each angle in a group differs from the first by whole turns, and its
            // quaternion must be identical, not just close or negated.
            EXPECT_EQ(std::memcmp(&q, &first, sizeof q), 0) << angle << " vs " << g[0];
        }
    }
}

TEST(Quatf, HugeWholeTurnsReduceToNoTurn) {
    // Whole turns far beyond any integer type are still taken off exactly.
    const float angles[] = {360.0f * 0x1p60f, 360.0f * 0x1p100f, 720.0f};
    // 2^60 and 2^100 are powers of two, so 360 times each is an exact float whole-turn count.
    for (float angle : angles) {
        Quatf q = Quatf().fromAxisAngle(AxisAngle(angle, 0, 1, 0));
        EXPECT_EQ(q.x, 0.0f) << angle;
        EXPECT_EQ(q.y, 0.0f) << angle;
        EXPECT_EQ(q.z, 0.0f) << angle;
        EXPECT_EQ(q.w, 1.0f) << angle;
    }
}

TEST(Quatf, ToAxisAngle) {
    const float r = 0.57735027f;
    struct Case {
        Quatf in;
        float angle;
        Vec3f axis;
    } cases[] = {
        {Quatf(0, 0, 0, 1), 0, {1, 0, 0}},
        {Quatf(0, 0, 0, -1), 0, {1, 0, 0}},
        {Quatf(1, 0, 0, 0), 180, {1, 0, 0}},
        {Quatf(0, 0, 0.02f, 0.0005f), 180, {0, 0, 1}},  // axis too short to trust
        {Quatf(0, 0.6f, 0.8f, 0.0005f), 180, {0, 0.6f, 0.8f}},
        {Quatf(0.5f, 0.5f, 0.5f, -0.5f), -120, {r, r, r}},
        {Quatf(0.5f, 0.5f, 0.5f, 0.5f), 120, {r, r, r}},
        {Quatf(0, 0, 0.70710678f, 0.70710678f), 90, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.in.x << ", " << c.in.y << ", " << c.in.z << ", " << c.in.w << ")");
        // The cases expect the sign of the angle to follow w: (0.5, 0.5, 0.5, -0.5) reads as -120
        // and its +0.5 twin as 2 * acos 0.5 = 120, while w = -1 reads as 0 with the default axis
        // (1, 0, 0).
        AxisAngle aa = c.in.toAxisAngle();
        EXPECT_NEAR(aa.angle, c.angle, 1e-4f);
        expectVecNear(aa.axis, c.axis, 1e-5f);
    }
}

TEST(Quatf, MatrixMatchesTheRotationMatrix) {
    const AxisAngle cases[] = {AxisAngle(90, 0, 0, 1), AxisAngle(-35, 1, 2, 3), AxisAngle(200, 0, 1, 0),
                               AxisAngle(0, 1, 0, 0)};
    for (const AxisAngle& aa : cases) {
        SCOPED_TRACE(aa.angle);
        Quatf q = Quatf().fromAxisAngle(aa);
        Mat4f fromQuat = q.toMat4f();
        Mat4f direct = Mat4f::rotation(aa.axis, aa.angle);
        // The quaternion route and the axis-angle matrix must agree to 1e-6 element by element,
        // the zero-angle and 200-degree cases included.
        for (int e = 0; e < 16; ++e) EXPECT_NEAR(fromQuat[e], direct[e], 1e-6f) << e;
        Mat3f m3 = q.toMat3f();
        // toMat3f is checked by its effect on a direction, compared with the 4x4 transform at w =
        // 0 so that translation cannot enter.
        expectVecNear(m3 * Vec3f(1, 2, 3), direct.transform(Vec3f(1, 2, 3), 0.0f), 1e-5f);
    }
}

TEST(Vec3f, Operators) {
    Vec3f a(1, 2, 3), b(4, 5, 6);
    expectVecNear(a + b, Vec3f(5, 7, 9), 0.0f);
    expectVecNear(a - b, Vec3f(-3, -3, -3), 0.0f);
    // * between two Vec3f multiplies component-wise, (1*4, 2*5, 3*6), and is separate from dot.
    expectVecNear(a * b, Vec3f(4, 10, 18), 0.0f);
    expectVecNear(a * 2.0f, Vec3f(2, 4, 6), 0.0f);
    expectVecNear(b / 2.0f, Vec3f(2, 2.5f, 3), 0.0f);
    // a x b = (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    expectVecNear(cross(a, b), Vec3f(-3, 6, -3), 0.0f);
    expectVecNear(cross(Vec3f(1, 0, 0), Vec3f(0, 1, 0)), Vec3f(0, 0, 1), 0.0f);
    EXPECT_EQ(dot(a, b), 32.0f);
    // sqrt(4 + 9 + 36) = 7 exactly, so EXPECT_EQ can be used.
    EXPECT_EQ(Vec3f(2, 3, 6).length(), 7.0f);
    Vec3f c(1, 1, 1);
    c += a;
    c *= 0.5f;
    // (1, 1, 1) + (1, 2, 3) = (2, 3, 4), halved to (1, 1.5, 2).
    expectVecNear(c, Vec3f(1, 1.5f, 2), 0.0f);
    expectVecNear(Vec3f(4), Vec3f(4, 4, 4), 0.0f);
    expectVecNear(Vec3f(), Vec3f(0, 0, 0), 0.0f);
    Vec3f n = -Vec3f(0, 1, 0);
    EXPECT_TRUE(std::signbit(n.x));  // 0 becomes -0
    EXPECT_EQ(n.y, -1.0f);
}

TEST(Vec3f, Normalize) {
    Vec3f v(3, 0, 4);
    v.normalize();
    expectVecNear(v, Vec3f(0.6f, 0, 0.8f), 1e-7f);
    Vec3f zero;
    zero.normalize();
    // Unlike Vec2f below, a zero Vec3f stays zero under both the member and the free normalize.
    expectVecNear(zero, Vec3f(0, 0, 0), 0.0f);
    expectVecNear(normalize(Vec3f()), Vec3f(0, 0, 0), 0.0f);
    expectVecNear(normalize(Vec3f(0, -2, 0)), Vec3f(0, -1, 0), 0.0f);
}

TEST(Vec2f, NormalizeAndScale) {
    Vec2f v(3, 4);
    EXPECT_EQ(v.length(), 5.0f);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    Vec2f zero(0, 0);
    zero.normalize();  // no test for zero: NaN by design
    EXPECT_TRUE(std::isnan(zero.x));
    EXPECT_TRUE(std::isnan(zero.y));
    // Scalar times vector is given in both operand orders, and both must agree.
    Vec2f a = Vec2f(1, -2) * 3.0f, b = 3.0f * Vec2f(1, -2);
    EXPECT_EQ(a.x, 3.0f);
    EXPECT_EQ(a.y, -6.0f);
    EXPECT_EQ(b.x, 3.0f);
    EXPECT_EQ(b.y, -6.0f);
}

TEST(Vec3f, Parse) {
    struct Case {
        const char* text;
        int count;
        Vec3f value;
    } cases[] = {
        {"1 2", 2, {1, 2, -1}},        {"1.5 -2 3e1", 3, {1.5f, -2, 30}},
        {"  4\t5\n6 7", 3, {4, 5, 6}}, {"8", 1, {8, -1, -1}},
        {"", 0, {-1, -1, -1}},         {"x 1 2", 0, {-1, -1, -1}},
        {"1 y 2", 1, {1, -1, -1}},     {nullptr, 0, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        Vec3f v(9, 9, 9);
        // parse returns how many leading numbers it read, at most three, and sets every unread
        // component to -1, overwriting the 9s; reading stops at the first word that is not a
        // number, so "1 y 2" gives 1, and a null pointer gives 0.
        EXPECT_EQ(v.parse(c.text), c.count);
        expectVecNear(v, c.value, 0.0f);
    }
}

TEST(Mat3f, ColumnsAndProduct) {
    Mat3f m(Vec3f(1, 2, 3), Vec3f(4, 5, 6), Vec3f(7, 8, 9));
    EXPECT_EQ(m.m[3], 4.0f);
    // The constructor takes columns, so m.m[3] is the first entry of column 1.
    EXPECT_EQ(m(1, 2), 8.0f);  // row 1 of column 2
    // Multiplying by (1, 0, -1) takes column 0 minus column 2: (1 - 7, 2 - 8, 3 - 9).
    expectVecNear(m * Vec3f(1, 0, -1), Vec3f(-6, -6, -6), 0.0f);
}

TEST(Geometry, PlaneFromPoints) {
    struct Case {
        Vec3f a, b, c;
        float plane[4];
    } cases[] = {
        {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 1, -5}},
        {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {0, 0, -1, 5}},  // clockwise: facing away
        {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {1, 0, 0, -2}},
        {{0, 0, 0}, {10, 0, 0}, {0, 0, -3}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        // The plane is (n, d), with n the unit normal of (b - a) x (c - a) and d = -dot(n, a); in
        // the last case (10, 0, 0) x (0, 0, -3) = (0, 30, 0) is normalised to (0, 1, 0), with d =
        // 0.
        Vec4f p = planeFromPoints(c.a, c.b, c.c);
        EXPECT_NEAR(p.x, c.plane[0], 1e-6f);
        EXPECT_NEAR(p.y, c.plane[1], 1e-6f);
        EXPECT_NEAR(p.z, c.plane[2], 1e-6f);
        EXPECT_NEAR(p.w, c.plane[3], 1e-6f);
    }
}

TEST(Geometry, TriangleNormalIsNotNormalised) {
    Mat3f corners(Vec3f(1, 1, 1), Vec3f(3, 1, 1), Vec3f(1, 4, 1));
    // The corners are the columns; (2, 0, 0) x (0, 3, 0) = (0, 0, 6), twice the triangle's area of
    // 3, left unscaled.
    expectVecNear(triangleNormal(corners), Vec3f(0, 0, 6), 0.0f);
}

}  // namespace
