/*
 * Builds the 4x4 matrices of the common GL transforms, each from an identity matrix in which only
 * the differing elements are set. Elements are addressed as [row][column] for column vectors, so a
 * translation sits in column 3. A product applies its right factor first, which lookAt uses to
 * move the eye to the origin before turning the axes. Angles come in degrees and are converted to
 * radians here.
 */
#include "mat.h"

#include <cmath>

namespace LibMatrix {
namespace Mat4 {
namespace {
float radians(float degrees)
{
    return static_cast<float>(degrees * 3.141592653589793 / 180.0);
}
}  // namespace

tmat4<float> translate(float x, float y, float z)
{
    tmat4<float> m;
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

tmat4<float> scale(float x, float y, float z)
{
    tmat4<float> m;
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

// Rotation matrix from axis and angle: p keeps the part of a vector along the unit axis, i - p
// takes the part across it and is scaled by the cosine, and s is the cross product with the axis,
// scaled by the sine. For 90 degrees about z, r[1][0] is 1 and r[0][1] is -1, so +x turns into +y.
tmat4<float> rotate(float angle, float x, float y, float z)
{
    tvec3<float> u(x, y, z);
    u.normalize();
    tmat3<float> p = outer(u, u);
    // The constructor takes columns, so u.z() lands in s[1][0]. Read as rows, the list would
    // rotate the other way.
    tmat3<float> s(0, u.z(), -u.y(), -u.z(), 0, u.x(), u.y(), -u.x(), 0);
    float a = radians(angle);
    tmat3<float> i;
    i -= p;
    i *= std::cos(a);
    s *= std::sin(a);
    tmat3<float> r = p + i + s;
    tmat4<float> m;
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            m[row][col] = r[row][col];
        }
    }
    return m;
}

// Maps z = -near to depth -1 and z = -far to 1 after the divide by w. With near 1 and far 3,
// [2][2] is -2 and [2][3] is -3: z = -3 gives (6 - 3) / 3 = 1.
tmat4<float> frustum(float left, float right, float bottom, float top, float near, float far)
{
    tmat4<float> m;
    m[0][0] = 2 * near / (right - left);
    m[0][2] = (right + left) / (right - left);
    m[1][1] = 2 * near / (top - bottom);
    m[1][2] = (top + bottom) / (top - bottom);
    m[2][2] = -(far + near) / (far - near);
    m[2][3] = -(2 * near * far) / (far - near);
    // w becomes -z, and the identity's 1 in [3][3] has to go or it would be added to w.
    m[3][2] = -1;
    m[3][3] = 0;
    return m;
}

tmat4<float> ortho(float left, float right, float bottom, float top, float near, float far)
{
    tmat4<float> m;
    m[0][0] = 2 / (right - left);
    m[0][3] = -(right + left) / (right - left);
    m[1][1] = 2 / (top - bottom);
    m[1][3] = -(top + bottom) / (top - bottom);
    m[2][2] = -2 / (far - near);
    m[2][3] = -(far + near) / (far - near);
    return m;
}

tmat4<float> perspective(float fovy, float aspect, float zNear, float zFar)
{
    // Cotangent of half the vertical angle; 90 degrees gives a factor of 1.
    float f = 1.0f / std::tan(radians(fovy) / 2);
    tmat4<float> m;
    m[0][0] = f / aspect;
    m[1][1] = f;
    m[2][2] = (zFar + zNear) / (zNear - zFar);
    m[2][3] = 2 * zFar * zNear / (zNear - zFar);
    m[3][2] = -1;
    m[3][3] = 0;
    return m;
}

tmat4<float> lookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
                    float upX, float upY, float upZ)
{
    tvec3<float> f(centerX - eyeX, centerY - eyeY, centerZ - eyeZ);
    f.normalize();
    tvec3<float> up(upX, upY, upZ);
    tvec3<float> s = tvec3<float>::cross(f, up);
    // Recomputed from s and f, so up need not be perpendicular to the view direction, only not
    // parallel to it.
    tvec3<float> u = tvec3<float>::cross(s, f);
    s.normalize();
    u.normalize();
    tmat4<float> m;
    m[0][0] = s.x(); m[0][1] = s.y(); m[0][2] = s.z();
    m[1][0] = u.x(); m[1][1] = u.y(); m[1][2] = u.z();
    m[2][0] = -f.x(); m[2][1] = -f.y(); m[2][2] = -f.z();
    m *= translate(-eyeX, -eyeY, -eyeZ);
    return m;
}

}  // namespace Mat4
}  // namespace LibMatrix
