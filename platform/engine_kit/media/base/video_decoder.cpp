/*
 * Decides whether a decoder configuration is well formed and whether it falls in a decoder's
 * supported range, and computes the display size of a picture. Validation and range matching are
 * separate: Matches does not call IsValidConfig, so a match alone does not show that the
 * rectangles are consistent.
 */
#include "media/base/video_decoder.h"

#include <sstream>

namespace media {

namespace {

bool WithinFrameLimit(const gfx::Size& size)
{
    return size.width() <= VideoFrame::kMaxDimension && size.height() <= VideoFrame::kMaxDimension;
}

}  // namespace

bool VideoDecoderConfig::IsValidConfig() const
{
    if (codec_ == kUnknownVideoCodec || coded_size_.IsEmpty() || natural_size_.IsEmpty()) {
        return false;
    }
    if (!WithinFrameLimit(coded_size_) || !WithinFrameLimit(natural_size_)) {
        return false;
    }
    // Touching the edge is allowed: a visible width of 1912 at x 8 just fits a coded width of
    // 1920.
    return visible_rect_.x() >= 0 && visible_rect_.y() >= 0 && !visible_rect_.size().IsEmpty() &&
           visible_rect_.right() <= coded_size_.width() && visible_rect_.bottom() <= coded_size_.height();
}

std::string VideoDecoderConfig::AsHumanReadableString() const
{
    std::ostringstream out;
    out << "codec: " << codec_ << ", profile: " << profile_ << ", coded size: [" << coded_size_.width() << ","
        << coded_size_.height() << "], visible rect: [" << visible_rect_.x() << "," << visible_rect_.y() << ","
        << visible_rect_.width() << "," << visible_rect_.height() << "], natural size: [" << natural_size_.width()
        << "," << natural_size_.height() << "], encrypted: " << (encrypted_ ? "true" : "false");
    return out.str();
}

// Only the width is stretched. A 720x576 picture, with a 720x576 visible rectangle and a natural
// size of 1024x576, gives 720 * 1024 * 576 / (576 * 720) = 1024, so 1024x576.
gfx::Size VideoDecoderConfig::AspectRatioApplied(const gfx::Size& size) const
{
    if (natural_size_.IsEmpty() || visible_rect_.size().IsEmpty()) {
        return size;
    }
    // natural / visible as a pixel aspect ratio, in 64 bits so large sides
    // cannot overflow.
    int64_t width = int64_t{size.width()} * natural_size_.width() * visible_rect_.height() /
                    (int64_t{natural_size_.height()} * visible_rect_.width());
    // An extreme ratio can truncate to 0 or pass the frame limit; the picture then keeps its own
    // size.
    if (width <= 0 || width > VideoFrame::kMaxDimension) {
        return size;
    }
    return gfx::Size(static_cast<int32_t>(width), size.height());
}

bool SupportedVideoDecoderConfig::Matches(const VideoDecoderConfig& config) const
{
    if (config.profile() < profile_min || config.profile() > profile_max) {
        return false;
    }
    // Encrypted streams need allow_encrypted, while clear ones fail only under require_encrypted.
    // A range that requires encryption must therefore also allow it to match anything.
    if (config.is_encrypted() ? !allow_encrypted : require_encrypted) {
        return false;
    }
    const gfx::Size& size = config.coded_size();
    // Width is compared with width and height with height, bounds included, so a 1080x1920
    // portrait stream fails a maximum of 1920x1080.
    return size.width() >= coded_size_min.width() && size.height() >= coded_size_min.height() &&
           size.width() <= coded_size_max.width() && size.height() <= coded_size_max.height();
}

std::string AsHumanReadableString(const DecoderBuffer& buffer)
{
    if (buffer.end_of_stream()) {
        return "EOS";
    }
    std::ostringstream out;
    out << "timestamp=" << buffer.timestamp().InMicroseconds() << " duration=" << buffer.duration().InMicroseconds()
        << " size=" << buffer.size() << " is_key_frame=" << (buffer.is_key_frame() ? "true" : "false");
    return out.str();
}

}  // namespace media
