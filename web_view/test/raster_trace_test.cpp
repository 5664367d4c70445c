// Platform trace spans in the raster library: their nesting and names, and
// the same pixels with tracing on and off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "port/base/trace_shim.h"
#include "skia/skia.h"
#include "support/test_root.h"

namespace {

class RasterTraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MIVO::Pexa::InstallTraceShim();
        std::remove(file_.c_str());
    }
    void TearDown() override
    {
        unsetenv("VUTRACE_TAGS");
        std::remove(file_.c_str());
    }
    // The shim asks the adapter once a wall-clock second: wait for the next.
    void Tracing(bool on)
    {
        if (on) {
            setenv("VUTRACE_TAGS", "0x1000000", 1);
        } else {
            unsetenv("VUTRACE_TAGS");
        }
        time_t now = time(nullptr);
        while (time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> Trace()
    {
        std::vector<std::string> lines = web_view_test::Lines(web_view_test::ReadFile(file_));
        std::string pid = "|" + std::to_string(getpid());
        for (std::string& line : lines) {
            size_t at = line.find(pid);
            if (at != std::string::npos) line.erase(at, pid.size());
        }
        return lines;
    }
    // A red square and a blue triangle (two chains), flushed.
    std::vector<uint8_t> Draw()
    {
        std::unique_ptr<SkSurface> surface = SkSurface::MakeRaster(16, 16);
        SkPaint red;
        red.setColor(0xffff0000);
        SkPath square;
        square.addRect(2, 2, 10, 10);
        surface->getCanvas()->drawPath(square, red);
        SkPaint blue;
        blue.setColor(0xff0000ff);
        blue.setStyle(SkPaint::kStroke_Style);
        blue.setStrokeWidth(2);
        SkPath triangle;
        triangle.moveTo(12, 2).lineTo(15, 14).lineTo(9, 14).close();
        surface->getCanvas()->drawPath(triangle, blue);
        surface->flush();
        return std::vector<uint8_t>(surface->pixels(), surface->pixels() + surface->stride() * surface->height());
    }
    std::string file_ = web_view_test::Root() + "/trace.txt";
};

TEST_F(RasterTraceTest, SpansNestAndCloseInReverseOrder)
{
    Tracing(true);
    std::vector<uint8_t> traced = Draw();
    const std::vector<std::string> draw = {
        "B|void SkCanvas::drawPath(const SkPath &, const SkPaint &)",
        "B|skgpu::ganesh::Device::drawPath",
        "B|SurfaceDrawContext::drawPath",
        "B|SurfaceDrawContext::drawShape",
        "B|SurfaceDrawContext::internalDrawPath",
        "E", "E", "E", "E", "E",
    };
    std::vector<std::string> expected = draw;
    expected.insert(expected.end(), draw.begin(), draw.end());
    for (const char* step : {"B|virtual void skgpu::ganesh::OpsTask::onPrepare(GrOpFlushState *)",
                             "B|virtual bool skgpu::ganesh::OpsTask::onExecute(GrOpFlushState *)"}) {
        expected.push_back(step);
        for (const char* op : {"B|FillPathOp", "B|StrokePathOp"}) {
            expected.push_back(op);
            expected.push_back("E");
        }
        expected.push_back("E");
    }
    EXPECT_EQ(Trace(), expected);

    Tracing(false);
    std::remove(file_.c_str());
    std::vector<uint8_t> plain = Draw();
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(plain, traced);
    // The square's inside is red (B G R A), the corner untouched.
    const uint8_t* inside = &plain[(5 * 16 + 5) * 4];
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 255);
    EXPECT_EQ(inside[3], 255);
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(plain[3], 0);
}

TEST_F(RasterTraceTest, AnEmptyTaskPreparesWithoutASpan)
{
    Tracing(true);
    std::unique_ptr<SkSurface> surface = SkSurface::MakeRaster(4, 4);
    surface->flush();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"B|virtual bool skgpu::ganesh::OpsTask::onExecute(GrOpFlushState *)", "E"}));
    EXPECT_EQ(SkSurface::MakeRaster(0, 4), nullptr);
}

}  // namespace
