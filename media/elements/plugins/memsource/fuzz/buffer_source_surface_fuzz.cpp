// Producer values chosen by the input through "surfacesrc" or
// "videocapturesrc": extra data absent or of any value, "dataSize" above the
// buffer, timestamps going backwards, pixel formats and strides the buffer
// does not have, end-of-stream marks, fences that signal late. Errors and
// log lines are fine; a crash, a hang or a read past a buffer is not.
#include <cstdint>

#include "fuzz_buffer_source.h"
#include "surface_test_producer.h"

namespace {

// The handle fields a producer could misreport; the memory stays as made.
class LyingProducer : public MIVO::Surface {
public:
    explicit LyingProducer(MIVO::sptr<MIVO::Surface> inner) : inner_(inner) {}
    MIVO::GSError RequestBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer, int32_t& fence,
                                MIVO::BufferRequestConfig& config) override
    {
        return inner_->RequestBuffer(buffer, fence, config);
    }
    MIVO::GSError CancelBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer) override { return inner_->CancelBuffer(buffer); }
    MIVO::GSError FlushBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer, int32_t fence,
                              MIVO::BufferFlushConfig& config) override
    {
        // The handle is altered just before the flush is forwarded, so the inner surface queues
        // the buffer with the false values. With lie off the handle passes through untouched.
        if (buffer != nullptr && lie) {
            buffer->GetBufferHandle()->format = format;
            buffer->GetBufferHandle()->stride = stride;
        }
        return inner_->FlushBuffer(buffer, fence, config);
    }
    MIVO::GSError SetQueueSize(uint32_t size) override { return inner_->SetQueueSize(size); }
    uint32_t GetQueueSize() override { return inner_->GetQueueSize(); }
    MIVO::GSError CleanCache() override { return inner_->CleanCache(); }
    MIVO::GSError SetScalingMode(uint32_t sequence, MIVO::ScalingMode mode) override
    {
        return inner_->SetScalingMode(sequence, mode);
    }
    MIVO::GSError GetScalingMode(uint32_t sequence, MIVO::ScalingMode& mode) override
    {
        return inner_->GetScalingMode(sequence, mode);
    }
    MIVO::GSError RegisterReleaseListener(MIVO::OnReleaseFunc func) override
    {
        return inner_->RegisterReleaseListener(func);
    }
    MIVO::GSError UnRegisterReleaseListener() override { return inner_->UnRegisterReleaseListener(); }
    uint64_t GetUniqueId() const override { return inner_->GetUniqueId(); }
    const std::string& GetName() const override { return inner_->GetName(); }

    // Set by the fuzz loop before each frame is queued; format and stride have no effect while
    // this is false.
    bool lie = false;
    int32_t format = 0;
    int32_t stride = 0;

private:
    MIVO::sptr<MIVO::Surface> inner_;
};

