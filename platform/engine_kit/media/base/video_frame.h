// Decoded video frames (I420, NV12, ABGR in memory, or native textures)
// and the encoded buffers decoders take.
#ifndef ENGINE_KIT_MEDIA_BASE_VIDEO_FRAME_H
#define ENGINE_KIT_MEDIA_BASE_VIDEO_FRAME_H

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/time.h"
#include "gpu/command_buffer/common/mailbox.h"
#include "ui/gfx/color_space.h"
#include "ui/gfx/geometry/rect.h"

namespace media {

enum VideoPixelFormat { PIXEL_FORMAT_UNKNOWN, PIXEL_FORMAT_I420, PIXEL_FORMAT_NV12, PIXEL_FORMAT_ABGR };

struct VideoFrameMetadata {
    int rotation = 0;  // degrees: 0, 90, 180, 270
    bool allow_overlay = false;
    bool end_of_stream = false;
    bool texture_owner = false;  // the textures come from a texture owner
    bool read_lock_fences_enabled = false;  // the compositor fences its reads
    bool power_efficient = false;  // decoded on the platform's codec
    bool copy_required = false;  // the compositor copies it before use (a native embed's frames)
};

// A shared image a texture frame samples: its name, the sync point to
// wait for (0: none) and the GL target to bind it to.
struct MailboxHolder {
    gpu::Mailbox mailbox;
    uint64_t sync_token = 0;
    uint32_t texture_target = 0;
};

class VideoFrame {
public:
    static constexpr int kMaxDimension = 16384;
    // Storage kinds of the validity check; 0 is memory the kit does not own
    // or textures.
    static constexpr int kStorageUnknown = 0;
    using ReleaseMailboxCB = std::function<void()>;

    // Sizes within kMaxDimension, a non-empty visible rectangle inside the
    // coded size, a non-empty natural size and a known format.
    static bool IsValidConfig(VideoPixelFormat format, int storage_type, const gfx::Size& coded_size,
                              const gfx::Rect& visible_rect, const gfx::Size& natural_size);
    // A frame over shared images (one holder per plane); null (logged) when
    // the configuration is not valid or no holder is given.
    static std::shared_ptr<VideoFrame> WrapNativeTextures(VideoPixelFormat format,
                                                          std::vector<MailboxHolder> mailbox_holders,
                                                          const gfx::Size& coded_size, const gfx::Rect& visible_rect,
                                                          const gfx::Size& natural_size, base::TimeDelta timestamp);
    ~VideoFrame();

    // A frame owning zeroed memory; even sizes for the YUV formats. Null
    // (logged) when the format or size is not allowed.
    static std::shared_ptr<VideoFrame> CreateFrame(VideoPixelFormat format, int width, int height,
                                                   base::TimeDelta timestamp);
    // The same with its memory left unset, for a caller that writes every
    // byte (a conversion's output): zeroing 3 MB costs more than the work.
    static std::shared_ptr<VideoFrame> CreateFrameForOverwrite(VideoPixelFormat format, int width, int height,
                                                               base::TimeDelta timestamp);
    // Wraps tightly packed bytes (copied) of the given format; null when
    // size is not exactly what the format needs.
    static std::shared_ptr<VideoFrame> WrapData(VideoPixelFormat format, int width, int height, const uint8_t* data,
                                                size_t size, base::TimeDelta timestamp);
    // A frame over tightly packed NV12 or ABGR bytes of the coded size that
    // the caller owns and keeps alive (and unchanged) for the frame's life:
    // nothing is copied. Null (logged) when the configuration is not valid,
    // the coded size not allowed for the format, or size too small for it.
    static std::shared_ptr<VideoFrame> WrapExternalData(VideoPixelFormat format, const gfx::Size& coded_size,
                                                        const gfx::Rect& visible_rect, const gfx::Size& natural_size,
                                                        const uint8_t* data, size_t size, base::TimeDelta timestamp);
    // A frame of native textures (GL names); it holds no pixels.
    static std::shared_ptr<VideoFrame> WrapNativeTextures(VideoPixelFormat format, std::vector<uint32_t> textures,
                                                          int width, int height, base::TimeDelta timestamp);
    static std::shared_ptr<VideoFrame> CreateEOSFrame();

