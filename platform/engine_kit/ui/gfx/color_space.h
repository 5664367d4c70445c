// Colour spaces as the kit's video paths pass them along: primaries,
// transfer, matrix and range. Only the named spaces the port uses exist.
#ifndef ENGINE_KIT_UI_GFX_COLOR_SPACE_H
#define ENGINE_KIT_UI_GFX_COLOR_SPACE_H

#include <cstdint>

namespace gfx {

// Carries four independent tags that say how pixel values are to be read; it converts nothing. A
// default object has every tag INVALID, while CreateSRGB fills all four. Objects are compared tag
// by tag and have no setters, so a different space is made by constructing or assigning a new
// value.
class ColorSpace {
public:
    enum class PrimaryID : uint8_t { INVALID, BT709 };
    enum class TransferID : uint8_t { INVALID, BT709, SRGB };
    enum class MatrixID : uint8_t { INVALID, RGB, BT709 };
    enum class RangeID : uint8_t { INVALID, LIMITED, FULL };

    constexpr ColorSpace() = default;
    constexpr ColorSpace(PrimaryID primaries, TransferID transfer, MatrixID matrix, RangeID range)
        : primaries_(primaries), transfer_(transfer), matrix_(matrix), range_(range)
    {
    }
    // sRGB shares its primaries with BT.709 but has its own transfer curve. The RGB matrix means
    // the samples are not luma and chroma.
    static constexpr ColorSpace CreateSRGB()
    {
        return ColorSpace(PrimaryID::BT709, TransferID::SRGB, MatrixID::RGB, RangeID::FULL);
    }
    // Looks at the primaries alone, so a space with valid primaries and other tags INVALID still
    // passes.
    constexpr bool IsValid() const { return primaries_ != PrimaryID::INVALID; }
    constexpr PrimaryID primaries() const { return primaries_; }
    constexpr TransferID transfer() const { return transfer_; }
    constexpr MatrixID matrix() const { return matrix_; }
    constexpr RangeID range() const { return range_; }
    constexpr bool operator==(const ColorSpace& o) const
    {
        return primaries_ == o.primaries_ && transfer_ == o.transfer_ && matrix_ == o.matrix_ && range_ == o.range_;
    }
    constexpr bool operator!=(const ColorSpace& o) const { return !(*this == o); }

private:
    PrimaryID primaries_ = PrimaryID::INVALID;
    TransferID transfer_ = TransferID::INVALID;
    MatrixID matrix_ = MatrixID::INVALID;
    RangeID range_ = RangeID::INVALID;
};

}  // namespace gfx

#endif
