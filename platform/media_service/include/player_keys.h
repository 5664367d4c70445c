// Keys of the Format bodies the player engine reads from the service and
// reports to it.
#ifndef MIVO_MEDIA_PLAYER_KEYS_H
#define MIVO_MEDIA_PLAYER_KEYS_H

namespace MIVO {
namespace Media {

struct PlayerKeys {
  // Read by SetParameter.
  static constexpr const char* VIDEO_SCALE_TYPE = "video_scale_type";
  static constexpr const char* CONTENT_TYPE = "content_type";
  static constexpr const char* STREAM_USAGE = "stream_usage";
  static constexpr const char* RENDERER_FLAG = "renderer_flag";
  static constexpr const char* AUDIO_INTERRUPT_MODE = "audio_interrupt_mode";
  // Report bodies.
  static constexpr const char* PLAYER_WIDTH = "width";
  static constexpr const char* PLAYER_HEIGHT = "height";
  static constexpr const char* PLAYER_BUFFERING_START = "buffering_start";
  static constexpr const char* PLAYER_BUFFERING_END = "buffering_end";
  static constexpr const char* PLAYER_BUFFERING_PERCENT = "buffering_percent";
  static constexpr const char* PLAYER_CACHED_DURATION = "cached_duration";
  static constexpr const char* PLAYER_ERROR_TYPE = "error_type";
  static constexpr const char* PLAYER_ERROR_MSG = "error_msg";
  static constexpr const char* PLAYER_TRACK_INFO = "track_info";
  static constexpr const char* SUBTITLE_TEXT = "subtitle_text";
  static constexpr const char* AUDIO_INTERRUPT_TYPE = "audio_interrupt_type";
  static constexpr const char* AUDIO_INTERRUPT_FORCE = "audio_interrupt_force";
  static constexpr const char* AUDIO_INTERRUPT_HINT = "audio_interrupt_hint";
  static constexpr const char* AUDIO_FIRST_FRAME = "audio_first_frame";
  static constexpr const char* AUDIO_DEVICE_CHANGE = "audio_device_change";
  static constexpr const char* AUDIO_DEVICE_CHANGE_REASON = "audio_device_change_reason";
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_PLAYER_KEYS_H
