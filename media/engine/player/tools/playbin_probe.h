// Plays a URI in a playbin with fake sinks the way the play-bin controller
// watches one: a message processor filtering the pipeline, the video
// decoders and the multiqueue and qtdemux elements, a track parser fed from
// "element-setup" and "deep-element-removed", and the libav probes.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_TOOLS_PLAYBIN_PROBE_H
#define MIVO_MEDIA_ENGINE_PLAYER_TOOLS_PLAYBIN_PROBE_H

#include <gst/gst.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "format.h"
#include "gst_msg_processor.h"
#include "inner_msg.h"
#include "player_track_parse.h"

namespace MIVO {
namespace Media {

struct PlaybinProbeOptions {
  std::string uri;
  std::string suburi;       // empty: none
  bool trackParser = true;  // false: no track parser at all
  // false: playbin leaves text streams out (its text selector keeps to the
  // clock, so with them a file plays in real time even on fake sinks).
  bool text = true;
  // Called on the message thread for every message the processor passes.
  InnerMsgNotifier onMessage;
};

class PlaybinProbe {
 public:
  enum Outcome { kEos = 0, kError = 1, kTimeout = 3 };

  explicit PlaybinProbe(const PlaybinProbeOptions& options);
  // Stops the pipeline, the processor and the track parser.
  ~PlaybinProbe();
  PlaybinProbe(const PlaybinProbe&) = delete;
  PlaybinProbe& operator=(const PlaybinProbe&) = delete;

  // Plays until EOS or the first error; the pipeline stays up afterwards so
  // that the track parser can be asked.
  Outcome Run(int timeoutSeconds);
  // Null without a track parser.
  PlayerTrackParse* TrackParse() { return trackParse_.get(); }
  std::vector<InnerMessage> Messages();

 private:
  static void OnElementSetup(GstElement* playbin, GstElement* element, gpointer userData);
  static void OnDeepElementRemoved(GstBin* bin, GstBin* subBin, GstElement* element, gpointer userData);
  void OnMessage(const InnerMessage& msg);

  PlaybinProbeOptions options_;
  GstElement* playbin_ = nullptr;
  std::unique_ptr<GstMsgProcessor> processor_;
  std::shared_ptr<PlayerTrackParse> trackParse_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<InnerMessage> messages_;
  bool eos_ = false;
  bool error_ = false;
};

// One line for a message: "INNER_MSG_RESOLUTION_CHANGED 320 240",
// "INNER_MSG_ERROR 0x13C0021E <text>", ...
std::string DescribeInnerMessage(const InnerMessage& msg);
// {"codec_mime": "video/avc", "width": 320, ...} in key order.
std::string DescribeTrack(const Format& track);

}  // namespace Media
}  // namespace MIVO

#endif
