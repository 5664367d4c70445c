// "audiocapturesrc": the recorder's audio source. Blocks from the audio
// capture client go downstream with pause-free timestamps.
#ifndef MIVO_MEDIA_GST_AUDIO_CAPTURE_SRC_H
#define MIVO_MEDIA_GST_AUDIO_CAPTURE_SRC_H

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <memory>

#include "audio_capture.h"
#include "watchdog.h"

namespace MIVO {
namespace Media {

// Posts the read time-out error on the element when a block takes longer
// than 3000 ms to arrive while enabled.
class AudioManager : public WatchDog {
public:
    AudioManager(GstPushSrc* src, uint32_t timeoutMs) : WatchDog(timeoutMs), src_(src) {}
    // Alarm is this class's code: stop the watchdog before it goes.
    ~AudioManager() override { DisableWatchDog(); }
    void Alarm() override;

private:
    GstPushSrc* src_;
};

}  // namespace Media
}  // namespace MIVO

G_BEGIN_DECLS

#define GST_TYPE_AUDIO_CAPTURE_SRC (gst_audio_capture_src_get_type())
#define GST_AUDIO_CAPTURE_SRC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_AUDIO_CAPTURE_SRC, GstAudioCaptureSrc))
#define GST_IS_AUDIO_CAPTURE_SRC(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GST_TYPE_AUDIO_CAPTURE_SRC))

typedef struct _GstAudioCaptureSrc GstAudioCaptureSrc;
typedef struct _GstAudioCaptureSrcClass GstAudioCaptureSrcClass;

// The C++ members are constructed in instance init and destroyed in
// finalize.
struct _GstAudioCaptureSrc {
    GstPushSrc parent;
    MIVO::AudioStandard::AudioStreamType stream_type;
    MIVO::Media::AudioSourceType source_type;
    std::unique_ptr<MIVO::Media::AudioCapture> audio_capture;
    // Copied and replaced under the object lock: the streaming thread and
    // the application thread both use it.
    std::shared_ptr<MIVO::Media::AudioManager> audio_mgr;
    GstCaps *src_caps;
    guint bitrate;
    guint channels;
    guint sample_rate;
    // Written by the application thread, read by the streaming thread.
    std::atomic<bool> is_start;
    gboolean need_caps_info;
    guint token_id;
    guint64 full_token_id;
    gint appuid;
    gint apppid;
    std::atomic<bool> bypass_audio;
};

struct _GstAudioCaptureSrcClass {
    GstPushSrcClass parent_class;
};

GType gst_audio_capture_src_get_type(void);

G_END_DECLS

#endif  // MIVO_MEDIA_GST_AUDIO_CAPTURE_SRC_H
