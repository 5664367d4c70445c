// Small fixed-size vectors for the benchmark's GL maths.
#ifndef LIBMATRIX_VEC_H_
#define LIBMATRIX_VEC_H_

#include <cmath>

namespace LibMatrix {

// Provides vectors of two, three and four components as templates, with float and unsigned aliases
// at the end. In all three the compound operators do the arithmetic, and the binary ones copy the
// left operand and call them, so a change to a compound operator changes both. Each vector
// converts to a pointer to its first component, which lets it be passed where an array of T is
// expected. Operators beyond addition, subtraction and scaling differ between the sizes.
template <typename T>
class tvec2 {
public:
    tvec2() : x_(0), y_(0) {}
    tvec2(T x, T y) : x_(x), y_(y) {}
    T x() const { return x_; }
    T y() const { return y_; }
    void x(T v) { x_ = v; }
    void y(T v) { y_ = v; }
    // Points into the object itself, so it is valid only as long as the vector lives. Indexing
    // such as v[1] reaches y_ because y_ is declared right after x_; keep that order.
    operator const T*() const { return &x_; }

    tvec2& operator+=(const tvec2& o) { x_ += o.x_; y_ += o.y_; return *this; }
    tvec2 operator+(const tvec2& o) const { tvec2 r(*this); r += o; return r; }
    tvec2& operator-=(const tvec2& o) { x_ -= o.x_; y_ -= o.y_; return *this; }
    tvec2 operator-(const tvec2& o) const { tvec2 r(*this); r -= o; return r; }
    // Takes the scalar from both components. With unsigned components a result below zero wraps
    // around: (1, 5) - 2 gives (4294967295, 3).
    tvec2& operator-=(T s) { x_ -= s; y_ -= s; return *this; }
    tvec2 operator-(T s) const { tvec2 r(*this); r -= s; return r; }
    tvec2& operator*=(T s) { x_ *= s; y_ *= s; return *this; }
    tvec2 operator*(T s) const { tvec2 r(*this); r *= s; return r; }
    // Divides component by component: (6, 8) / (2, 4) is (3, 2). For uvec2 neither divisor
    // component may be zero.
    tvec2& operator/=(const tvec2& o) { x_ /= o.x_; y_ /= o.y_; return *this; }
    tvec2 operator/(const tvec2& o) const { tvec2 r(*this); r /= o; return r; }
    tvec2& operator/=(T s) { x_ /= s; y_ /= s; return *this; }
    tvec2 operator/(T s) const { tvec2 r(*this); r /= s; return r; }

private:
    T x_;
    T y_;
};

template <typename T>
class tvec3 {
public:
    tvec3() : x_(0), y_(0), z_(0) {}
    tvec3(T x, T y, T z) : x_(x), y_(y), z_(z) {}
    T x() const { return x_; }
    T y() const { return y_; }
    T z() const { return z_; }
    void x(T v) { x_ = v; }
    void y(T v) { y_ = v; }
    void z(T v) { z_ = v; }
    operator const T*() const { return &x_; }

    tvec3& operator+=(const tvec3& o) { x_ += o.x_; y_ += o.y_; z_ += o.z_; return *this; }
    tvec3 operator+(const tvec3& o) const { tvec3 r(*this); r += o; return r; }
    tvec3& operator-=(const tvec3& o) { x_ -= o.x_; y_ -= o.y_; z_ -= o.z_; return *this; }
    tvec3 operator-(const tvec3& o) const { tvec3 r(*this); r -= o; return r; }
    tvec3& operator*=(T s) { x_ *= s; y_ *= s; z_ *= s; return *this; }
    tvec3 operator*(T s) const { tvec3 r(*this); r *= s; return r; }
    // Three-component division exists only in this in-place form and only by a scalar.
    tvec3& operator/=(T s) { x_ /= s; y_ /= s; z_ /= s; return *this; }

    static T dot(const tvec3& a, const tvec3& b) { return a.x_ * b.x_ + a.y_ * b.y_ + a.z_ * b.z_; }
    // The order of arguments matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them flips
    // the sign.
    static tvec3 cross(const tvec3& u, const tvec3& v)
    {
        return tvec3(u.y_ * v.z_ - u.z_ * v.y_, u.z_ * v.x_ - u.x_ * v.z_, u.x_ * v.y_ - u.y_ * v.x_);
    }
    // The root is converted back to T, so an unsigned vector gets a truncated length: (1,1,1) has
    // length 1.
    T length() const { return std::sqrt(dot(*this, *this)); }
    tvec3& normalize()
    {
        // The length is taken once before any component changes; recomputing it between the
        // divisions would skew the later ones. (3,0,4) has length 5 and becomes (0.6,0,0.8). The
        // vector must not be zero, since 0/0 makes float components NaN.
        T l = length();
        x_ /= l;
        y_ /= l;
        z_ /= l;
        return *this;
    }

private:
    T x_;
    T y_;
    T z_;
};

template <typename T>
class tvec4 {
public:
    // w starts at 0 like the rest, so a vector meant as a position needs w set to 1 by the caller.
    tvec4() : x_(0), y_(0), z_(0), w_(0) {}
    tvec4(T x, T y, T z, T w) : x_(x), y_(y), z_(z), w_(w) {}
    T x() const { return x_; }
    T y() const { return y_; }
    T z() const { return z_; }
    T w() const { return w_; }
    void x(T v) { x_ = v; }
    void y(T v) { y_ = v; }
    void z(T v) { z_ = v; }
    void w(T v) { w_ = v; }
    operator const T*() const { return &x_; }

    tvec4& operator+=(const tvec4& o) { x_ += o.x_; y_ += o.y_; z_ += o.z_; w_ += o.w_; return *this; }
    tvec4 operator+(const tvec4& o) const { tvec4 r(*this); r += o; return r; }
    tvec4& operator-=(const tvec4& o) { x_ -= o.x_; y_ -= o.y_; z_ -= o.z_; w_ -= o.w_; return *this; }
    tvec4 operator-(const tvec4& o) const { tvec4 r(*this); r -= o; return r; }
    tvec4& operator*=(T s) { x_ *= s; y_ *= s; z_ *= s; w_ *= s; return *this; }
    tvec4 operator*(T s) const { tvec4 r(*this); r *= s; return r; }

private:
    T x_;
    T y_;
    T z_;
    T w_;
};

typedef tvec2<float> vec2;
typedef tvec2<unsigned int> uvec2;
typedef tvec3<float> vec3;
typedef tvec3<unsigned int> uvec3;
typedef tvec4<float> vec4;

}  // namespace LibMatrix

#endif  // LIBMATRIX_VEC_H_