    // Bytes a tightly packed frame needs; 0 when not allowed.
    static size_t AllocationSize(VideoPixelFormat format, int width, int height);
    static int NumPlanes(VideoPixelFormat format);

    VideoPixelFormat format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    base::TimeDelta timestamp() const { return timestamp_; }
    int stride(int plane) const { return strides_[plane]; }
    uint8_t* data(int plane) { return planes_[plane]; }
    const uint8_t* data(int plane) const { return planes_[plane]; }
    bool HasTextures() const { return !textures_.empty(); }
    const std::vector<uint32_t>& textures() const { return textures_; }
    VideoFrameMetadata& metadata() { return metadata_; }
    const VideoFrameMetadata& metadata() const { return metadata_; }
    const std::vector<MailboxHolder>& mailbox_holders() const { return mailbox_holders_; }
    bool HasMailboxes() const { return !mailbox_holders_.empty(); }
    // Runs once, when the frame is destroyed (on that thread).
    void SetReleaseMailboxCB(ReleaseMailboxCB callback) { release_mailbox_cb_ = std::move(callback); }
    void set_visible_rect(const gfx::Rect& visible_rect, const gfx::Size& natural_size)
    {
        visible_rect_ = visible_rect;
        natural_size_ = natural_size;
    }
    const gfx::Rect& visible_rect() const { return visible_rect_; }
    const gfx::Size& natural_size() const { return natural_size_; }
    const gfx::ColorSpace& ColorSpace() const { return color_space_; }
    void set_color_space(const gfx::ColorSpace& color_space) { color_space_ = color_space; }
    // Distinct for every frame of the process.
    int unique_id() const { return unique_id_; }

private:
    VideoFrame() = default;
    // resize() without value-initialising the bytes.
    template <class T>
    struct DefaultInitAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = DefaultInitAllocator<U>;
        };
        DefaultInitAllocator() = default;
        template <class U>
        DefaultInitAllocator(const DefaultInitAllocator<U>&) {}
        template <class U>
        void construct(U* p) { ::new (static_cast<void*>(p)) U; }
        template <class U, class... Args>
        void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
    };
    static std::shared_ptr<VideoFrame> MakeFrame(VideoPixelFormat format, int width, int height,
                                                 base::TimeDelta timestamp, bool zeroed);
    bool Allocate(bool zeroed);
    VideoPixelFormat format_ = PIXEL_FORMAT_UNKNOWN;
    int width_ = 0, height_ = 0;
    base::TimeDelta timestamp_;
    std::vector<uint8_t, DefaultInitAllocator<uint8_t>> memory_;
    uint8_t* planes_[3] = {};
    int strides_[3] = {};
    std::vector<uint32_t> textures_;
    VideoFrameMetadata metadata_;
    std::vector<MailboxHolder> mailbox_holders_;
    ReleaseMailboxCB release_mailbox_cb_;
    gfx::Rect visible_rect_;
    gfx::Size natural_size_;
    gfx::ColorSpace color_space_;
    int unique_id_ = NextUniqueId();
    static int NextUniqueId();
};

// One encoded access unit, or the end of the stream.
class DecoderBuffer {
public:
    static std::shared_ptr<DecoderBuffer> CopyFrom(const uint8_t* data, size_t size);
    static std::shared_ptr<DecoderBuffer> CreateEOSBuffer();
    bool end_of_stream() const { return eos_; }
    const uint8_t* data() const { return data_.data(); }
    size_t size() const { return data_.size(); }
    base::TimeDelta timestamp() const { return timestamp_; }
    void set_timestamp(base::TimeDelta t) { timestamp_ = t; }
    base::TimeDelta duration() const { return duration_; }
    void set_duration(base::TimeDelta d) { duration_ = d; }
    bool is_key_frame() const { return key_frame_; }
    void set_is_key_frame(bool key) { key_frame_ = key; }

private:
    std::vector<uint8_t> data_;
    base::TimeDelta timestamp_, duration_;
    bool key_frame_ = false;
    bool eos_ = false;
};

}  // namespace media

#endif
