/*
 * Records path drawing as operations and paints them with cairo when the surface is flushed. A
 * draw passes from the canvas through the device and draw context, each opening a trace span, and
 * ends as a PathOp in the surface's OpsTask. Flushing prepares the recorded operations, executes
 * them in order on the surface's cairo context and then drops them. Pixels therefore show a draw
 * only after flush().
 */
#include "skia/skia.h"

#include <cairo.h>

#include "base/trace_event/trace_event.h"

SkPath& SkPath::moveTo(float x, float y)
{
    verbs_.push_back(Verb::kMove);
    points_.push_back({x, y});
    return *this;
}

SkPath& SkPath::lineTo(float x, float y)
{
    verbs_.push_back(Verb::kLine);
    points_.push_back({x, y});
    return *this;
}

SkPath& SkPath::close()
{
    // Adds a verb but no point, so the two lists differ in length; readers must advance through
    // the points on move and line only.
    verbs_.push_back(Verb::kClose);
    return *this;
}

SkPath& SkPath::addRect(float left, float top, float right, float bottom)
{
    return moveTo(left, top).lineTo(right, top).lineTo(right, bottom).lineTo(left, bottom).close();
}

namespace {

// A path filled or stroked with one colour.
class PathOp : public GrOp {
public:
    PathOp(SkPath path, SkPaint paint) : path_(std::move(path)), paint_(paint) {}
    // The name is also the key by which OpsTask::addOp groups operations, so fills and strokes
    // land in separate chains.
    const char* name() const override { return paint_.getStyle() == SkPaint::kFill_Style ? "FillPathOp" : "StrokePathOp"; }
    void onPrepare(GrOpFlushState* state) override { ++state->prepared; }
    void onExecute(GrOpFlushState* state) override
    {
        cairo_t* cr = state->cairo();
        // Cairo keeps a current path between calls; clearing it stops leftovers from joining this
        // one.
        cairo_new_path(cr);
        size_t point = 0;
        for (SkPath::Verb verb : path_.verbs()) {
            if (verb == SkPath::Verb::kClose) {
                cairo_close_path(cr);
                continue;
            }
            // Only move and line consume a point. A rectangle has five verbs but four points, and
            // its close is handled above without touching the index.
            const SkPath::Point& p = path_.points()[point++];
            if (verb == SkPath::Verb::kMove) {
                cairo_move_to(cr, p.x, p.y);
            } else {
                cairo_line_to(cr, p.x, p.y);
            }
        }
        uint32_t c = paint_.getColor();
        // The colour is packed as alpha, red, green, blue from the top byte down, and cairo wants
        // fractions: 0x80FF0000 gives red 1.0, green and blue 0, alpha 128/255, about 0.5.
        cairo_set_source_rgba(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0,
                              (c >> 24) / 255.0);
        cairo_set_antialias(cr, paint_.isAntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        if (paint_.getStyle() == SkPaint::kFill_Style) {
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, paint_.getStrokeWidth());
            cairo_stroke(cr);
        }
    }

private:
    SkPath path_;
    SkPaint paint_;
};

}  // namespace

