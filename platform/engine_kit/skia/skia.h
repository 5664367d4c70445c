// The kit's 2D raster library, as far as the kit driver draws with it:
// paths and paints, a canvas on a surface's GPU device, the surface draw
// context that turns paths into operations, and the operations task that
// prepares and executes them in named chains at flush. Pixels are BGRA,
// rasterised with cairo. (Pages are rasterised by the headless browser
// with its own library; nothing of a page passes here.)
#ifndef ENGINE_KIT_SKIA_SKIA_H
#define ENGINE_KIT_SKIA_SKIA_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _cairo;

class SkPath {
public:
    enum class Verb { kMove, kLine, kClose };
    struct Point {
        float x, y;
    };
    SkPath& moveTo(float x, float y);
    SkPath& lineTo(float x, float y);
    SkPath& close();
    SkPath& addRect(float left, float top, float right, float bottom);
    bool isEmpty() const { return verbs_.empty(); }
    const std::vector<Verb>& verbs() const { return verbs_; }
    const std::vector<Point>& points() const { return points_; }

private:
    std::vector<Verb> verbs_;
    std::vector<Point> points_;
};

class SkPaint {
public:
    enum Style { kFill_Style, kStroke_Style };
    void setColor(uint32_t argb) { color_ = argb; }
    uint32_t getColor() const { return color_; }
    void setStyle(Style style) { style_ = style; }
    Style getStyle() const { return style_; }
    void setStrokeWidth(float width) { stroke_width_ = width; }
    float getStrokeWidth() const { return stroke_width_; }
    void setAntiAlias(bool aa) { anti_alias_ = aa; }
    bool isAntiAlias() const { return anti_alias_; }

private:
    uint32_t color_ = 0xff000000;
    Style style_ = kFill_Style;
    float stroke_width_ = 1.0f;
    bool anti_alias_ = false;
};

class GrOpFlushState;

// One drawing operation; ops of one kind in a row form a chain.
class GrOp {
public:
    virtual ~GrOp() = default;
    virtual const char* name() const = 0;
    virtual void onPrepare(GrOpFlushState* state) = 0;
    virtual void onExecute(GrOpFlushState* state) = 0;
};

// What the task's steps draw into: the target's cairo context.
class GrOpFlushState {
public:
    explicit GrOpFlushState(_cairo* cr) : cr_(cr) {}
    _cairo* cairo() const { return cr_; }
    int prepared = 0;

private:
    _cairo* cr_;
};

namespace skgpu {
namespace ganesh {

class OpsTask {
public:
    // Adds op to the last chain when it is of the same kind, else starts a
    // chain.
    void addOp(std::unique_ptr<GrOp> op);
    // The flush: every chain prepared, then every chain executed.
    void flush(GrOpFlushState* state);
    size_t chain_count() const { return chains_.size(); }

protected:
    virtual void onPrepare(GrOpFlushState* state);
    virtual bool onExecute(GrOpFlushState* state);

private:
    std::vector<std::vector<std::unique_ptr<GrOp>>> chains_;
};

class SurfaceDrawContext {
public:
    explicit SurfaceDrawContext(OpsTask* task) : task_(task) {}
    void drawPath(const SkPath& path, const SkPaint& paint);
    void drawShape(const SkPath& path, const SkPaint& paint);

private:
    void internalDrawPath(const SkPath& path, const SkPaint& paint);
    OpsTask* task_;
};

class Device {
public:
    explicit Device(SurfaceDrawContext* context) : context_(context) {}
    void drawPath(const SkPath& path, const SkPaint& paint);

private:
    SurfaceDrawContext* context_;
};

}  // namespace ganesh
}  // namespace skgpu

class SkCanvas {
public:
    explicit SkCanvas(skgpu::ganesh::Device* device) : device_(device) {}
    void drawPath(const SkPath& path, const SkPaint& paint);

protected:
    virtual void onDrawPath(const SkPath& path, const SkPaint& paint);

private:
    skgpu::ganesh::Device* device_;
};

// A BGRA surface with its device, draw context, task and canvas.
class SkSurface {
public:
    static std::unique_ptr<SkSurface> MakeRaster(int width, int height);
    ~SkSurface();
    SkCanvas* getCanvas() { return canvas_.get(); }
    // Prepares and executes what was drawn since the last flush.
    void flush();
    // Rows of width * 4 bytes, B G R A (premultiplied).
    const uint8_t* pixels() const;
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const;

private:
    SkSurface() = default;
    int width_ = 0, height_ = 0;
    struct _cairo_surface* surface_ = nullptr;
    _cairo* cr_ = nullptr;
    std::unique_ptr<skgpu::ganesh::OpsTask> task_;
    std::unique_ptr<skgpu::ganesh::SurfaceDrawContext> context_;
    std::unique_ptr<skgpu::ganesh::Device> device_;
    std::unique_ptr<SkCanvas> canvas_;
};

#endif