// The fuzz function indexes this with a byte % 4, so the divisor has to follow the number of
// entries.
const int32_t kFormats[] = {MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_SP, MIVO::GRAPHIC_PIXEL_FMT_YCRCB_420_SP,
    MIVO::GRAPHIC_PIXEL_FMT_RGBA_8888, MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_P};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    FuzzInput in(data, size);
    const bool capture = in.U8() & 1;
    GstElement* pipeline = gst_parse_launch(capture ? "videocapturesrc name=src ! fakesink sync=false async=false"
                                                    : "surfacesrc name=src ! fakesink sync=false async=false", nullptr);
    if (pipeline == nullptr) {
        return 0;
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    if (src == nullptr) {
        gst_object_unref(pipeline);
        return 0;
    }
    // Sizes are 16, 32, 48 or 64: a byte of 6 gives 16 + 2 * 16 = 48.
    const int32_t width = 16 + (in.U8() % 4) * 16;
    const int32_t height = 16 + (in.U8() % 4) * 16;
    const int32_t format = kFormats[in.U8() % 4];
    // The caps stay at 32 x 32 while the surface size comes from the input, so the two can
    // disagree. The frame rate covers 0 to 60, zero included.
    if (capture) {
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=NV12,width=32,height=32,framerate=25/1");
        g_object_set(src, "caps", caps, "stream-type", 1 + in.U8() % 3, "surface-width", static_cast<guint>(width),
            "surface-height", static_cast<guint>(height), "frame-rate", static_cast<guint>(in.U8() % 61), nullptr);
        gst_caps_unref(caps);
    }
    // The surface property is read after this step, so a source that cannot reach READY ends the
    // run here, back in NULL before its references are dropped.
    if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(src);
        gst_object_unref(pipeline);
        return 0;
    }
    // These properties are set on surfacesrc alone; both ranges include 0, with 63 and 7 as the
    // highest values.
    if (!capture) {
        g_object_set(src, "max-framerate", static_cast<guint>(in.U8() % 64), "repeat", static_cast<guint>(in.U8() % 8),
            nullptr);
    }
    gpointer surface = nullptr;
    g_object_get(src, "surface", &surface, nullptr);
    if (surface == nullptr) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(src);
        gst_object_unref(pipeline);
        return 0;
    }
    // Wraps the source's own surface, so everything the test producer does passes through the
    // overrides above. Declared outside the block below, it outlives both the producer and the
    // pipeline.
    MIVO::sptr<LyingProducer> lying = new LyingProducer(static_cast<MIVO::Surface*>(surface));
    {
        // The block makes the producer go away after the pipeline has stopped but before the
        // source is released.
        MIVO::testing::TestProducer producer(lying);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        for (int frame = 0; frame < 12 && !in.Empty(); ++frame) {
            // Each bit switches one property of the frame independently. For example 133 is 128 +
            // 4 + 1: false handle values, a chosen timestamp and extra data. Timestamp, data size
            // and end-of-stream values take input bytes just when their bit is set, which shifts
            // what later reads see.
            uint8_t flags = in.U8();
            MIVO::testing::TestFrame f;
            f.width = width;
            f.height = height;
            f.format = format;
            f.fill = static_cast<uint8_t>(frame);
            f.extraData = (flags & 1) != 0;
            f.h264 = (flags & 2) != 0;
            f.auSize = in.U32() % 8192;
            if (flags & 4) f.timeStamp = in.I64();
            // The full 32-bit range is possible, so negative sizes and sizes far above the buffer
            // both occur.
            if (flags & 8) f.dataSize = static_cast<int32_t>(in.U32());
            f.defaultDataSize = (flags & 16) != 0;
            if (flags & 32) f.endOfStream = static_cast<int32_t>(in.U32());
            // A fence that never signals costs the allocator's 3 s wait; late
            // ones keep the run short.
            f.fence = (flags & 64) ? MIVO::testing::FenceMode::kLate : MIVO::testing::FenceMode::kSignalled;
            f.lateMs = in.U8() % 8;
            // These have to be in place before Queue, because FlushBuffer reads them on the way
            // through. Format and stride take their bytes even when lie is false, so that bit does
            // not shift the rest of the input.
            lying->lie = (flags & 128) != 0;
            lying->format = static_cast<int32_t>(in.U32() % 64);
            lying->stride = static_cast<int32_t>(in.U32());
            if (!MIVO::GSErrorIsOk(producer.Queue(f, 20))) {
                break;  // the source stopped taking frames
            }
            // A byte whose low three bits are 0, such as 8 or 16, changes the suspend state
            // between frames; a second byte chooses on or off, so the loop can end with the source
            // suspended.
            if (!capture && (in.U8() & 7) == 0) {
                g_object_set(src, "suspend", (in.U8() & 1) != 0, nullptr);
            }
        }
        // Requests end of stream on surfacesrc so the wait below can finish early; a capture run
        // gets no such request and may use the whole 100 ms.
        if (!capture) {
            g_object_set(src, "notify-eos", TRUE, nullptr);
        }
        FuzzWaitEnd(pipeline, 100);
        // Stops the pipeline while the producer and its surface still exist.
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    gst_object_unref(src);
    gst_object_unref(pipeline);
    return 0;
}