namespace skgpu {
namespace ganesh {

void OpsTask::addOp(std::unique_ptr<GrOp> op)
{
    // Only the last chain is compared, which keeps the painting order. Fill, fill, stroke, fill
    // makes three chains, as the last fill must stay above the stroke.
    if (!chains_.empty() && std::string(chains_.back().front()->name()) == op->name()) {
        chains_.back().push_back(std::move(op));
        return;
    }
    chains_.emplace_back();
    chains_.back().push_back(std::move(op));
}

void OpsTask::flush(GrOpFlushState* state)
{
    // Every operation is prepared before the first one executes. Clearing afterwards means a
    // second flush without new draws paints nothing.
    onPrepare(state);
    onExecute(state);
    chains_.clear();
}

void OpsTask::onPrepare(GrOpFlushState* state)
{
    if (chains_.empty()) return;  // nothing to prepare: no span
    trace_event::ScopedSpan span("virtual void skgpu::ganesh::OpsTask::onPrepare(GrOpFlushState *)");
    for (auto& chain : chains_) {
        if (chain.empty()) continue;
        // One span covers the whole chain, whose operations share this name.
        trace_event::ScopedSpan op_span(std::string(chain.front()->name()));
        for (auto& op : chain) op->onPrepare(state);
    }
}

bool OpsTask::onExecute(GrOpFlushState* state)
{
    trace_event::ScopedSpan span("virtual bool skgpu::ganesh::OpsTask::onExecute(GrOpFlushState *)");
    for (auto& chain : chains_) {
        if (chain.empty()) continue;
        trace_event::ScopedSpan op_span(std::string(chain.front()->name()));
        for (auto& op : chain) op->onExecute(state);
    }
    // False when there was nothing to execute; flush ignores the result.
    return !chains_.empty();
}

void SurfaceDrawContext::drawPath(const SkPath& path, const SkPaint& paint)
{
    trace_event::ScopedSpan span("SurfaceDrawContext::drawPath");
    drawShape(path, paint);
}

void SurfaceDrawContext::drawShape(const SkPath& path, const SkPaint& paint)
{
    trace_event::ScopedSpan span("SurfaceDrawContext::drawShape");
    // An empty path leaves its trace spans but records no operation.
    if (path.isEmpty()) return;
    internalDrawPath(path, paint);
}

void SurfaceDrawContext::internalDrawPath(const SkPath& path, const SkPaint& paint)
{
    trace_event::ScopedSpan span("SurfaceDrawContext::internalDrawPath");
    // The operation holds its own copies of path and paint, so the caller may change or destroy
    // both before the flush.
    task_->addOp(std::make_unique<PathOp>(path, paint));
}

void Device::drawPath(const SkPath& path, const SkPaint& paint)
{
    trace_event::ScopedSpan span("skgpu::ganesh::Device::drawPath");
    context_->drawPath(path, paint);
}

}  // namespace ganesh
}  // namespace skgpu

void SkCanvas::drawPath(const SkPath& path, const SkPaint& paint) { onDrawPath(path, paint); }

void SkCanvas::onDrawPath(const SkPath& path, const SkPaint& paint)
{
    trace_event::ScopedSpan span("void SkCanvas::drawPath(const SkPath &, const SkPaint &)");
    device_->drawPath(path, paint);
}

std::unique_ptr<SkSurface> SkSurface::MakeRaster(int width, int height)
{
    if (width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<SkSurface> s(new SkSurface());
    s->width_ = width;
    s->height_ = height;
    s->surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through the surface's status, not a null pointer, so it has to be
    // asked before a context is made.
    if (cairo_surface_status(s->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
    s->cr_ = cairo_create(s->surface_);
    // Built from the bottom up, since each layer is given a raw pointer to the one before it. The
    // surface owns them all, so the canvas must not be used after the surface is gone.
    s->task_ = std::make_unique<skgpu::ganesh::OpsTask>();
    s->context_ = std::make_unique<skgpu::ganesh::SurfaceDrawContext>(s->task_.get());
    s->device_ = std::make_unique<skgpu::ganesh::Device>(s->context_.get());
    s->canvas_ = std::make_unique<SkCanvas>(s->device_.get());
    return s;
}

SkSurface::~SkSurface()
{
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

void SkSurface::flush()
{
    GrOpFlushState state(cr_);
    task_->flush(&state);
    // Cairo requires this before its image memory is read directly, as pixels() allows.
    cairo_surface_flush(surface_);
}

// Points into cairo's own buffer, valid while the surface lives. Each pixel is a native-endian
// 32-bit value with premultiplied alpha.
const uint8_t* SkSurface::pixels() const { return cairo_image_surface_get_data(surface_); }

// Bytes from one row to the next: row y starts at pixels() + y * stride().
int SkSurface::stride() const { return cairo_image_surface_get_stride(surface_); }
