/*
 * Two sizes reach the native element from here: the natural size, recomputed from the bridge and
 * zoom, and the box the browser laid out. Each is compared with its stored value first, so a
 * repeat of the same size is dropped.
 */
#include "port/third_party/blink/renderer/core/layout/layout_native.h"

#include <cmath>

#include "port/third_party/blink/renderer/core/html/media/html_native_element.h"

namespace blink {

namespace {

constexpr double kDefaultWidth = 300;
constexpr double kDefaultHeight = 150;

}  // namespace

LayoutNative::LayoutNative(HTMLNativeElement* element, double zoom) : element_(element), zoom_(zoom)
{
    // A replaced box starts at the default; only a different natural size
    // is a change.
    intrinsic_size_ = {kDefaultWidth, kDefaultHeight};
    UpdateIntrinsicSize(false);
}

LayoutNative::NaturalSize LayoutNative::ComputeNaturalSize() const
{
    NaturalSize size {kDefaultWidth, kDefaultHeight};
    if (WebNativeBridge* bridge = element_->bridge()) {
        gfx::Size native = bridge->NativeSize();
        // One side of 0 rejects the whole native size: 0 x 200 at zoom 1.5 gives 450 x 225, from
        // the default.
        if (native.width() > 0 && native.height() > 0) size = {double(native.width()), double(native.height())};
    }
    size.width *= zoom_;
    size.height *= zoom_;
    return size;
}

void LayoutNative::UpdateIntrinsicSize(bool relayout)
{
    NaturalSize size = ComputeNaturalSize();
    // The comparison uses unrounded doubles, so going from 100.2 to 100.4 still notifies the
    // element, though both round to 100.
    if (size == intrinsic_size_) return;
    intrinsic_size_ = size;
    if (relayout) {
        needs_layout_ = true;
        layout_reason_ = "Size changed";
    }
    element_->SizeChanged(gfx::Size(static_cast<int32_t>(std::lround(size.width)),
                                    static_cast<int32_t>(std::lround(size.height))));
}

void LayoutNative::SetStyleZoom(double zoom)
{
    zoom_ = zoom;
    UpdateIntrinsicSize();
}

void LayoutNative::SetLayoutSize(const gfx::Size& size)
{
    if (size == layout_size_) return;
    layout_size_ = size;
    element_->SizeChanged(size);
}

}  // namespace blink
