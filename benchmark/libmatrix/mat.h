// Column-major square matrices, the GL transform builders and a matrix
// stack. The element pointer of a matrix goes to glUniformMatrix*fv as is.
#ifndef LIBMATRIX_MAT_H_
#define LIBMATRIX_MAT_H_

#include <stdexcept>
#include <utility>
#include <vector>

#include "vec.h"

namespace LibMatrix {

// One row of a matrix: [r][c] addresses element c*N + r.
template <typename T, unsigned int N>
class ArrayProxy {
public:
    // The pointer already stands on the wanted row in column 0, so indexing only has to step by
    // whole columns. The proxy borrows the matrix's storage and must not outlive it.
    explicit ArrayProxy(T* data) : data_(data) {}
    T& operator[](int c) { return data_[c * N]; }
    const T& operator[](int c) const { return data_[c * N]; }

private:
    T* data_;
};

// Read-only counterpart, returned by the const operator[] of the matrices so that a const matrix
// can't be written through it.
template <typename T, unsigned int N>
class ConstArrayProxy {
public:
    explicit ConstArrayProxy(const T* data) : data_(data) {}
    const T& operator[](int c) const { return data_[c * N]; }

private:
    const T* data_;
};

template <typename T>
class tmat2 {
public:
    tmat2() { setIdentity(); }
    // Arguments run down the columns: c1r0 is row 0 of column 1 and is stored in m_[2].
    tmat2(T c0r0, T c0r1, T c1r0, T c1r1)
    {
        m_[0] = c0r0; m_[1] = c0r1; m_[2] = c1r0; m_[3] = c1r1;
    }
    tmat2& setIdentity()
    {
        m_[0] = 1; m_[1] = 0; m_[2] = 0; m_[3] = 1;
        return *this;
    }
    T determinant() const { return m_[0] * m_[3] - m_[2] * m_[1]; }
    ArrayProxy<T, 2> operator[](int r) { return ArrayProxy<T, 2>(&m_[r]); }
    ConstArrayProxy<T, 2> operator[](int r) const { return ConstArrayProxy<T, 2>(&m_[r]); }
    // Points into the object itself, so the pointer is good only while the matrix lives and sees
    // later changes to it.
    operator const T*() const { return m_; }

private:
    T m_[4];
};

// transpose(), inverse() and the compound operators overwrite the matrix they are called on and
// return it for chaining. Copy it first if the old value is still needed.
template <typename T>
class tmat3 {
public:
    tmat3() { setIdentity(); }
    tmat3(T c0r0, T c0r1, T c0r2, T c1r0, T c1r1, T c1r2, T c2r0, T c2r1, T c2r2)
    {
        m_[0] = c0r0; m_[1] = c0r1; m_[2] = c0r2;
        m_[3] = c1r0; m_[4] = c1r1; m_[5] = c1r2;
        m_[6] = c2r0; m_[7] = c2r1; m_[8] = c2r2;
    }
    tmat3& setIdentity()
    {
        for (int i = 0; i < 9; i++) {
            // Diagonal elements lie one column plus one row apart, at 0, 4 and 8.
            m_[i] = (i % 4 == 0) ? 1 : 0;
        }
        return *this;
    }
    tmat3& transpose()
    {
        // Each pair is [r][c] and [c][r], for example m_[1] = [1][0] and m_[3] = [0][1]. The
        // diagonal stays where it is.
        std::swap(m_[1], m_[3]);
        std::swap(m_[2], m_[6]);
        std::swap(m_[5], m_[7]);
        return *this;
    }
    // Expansion along row 0, with the middle term negated.
    T determinant() const
    {
        const tmat3& m = *this;
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    // Divides the adjugate, the transposed cofactor matrix, by the determinant. The exception is
    // thrown before any element is written, so a singular matrix is left unchanged.
    tmat3& inverse()
    {
        T d = determinant();
        // Only an exact zero is refused; a very small determinant is still divided by.
        if (d == 0.0) {
            throw std::runtime_error("Matrix is noninvertible!!!!");
        }
        // r refers to this same object, so the cofactors must be read from a copy. Otherwise they
        // would mix old elements with ones already overwritten.
        const tmat3 m(*this);
        tmat3& r = *this;
        r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / d;
        r[0][1] = -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) / d;
        r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / d;
        r[1][0] = -(m[1][0] * m[2][2] - m[1][2] * m[2][0]) / d;
        r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / d;
        r[1][2] = -(m[0][0] * m[1][2] - m[0][2] * m[1][0]) / d;
        r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / d;
        r[2][1] = -(m[0][0] * m[2][1] - m[0][1] * m[2][0]) / d;
        r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / d;
        return *this;
    }
    tmat3& operator+=(const tmat3& o)
    {
        for (int i = 0; i < 9; i++) m_[i] += o.m_[i];
        return *this;
    }
    tmat3 operator+(const tmat3& o) const { tmat3 r(*this); r += o; return r; }
    tmat3& operator-=(const tmat3& o)
    {
        for (int i = 0; i < 9; i++) m_[i] -= o.m_[i];
        return *this;
    }
    tmat3& operator*=(T s)
    {
        for (int i = 0; i < 9; i++) m_[i] *= s;
        return *this;
    }
    ArrayProxy<T, 3> operator[](int r) { return ArrayProxy<T, 3>(&m_[r]); }
    ConstArrayProxy<T, 3> operator[](int r) const { return ConstArrayProxy<T, 3>(&m_[r]); }
    operator const T*() const { return m_; }

private:
    T m_[9];
};

// Storage is column-major, so [r][c] is m_[c * 4 + r] wherever the elements are addressed
// directly.
template <typename T>
class tmat4 {
public:
    tmat4() { setIdentity(); }
    tmat4& setIdentity()
    {
        for (int i = 0; i < 16; i++) {
            // Diagonal elements are 5 apart: 0, 5, 10 and 15.
            m_[i] = (i % 5 == 0) ? 1 : 0;
        }
        return *this;
    }
    tmat4& transpose()
    {
        for (int r = 0; r < 4; r++) {
            // Starting above the diagonal swaps each pair once; starting at 0 would swap it twice
            // and restore the old matrix.
            for (int c = r + 1; c < 4; c++) {
                std::swap(m_[c * 4 + r], m_[r * 4 + c]);
            }
        }
        return *this;
    }
    // Determinant of the 3x3 minor without row `skipRow` and column `skipCol`.
    T minor(int skipRow, int skipCol) const
    {
        T e[9];
        int k = 0;
        for (int c = 0; c < 4; c++) {
            if (c == skipCol) continue;
            for (int r = 0; r < 4; r++) {
                if (r == skipRow) continue;
                // Columns run in the outer loop because the tmat3 constructor below expects its
                // nine values column by column.
                e[k++] = m_[c * 4 + r];
            }
        }
        return tmat3<T>(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]).determinant();
    }
    // Expansion along row 0 with alternating signs, using the four 3x3 minors of that row.
    T determinant() const
    {
        const tmat4& m = *this;
        return m[0][0] * minor(0, 0) - m[0][1] * minor(0, 1) + m[0][2] * minor(0, 2) - m[0][3] * minor(0, 3);
    }
    // Same method as tmat3::inverse(), with the cofactors taken from minor(). It also throws
    // before changing anything.
    tmat4& inverse()
    {
        T d = determinant();
        if (d == 0.0) {
            throw std::runtime_error("Matrix is noninvertible!!!!");
        }
        // minor() must see the original elements while the loop overwrites this matrix.
        const tmat4 m(*this);
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                // adjugate = transposed cofactor matrix
                T cof = m.minor(c, r);
                // Checkerboard sign of the cofactor: [0][1] is negated, [1][1] is not.
                if ((r + c) % 2 == 1) cof = -cof;
                m_[c * 4 + r] = cof / d;
            }
        }
        return *this;
    }
    // Sets this to this * rhs, so on a column vector rhs acts first. The product is gathered in
    // res because each element still needs the old ones; this also makes m *= m work.
    tmat4& operator*=(const tmat4& rhs)
    {
        T res[16];
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                T s = 0;
                for (int k = 0; k < 4; k++) {
                    // Row r of the left matrix times column c of the right one.
                    s += m_[k * 4 + r] * rhs.m_[c * 4 + k];
                }
                res[c * 4 + r] = s;
            }
        }
        for (int i = 0; i < 16; i++) m_[i] = res[i];
        return *this;
    }
    tmat4 operator*(const tmat4& rhs) const { tmat4 r(*this); r *= rhs; return r; }
    // Exact comparison without a tolerance. Matrices computed in different ways may differ by
    // rounding, and one holding a NaN is not even equal to itself.
    bool operator==(const tmat4& o) const
    {
        for (int i = 0; i < 16; i++) {
            if (m_[i] != o.m_[i]) return false;
        }
        return true;
    }
    ArrayProxy<T, 4> operator[](int r) { return ArrayProxy<T, 4>(&m_[r]); }
    ConstArrayProxy<T, 4> operator[](int r) const { return ConstArrayProxy<T, 4>(&m_[r]); }
    operator const T*() const { return m_; }

