// The renderer's end of a video element's frames: the frame shown now, a
// client told of each new one, and a finish-paint callback for renderers
// that lend the compositor memory it must give back.
#ifndef ENGINE_KIT_MEDIA_BLINK_VIDEO_FRAME_COMPOSITOR_H
#define ENGINE_KIT_MEDIA_BLINK_VIDEO_FRAME_COMPOSITOR_H

#include <functional>
#include <memory>

#include "media/base/video_frame.h"

namespace media {

// One sequence: every call on the thread that made it.
class VideoFrameCompositor {
public:
    using NewFrameCallback = std::function<void(const std::shared_ptr<VideoFrame>& frame)>;
    // client (may be empty) learns of each frame accepted as new.
    explicit VideoFrameCompositor(NewFrameCallback client = nullptr) : client_(std::move(client)) {}
    VideoFrameCompositor(const VideoFrameCompositor&) = delete;
    VideoFrameCompositor& operator=(const VideoFrameCompositor&) = delete;

    // Shows frame. The frame shown already is new again only with
    // repaint_duplicate_frame. A new frame goes to the client and then runs
    // the finish-paint callback; null or refused frames do neither.
    void PaintSingleFrame(std::shared_ptr<VideoFrame> frame, bool repaint_duplicate_frame);
    // One repeating callback, replacing the one set before (empty: none).
    void SetOnFinishPaintCallback(std::function<void()> callback) { finish_paint_ = std::move(callback); }
    // The frame shown now (the compositor keeps it: memory it points into
    // must outlive it), or null.
    const std::shared_ptr<VideoFrame>& GetCurrentFrame() const { return current_; }
    int frames_painted() const { return frames_painted_; }

private:
    NewFrameCallback client_;
    std::function<void()> finish_paint_;
    std::shared_ptr<VideoFrame> current_;
    int frames_painted_ = 0;
};

}  // namespace media

#endif
