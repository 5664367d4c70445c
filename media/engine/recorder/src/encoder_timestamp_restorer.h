// Restores the output timestamps of Debian's gst-libav 1.22.0 video
// encoders (see video_encoder.cpp). Also used by the benchmark's hand-built
// chain, so that both chains write the same file.
#ifndef MIVO_MEDIA_RECORDER_ENCODER_TIMESTAMP_RESTORER_H
#define MIVO_MEDIA_RECORDER_ENCODER_TIMESTAMP_RESTORER_H

#include <gst/gst.h>

namespace MIVO {
namespace Media {

// Adds the probes to the encoder's static "sink" and "src" pads.
void AddEncoderTimestampRestorer(GstElement* encoder);

}  // namespace Media
}  // namespace MIVO

#endif