private:
    T m_[16];
};

typedef tmat3<float> mat3;
typedef tmat4<float> mat4;

// Treats v as a column vector. translate(2, 0, 0) moves (1, 0, 0, 1) to x = 3, while a vector with
// w = 0 is not moved.
inline tvec4<float> operator*(const tmat4<float>& m, const tvec4<float>& v)
{
    float out[4];
    for (int r = 0; r < 4; r++) {
        out[r] = m[r][0] * v.x() + m[r][1] * v.y() + m[r][2] * v.z() + m[r][3] * v.w();
    }
    return tvec4<float>(out[0], out[1], out[2], out[3]);
}

// Row index from a, column index from b. With the same unit vector for both, the result projects
// onto that vector, which is how Mat4::rotate uses it.
inline tmat3<float> outer(const tvec3<float>& a, const tvec3<float>& b)
{
    const float av[3] = {a.x(), a.y(), a.z()};
    const float bv[3] = {b.x(), b.y(), b.z()};
    tmat3<float> m;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            m[i][j] = av[i] * bv[j];
        }
    }
    return m;
}

namespace Mat4 {
tmat4<float> translate(float x, float y, float z);
tmat4<float> scale(float x, float y, float z);
tmat4<float> rotate(float angle, float x, float y, float z);
tmat4<float> frustum(float left, float right, float bottom, float top, float near, float far);
tmat4<float> ortho(float left, float right, float bottom, float top, float near, float far);
tmat4<float> perspective(float fovy, float aspect, float zNear, float zFar);
tmat4<float> lookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
                    float upX, float upY, float upZ);
}  // namespace Mat4

