// The layout object of a <native> element: a replaced box whose natural
// size is the bridge's native size when both sides are above 0, else the
// replaced default of 300 x 150 CSS pixels, times the style's zoom. Its
// laid-out size is the owner's content box as the browser laid it out.
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_LAYOUT_LAYOUT_NATIVE_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_LAYOUT_LAYOUT_NATIVE_H

#include <string>

#include "ui/gfx/geometry/rect.h"

namespace blink {

class HTMLNativeElement;

class LayoutNative {
public:
    LayoutNative(HTMLNativeElement* element, double zoom);
    const char* GetName() const { return "LayoutNative"; }

    // Width and height in CSS pixels, before rounding.
    struct NaturalSize {
        double width = 0;
        double height = 0;
        bool operator==(const NaturalSize& o) const { return width == o.width && height == o.height; }
    };
    NaturalSize ComputeNaturalSize() const;
    NaturalSize intrinsic_size() const { return intrinsic_size_; }
    // Takes the natural size; a change is stored, marks the box for layout
    // ("Size changed") unless relayout is false, and reaches the element's
    // SizeChanged in whole pixels.
    void UpdateIntrinsicSize(bool relayout = true);
    void SetStyleZoom(double zoom);

    // The box the browser laid out (CSS pixels); a change reaches
    // SizeChanged.
    void SetLayoutSize(const gfx::Size& size);
    gfx::Size layout_size() const { return layout_size_; }

    bool needs_layout() const { return needs_layout_; }
    const std::string& layout_reason() const { return layout_reason_; }
    void ClearNeedsLayout() { needs_layout_ = false; }
    void SetShouldDoFullPaintInvalidation() { ++paint_invalidations_; }
    void SetNeedsCompositingUpdate() { ++compositing_updates_; }
    int paint_invalidations() const { return paint_invalidations_; }
    int compositing_updates() const { return compositing_updates_; }

private:
    HTMLNativeElement* element_;
    double zoom_;
    NaturalSize intrinsic_size_;
    gfx::Size layout_size_;
    bool needs_layout_ = false;
    std::string layout_reason_;
    int paint_invalidations_ = 0;
    int compositing_updates_ = 0;
};

}  // namespace blink

#endif
