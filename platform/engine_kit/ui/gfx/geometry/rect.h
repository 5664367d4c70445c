// Integer sizes and rectangles. Moving a rectangle keeps its size, cut
// where the far edge would overflow.
#ifndef ENGINE_KIT_UI_GFX_GEOMETRY_RECT_H
#define ENGINE_KIT_UI_GFX_GEOMETRY_RECT_H

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>

namespace gfx {

// Integer sizes and placed rectangles whose far edges stay within int32_t. Size turns negative
// sides into 0, and Rect passes each change of position or size through SetSize, which cuts the
// size to the room left beyond the origin. Code that changes x_ or y_ must therefore call SetSize
// afterwards.
class Size {
public:
    constexpr Size() = default;
    // Negative sides become 0.
    constexpr Size(int32_t width, int32_t height) : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {}
    constexpr int32_t width() const { return width_; }
    constexpr int32_t height() const { return height_; }
    constexpr bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    constexpr bool operator==(const Size& o) const { return width_ == o.width_ && height_ == o.height_; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// Covers x up to but not including right(), and likewise for y. For any origin, right() and
// bottom() are at most the int32_t maximum.
class Rect {
public:
    constexpr Rect() = default;
    Rect(int32_t x, int32_t y, int32_t width, int32_t height) : x_(x), y_(y) { SetSize(Size(width, height)); }
    explicit Rect(const Size& size) : Rect(0, 0, size.width(), size.height()) {}
    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    int32_t width() const { return size_.width(); }
    int32_t height() const { return size_.height(); }
    Size size() const { return size_; }
    // Added in 64 bits so that comparisons such as Contains need no overflow care.
    int64_t right() const { return int64_t{x_} + size_.width(); }
    int64_t bottom() const { return int64_t{y_} + size_.height(); }
    // A cut is permanent. A width of 100 moved to x = 2147483637 becomes 10, and moving back to 0
    // leaves it at 10.
    void set_x(int32_t x)
    {
        x_ = x;
        SetSize(size_);
    }
    void set_y(int32_t y)
    {
        y_ = y;
        SetSize(size_);
    }
    void set_size(const Size& size) { SetSize(size); }
    bool IsEmpty() const { return size_.IsEmpty(); }
    // An empty rectangle is contained when its origin lies within.
    bool Contains(const Rect& o) const
    {
        return o.x_ >= x_ && o.y_ >= y_ && o.right() <= right() && o.bottom() <= bottom();
    }
    bool operator==(const Rect& o) const { return x_ == o.x_ && y_ == o.y_ && size_ == o.size_; }
    bool operator!=(const Rect& o) const { return !(*this == o); }

private:
    // Reads x_ and y_, so they must be set first. A negative origin counts as 0, since it only
    // moves the far edge lower; the limit is then the full int32_t maximum.
    void SetSize(const Size& size)
    {
        int64_t max_width = int64_t{std::numeric_limits<int32_t>::max()} - std::max(x_, 0);
        int64_t max_height = int64_t{std::numeric_limits<int32_t>::max()} - std::max(y_, 0);
        size_ = Size(static_cast<int32_t>(std::min<int64_t>(size.width(), max_width)),
                     static_cast<int32_t>(std::min<int64_t>(size.height(), max_height)));
    }
    int32_t x_ = 0;
    int32_t y_ = 0;
    Size size_;
};

inline std::ostream& operator<<(std::ostream& out, const Size& s)
{
    return out << s.width() << "x" << s.height();
}

// Prints position then size, as in "10,20 30x40".
inline std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << r.x() << "," << r.y() << " " << r.size();
}

}  // namespace gfx

#endif