// Holds one M from the start and keeps at least one, so back() is valid in every method. Changes
// touch the top matrix alone; push() saves it and pop() brings the saved one back.
template <typename M>
class MatrixStack {
public:
    MatrixStack() { theStack_.push_back(M()); }
    // The reference follows later changes to the top and may dangle after push() or pop(), so copy
    // the matrix to keep it.
    const M& getCurrent() const { return theStack_.back(); }
    // Duplicates the top, so new transforms build on the current one. push_back accepts an element
    // of the same vector, even if it has to reallocate.
    void push() { theStack_.push_back(theStack_.back()); }
    // The base matrix is never popped.
    void pop()
    {
        if (theStack_.size() > 1) theStack_.pop_back();
    }
    void loadIdentity() { theStack_.back().setIdentity(); }
    // Multiplies on the right, so the newest transform is the first to reach a vertex.
    MatrixStack& operator*=(const M& m)
    {
        theStack_.back() *= m;
        return *this;
    }

protected:
    std::vector<M> theStack_;
};

// Calls read from the outermost transform inwards. After translate(5, 0, 0) and then rotate(90, 0,
// 0, 1), the point (1, 0, 0) is first turned to (0, 1, 0) and then moved to (5, 1, 0).
class Stack4 : public MatrixStack<tmat4<float>> {
public:
    void translate(float x, float y, float z) { *this *= Mat4::translate(x, y, z); }
    void scale(float x, float y, float z) { *this *= Mat4::scale(x, y, z); }
    void rotate(float angle, float x, float y, float z) { *this *= Mat4::rotate(angle, x, y, z); }
    void perspective(float fovy, float aspect, float zNear, float zFar)
    {
        *this *= Mat4::perspective(fovy, aspect, zNear, zFar);
    }
    void lookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX,
                float upY, float upZ)
    {
        *this *= Mat4::lookAt(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
    }
};

}  // namespace LibMatrix

#endif  // LIBMATRIX_MAT_H_
