/*
 * Builds video frames over owned memory, a caller's bytes, texture ids or mailboxes, and the
 * buffers that feed decoders. Apart from the end-of-stream frame, the frame factories check their
 * input first, then log and return null on refusal. Owned frames go through MakeFrame into
 * Allocate, which takes its byte count from AllocationSize; WrapData and WrapExternalData hold the
 * caller's size against that same count. Pixel layouts are tightly packed, with planes back to
 * back and no row padding.
 */
#include "media/base/video_frame.h"

#include <atomic>
#include <cstring>

#include "base/logging.h"

namespace media {
namespace {

bool SizeAllowed(VideoPixelFormat format, int width, int height)
{
    if (width < 1 || height < 1 || width > VideoFrame::kMaxDimension || height > VideoFrame::kMaxDimension) return false;
    // Chroma has half the luma resolution in both directions, so an odd side would leave a
    // fraction of a sample.
    if (format == PIXEL_FORMAT_I420 || format == PIXEL_FORMAT_NV12) return width % 2 == 0 && height % 2 == 0;
    return format == PIXEL_FORMAT_ABGR;
}

}  // namespace

int VideoFrame::NumPlanes(VideoPixelFormat format)
{
    switch (format) {
        case PIXEL_FORMAT_I420: return 3;
        case PIXEL_FORMAT_NV12: return 2;
        case PIXEL_FORMAT_ABGR: return 1;
        default: return 0;
    }
}

// Zero means the format or size is refused, so callers must test for it. I420 and NV12 take one
// and a half bytes per pixel: 1280x720 needs 1382400 bytes, against 3686400 for ABGR.
size_t VideoFrame::AllocationSize(VideoPixelFormat format, int width, int height)
{
    if (!SizeAllowed(format, width, height)) return 0;
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    return format == PIXEL_FORMAT_ABGR ? pixels * 4 : pixels * 3 / 2;
}

// Sizes memory_ before taking plane pointers into it. Resizing memory_ afterwards could move the
// bytes and leave those pointers dangling.
bool VideoFrame::Allocate(bool zeroed)
{
    size_t size = AllocationSize(format_, width_, height_);
    if (size == 0) return false;
    if (zeroed) {
        memory_.assign(size, 0);
    } else {
        memory_.resize(size);
    }
    size_t luma = static_cast<size_t>(width_) * height_;
    planes_[0] = memory_.data();
    switch (format_) {
        case PIXEL_FORMAT_ABGR:
            strides_[0] = width_ * 4;
            break;
        case PIXEL_FORMAT_NV12:
            // The interleaved chroma rows are as many bytes wide as the luma rows, but there are
            // half as many of them.
            strides_[0] = strides_[1] = width_;
            planes_[1] = memory_.data() + luma;
            break;
        // Only I420 gets here, as AllocationSize has refused the other formats. At 640x480 luma
        // takes 307200 bytes, so plane 1 starts at 307200 and plane 2 at 384000, each with a
        // stride of 320.
        default:
            strides_[0] = width_;
            strides_[1] = strides_[2] = width_ / 2;
            planes_[1] = memory_.data() + luma;
            planes_[2] = planes_[1] + luma / 4;
            break;
    }
    return true;
}

std::shared_ptr<VideoFrame> VideoFrame::CreateFrame(VideoPixelFormat format, int width, int height,
                                                    base::TimeDelta timestamp)
{
    return MakeFrame(format, width, height, timestamp, true);
}

// Meant for callers that write the whole picture, as WrapData does; do not rely on the contents
// before that.
std::shared_ptr<VideoFrame> VideoFrame::CreateFrameForOverwrite(VideoPixelFormat format, int width, int height,
                                                                base::TimeDelta timestamp)
{
    return MakeFrame(format, width, height, timestamp, false);
}

std::shared_ptr<VideoFrame> VideoFrame::MakeFrame(VideoPixelFormat format, int width, int height,
                                                  base::TimeDelta timestamp, bool zeroed)
{
    std::shared_ptr<VideoFrame> frame(new VideoFrame());
    frame->format_ = format;
    frame->width_ = width;
    frame->height_ = height;
    frame->timestamp_ = timestamp;
    // Allocate reads the format and sides from the frame, so they have to be set by now. On
    // refusal the half-built frame is freed with its pointer.
    if (!frame->Allocate(zeroed)) {
        LOG(ERROR) << "video frame " << width << "x" << height << " of format " << format << " refused";
        return nullptr;
    }
    return frame;
}

// Copies the bytes despite its name, so the caller may release data once this returns. The size
// must match exactly, while WrapExternalData also takes a larger buffer.
std::shared_ptr<VideoFrame> VideoFrame::WrapData(VideoPixelFormat format, int width, int height, const uint8_t* data,
                                                 size_t size, base::TimeDelta timestamp)
{
    size_t need = AllocationSize(format, width, height);
    if (need == 0 || size != need || !data) {
        LOG(ERROR) << "video frame data of " << size << " bytes does not fit " << width << "x" << height;
        return nullptr;
    }
    std::shared_ptr<VideoFrame> frame = CreateFrameForOverwrite(format, width, height, timestamp);
    if (frame) std::memcpy(frame->memory_.data(), data, size);
    return frame;
}

// Copies nothing: the planes point into data, which must stay valid and unchanged for as long as
// anyone reads them.
std::shared_ptr<VideoFrame> VideoFrame::WrapExternalData(VideoPixelFormat format, const gfx::Size& coded_size,
                                                         const gfx::Rect& visible_rect, const gfx::Size& natural_size,
                                                         const uint8_t* data, size_t size, base::TimeDelta timestamp)
{
    size_t need = AllocationSize(format, coded_size.width(), coded_size.height());
    // I420 is refused because only one or two planes are set up below. AllocationSize brings the
    // even-side rule, and IsValidConfig adds the checks on the visible rectangle and natural size.
    if ((format != PIXEL_FORMAT_NV12 && format != PIXEL_FORMAT_ABGR) || need == 0 || size < need || !data ||
        !IsValidConfig(format, kStorageUnknown, coded_size, visible_rect, natural_size)) {
        LOG(ERROR) << "external video frame data of " << size << " bytes refused for " << coded_size.width() << "x"
                   << coded_size.height() << " of format " << format;
        return nullptr;
    }
    std::shared_ptr<VideoFrame> frame(new VideoFrame());
    frame->format_ = format;
    frame->width_ = coded_size.width();
    frame->height_ = coded_size.height();
    frame->timestamp_ = timestamp;
    frame->visible_rect_ = visible_rect;
    frame->natural_size_ = natural_size;
    // The planes point into the caller's bytes; the frame never writes them.
    auto* base = const_cast<uint8_t*>(data);
    size_t luma = static_cast<size_t>(frame->width_) * frame->height_;
    frame->planes_[0] = base;
    if (format == PIXEL_FORMAT_ABGR) {
        frame->strides_[0] = frame->width_ * 4;
    } else {
        frame->strides_[0] = frame->strides_[1] = frame->width_;
        frame->planes_[1] = base + luma;
    }
    return frame;
}

// The frame carries texture ids only; no plane pointers or strides are set, so its pixels cannot
// be read through the planes.
std::shared_ptr<VideoFrame> VideoFrame::WrapNativeTextures(VideoPixelFormat format, std::vector<uint32_t> textures,
                                                           int width, int height, base::TimeDelta timestamp)
{
    if (!SizeAllowed(format, width, height) || textures.empty() || textures.size() > 3) {
        LOG(ERROR) << "texture frame refused";
        return nullptr;
    }
    std::shared_ptr<VideoFrame> frame(new VideoFrame());
    frame->format_ = format;
    frame->width_ = width;
    frame->height_ = height;
    frame->timestamp_ = timestamp;
    frame->textures_ = std::move(textures);
    return frame;
}

int VideoFrame::NextUniqueId()
{
    static std::atomic<int> next{1};
    // Relaxed order is enough, since the atomic increment alone keeps concurrent callers from
    // getting the same number and no other data is published with it.
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Runs the release callback when the last owner lets go of the frame, on whichever thread that
// happens, so the callback must be fit to run there.
VideoFrame::~VideoFrame()
{
    if (release_mailbox_cb_) {
        ReleaseMailboxCB callback = std::move(release_mailbox_cb_);
        callback();
    }
}

// Checks geometry without the even-side rule of SizeAllowed. The visible rectangle may be smaller
// than the coded size: 1920x1080 at the origin of 1920x1088 passes.
bool VideoFrame::IsValidConfig(VideoPixelFormat format, int storage_type, const gfx::Size& coded_size,
                               const gfx::Rect& visible_rect, const gfx::Size& natural_size)
{
    if (storage_type != kStorageUnknown || NumPlanes(format) == 0) return false;
    auto within = [](const gfx::Size& size) {
        return !size.IsEmpty() && size.width() <= kMaxDimension && size.height() <= kMaxDimension;
    };
    if (!within(coded_size) || !within(natural_size) || visible_rect.size().IsEmpty()) return false;
    return visible_rect.x() >= 0 && visible_rect.y() >= 0 && visible_rect.right() <= coded_size.width() &&
           visible_rect.bottom() <= coded_size.height();
}

std::shared_ptr<VideoFrame> VideoFrame::WrapNativeTextures(VideoPixelFormat format,
                                                           std::vector<MailboxHolder> mailbox_holders,
                                                           const gfx::Size& coded_size, const gfx::Rect& visible_rect,
                                                           const gfx::Size& natural_size, base::TimeDelta timestamp)
{
    // Goes through IsValidConfig rather than SizeAllowed, so odd sides pass here, unlike in the
    // overload that takes texture ids.
    if (!IsValidConfig(format, kStorageUnknown, coded_size, visible_rect, natural_size) || mailbox_holders.empty() ||
        mailbox_holders.size() > 3) {
        LOG(ERROR) << "mailbox frame refused";
        return nullptr;
    }
    std::shared_ptr<VideoFrame> frame(new VideoFrame());
    frame->format_ = format;
    frame->width_ = coded_size.width();
    frame->height_ = coded_size.height();
    frame->timestamp_ = timestamp;
    frame->mailbox_holders_ = std::move(mailbox_holders);
    frame->visible_rect_ = visible_rect;
    frame->natural_size_ = natural_size;
    return frame;
}

// No format, size or planes are set, so consumers must test the end_of_stream mark before treating
// the frame as a picture.
std::shared_ptr<VideoFrame> VideoFrame::CreateEOSFrame()
{
    std::shared_ptr<VideoFrame> frame(new VideoFrame());
    frame->metadata_.end_of_stream = true;
    return frame;
}

std::shared_ptr<DecoderBuffer> DecoderBuffer::CopyFrom(const uint8_t* data, size_t size)
{
    auto buffer = std::make_shared<DecoderBuffer>();
    // Null or zero-length input still returns a buffer, just an empty one. It is not marked as end
    // of stream; that takes CreateEOSBuffer, so emptiness must not be read as the end.
    if (data && size) buffer->data_.assign(data, data + size);
    return buffer;
}

std::shared_ptr<DecoderBuffer> DecoderBuffer::CreateEOSBuffer()
{
    auto buffer = std::make_shared<DecoderBuffer>();
    buffer->eos_ = true;
    return buffer;
}

}  // namespace media
