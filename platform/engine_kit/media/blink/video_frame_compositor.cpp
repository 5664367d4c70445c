/*
 * Makes an accepted frame current before the client hears of it, and runs the finish-paint
 * callback last.
 */
#include "media/blink/video_frame_compositor.h"

namespace media {

void VideoFrameCompositor::PaintSingleFrame(std::shared_ptr<VideoFrame> frame, bool repaint_duplicate_frame)
{
    if (!frame || (frame == current_ && !repaint_duplicate_frame)) return;
    current_ = std::move(frame);
    ++frames_painted_;
    if (client_) client_(current_);
    if (finish_paint_) finish_paint_();
}

}  // namespace media
