// Column-major storage, the transform builders and the matrix stack.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "mat.h"

using LibMatrix::mat3;
using LibMatrix::mat4;
using LibMatrix::vec3;
using LibMatrix::vec4;

namespace {

// mat4 converts to a pointer to its 16 floats, so elements are compared in storage order. The
// tolerance is absolute, not scaled to the values.
void ExpectNear(const mat4& a, const mat4& b, float eps = 1e-5f)
{
    const float* pa = a;
    const float* pb = b;
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(pa[i], pb[i], eps) << "element " << i;
    }
}

TEST(MatrixTest, StorageAndBuilders)
{
    mat4 t = LibMatrix::Mat4::translate(1, 2, 3);
    // The raw pointer shows column-major order while the brackets take row, then column: t[0][3]
    // is element 3 * 4 + 0 = 12.
    const float* e = t;
    EXPECT_EQ(1, e[12]);
    EXPECT_EQ(2, e[13]);
    EXPECT_EQ(3, e[14]);
    EXPECT_EQ(1, t[0][3]);

    // The axis has length 2, so the result keeps unit length only if rotate() normalizes it.
    vec4 r = LibMatrix::Mat4::rotate(90, 0, 0, 2) * vec4(1, 0, 0, 1);
    EXPECT_NEAR(0, r.x(), 1e-6);
    EXPECT_NEAR(1, r.y(), 1e-6);
    EXPECT_NEAR(0, r.z(), 1e-6);
    EXPECT_NEAR(1, r.w(), 1e-6);

    mat4 p = LibMatrix::Mat4::perspective(60, 1, 1, 1024);
    EXPECT_EQ(-1, p[3][2]);
    EXPECT_EQ(0, p[3][3]);
    // Half of the 60 degree field of view is 30 degrees, or pi / 6.
    EXPECT_NEAR(1.0 / std::tan(M_PI / 6), p[1][1], 1e-5);
    // The aspect ratio divides only the x scale, so the y scale of p can be compared with the x
    // scale of a wider view.
    EXPECT_FLOAT_EQ(800 / 600.0f, p[1][1] / LibMatrix::Mat4::perspective(60, 800 / 600.0f, 1, 1024)[0][0]);

    ExpectNear(LibMatrix::Mat4::translate(0, 0, -5), LibMatrix::Mat4::lookAt(0, 0, 5, 0, 0, 0, 0, 1, 0));

    mat4 o = LibMatrix::Mat4::ortho(-1, 1, -1, 1, -1, 1);
    EXPECT_FLOAT_EQ(-1, o[2][2]);
    mat4 f = LibMatrix::Mat4::frustum(-1, 1, -1, 1, 1, 3);
    // With near 1 and far 3: -(3 + 1) / (3 - 1) = -2, and -2 * 3 * 1 / (3 - 1) = -3.
    EXPECT_FLOAT_EQ(-2, f[2][2]);
    EXPECT_FLOAT_EQ(-3, f[2][3]);
}

TEST(MatrixTest, ProductsInverseAndEquality)
{
    mat4 a = LibMatrix::Mat4::translate(1, 2, 3);
    mat4 b = LibMatrix::Mat4::scale(2, 3, 4);
    vec4 v(1, 1, 1, 1);
    vec4 ab = (a * b) * v;
    vec4 seq = a * (b * v);
    EXPECT_FLOAT_EQ(seq.x(), ab.x());
    // The scale applies first, giving (2, 3, 4), and the translation then adds (1, 2, 3).
    EXPECT_FLOAT_EQ(3, ab.x());
    EXPECT_FLOAT_EQ(5, ab.y());
    EXPECT_FLOAT_EQ(7, ab.z());

    mat4 sq = a;
    // Both operands are the same object, so the product must not overwrite elements it still has
    // to read.
    sq *= sq;
    ExpectNear(LibMatrix::Mat4::translate(2, 4, 6), sq);

    mat4 m = LibMatrix::Mat4::rotate(30, 1, 2, 3) * LibMatrix::Mat4::translate(4, 5, 6) * b;
    mat4 inv = m;
    inv.inverse();
    ExpectNear(mat4(), inv * m);

    mat4 singular;
    // A row of zeros makes the determinant 0.
    singular[1][0] = singular[1][1] = singular[1][2] = singular[1][3] = 0;
    mat4 before = singular;
    try {
        singular.inverse();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& err) {
        EXPECT_STREQ("Matrix is noninvertible!!!!", err.what());
    }
    // A failed inverse must leave the matrix as it was.
    EXPECT_TRUE(before == singular);

    mat4 next;
    // The smallest possible step above 1 must already count as different, so equality has no
    // tolerance.
    next[0][0] = std::nextafter(1.0f, 2.0f);
    EXPECT_FALSE(mat4() == next);

    mat3 m3(1, 2, 3, 0, 1, 4, 5, 6, 0);
    // 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = 1, so the inverse holds the plain cofactors.
    EXPECT_FLOAT_EQ(1, m3.determinant());
    mat3 i3 = m3;
    i3.inverse();
    EXPECT_FLOAT_EQ(-24, i3[0][0]);
    m3.transpose();
    EXPECT_FLOAT_EQ(2, m3[0][1]);
}

TEST(MatrixTest, StackAndVectors)
{
    LibMatrix::Stack4 stack;
    EXPECT_TRUE(mat4() == stack.getCurrent());
    stack.translate(1, 0, 0);
    stack.push();
    stack.rotate(45, 0, 1, 0);
    stack.scale(2, 2, 2);
    stack.pop();
    EXPECT_TRUE(LibMatrix::Mat4::translate(1, 0, 0) == stack.getCurrent());
    // This pop has no matching push, and the stack must stay usable after it.
    stack.pop();
    stack.loadIdentity();
    EXPECT_TRUE(mat4() == stack.getCurrent());

    vec3 c = vec3::cross(vec3(1, 0, 0), vec3(0, 1, 0));
    EXPECT_FLOAT_EQ(1, c.z());
    EXPECT_FLOAT_EQ(32, vec3::dot(vec3(1, 2, 3), vec3(4, 5, 6)));
    vec3 n(3, 0, 4);
    EXPECT_FLOAT_EQ(5, n.length());
    EXPECT_FLOAT_EQ(0.6f, n.normalize().x());
    LibMatrix::vec2 d = LibMatrix::vec2(1, 4) / LibMatrix::vec2(2, 8);
    EXPECT_FLOAT_EQ(0.5f, d.x());
    EXPECT_FLOAT_EQ(0.5f, d.y());
    mat3 outer = LibMatrix::outer(vec3(1, 2, 3), vec3(4, 5, 6));
    // The row comes from the first vector and the column from the second.
    EXPECT_FLOAT_EQ(2 * 6, outer[1][2]);
}

}  // namespace
