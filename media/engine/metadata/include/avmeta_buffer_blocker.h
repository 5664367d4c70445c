// Watches the pads of one element in one direction for their first buffer
// (or gap or end of stream). With a single pad the data flow is held at that
// buffer; once a second pad exists every pad is only observed.
#ifndef MIVO_MEDIA_ENGINE_METADATA_AVMETA_BUFFER_BLOCKER_H
#define MIVO_MEDIA_ENGINE_METADATA_AVMETA_BUFFER_BLOCKER_H

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace MIVO {
namespace Media {

class AVMetaBufferBlocker : public std::enable_shared_from_this<AVMetaBufferBlocker> {
 public:
  using BufferRecievedNotifier = std::function<void()>;

  // direction true: the element's source pads; false: its sink pads. No
  // reference is taken on the element.
  AVMetaBufferBlocker(GstElement& elem, bool direction, BufferRecievedNotifier notifier);
  virtual ~AVMetaBufferBlocker();
  AVMetaBufferBlocker(const AVMetaBufferBlocker&) = delete;
  AVMetaBufferBlocker& operator=(const AVMetaBufferBlocker&) = delete;

  // REQUIRES: held by a shared pointer.
  void Init();
  bool IsBufferDetected();
  bool IsRemoved();
  // Cancels every probe (held pads flow again) unless hidden.
  void Remove();
  // Keeps the probes for good: a later Remove does nothing.
  void Hide();
  std::string GetElemName() const;

 private:
  struct PadInfo {
    GstPad* pad;
    gulong probeId;
    bool detected;
    bool blocking;
  };

  void AddPadProbe(GstPad& pad, GstPadProbeType type);
  static void PadAdded(GstElement* elem, GstPad* pad, gpointer userData);
  void OnPadAdded(GstElement& elem, GstPad& pad);
  static GstPadProbeReturn BlockCallback(GstPad* pad, GstPadProbeInfo* info, gpointer userData);
  GstPadProbeReturn OnBlockCallback(GstPad& pad, GstPadProbeInfo& info);
  static bool CheckBufferDetected(GstPadProbeInfo& info);
  static bool CheckUpStreamBlocked(GstPad& pad);

  GstElement& elem_;
  const bool direction_;
  const BufferRecievedNotifier callback_;
  std::atomic<GstPadProbeReturn> probeRet_{GST_PAD_PROBE_PASS};
  bool hidden_ = false;
  bool removed_ = false;
  gulong padAddedSignalId_ = 0;
  std::vector<PadInfo> padInfos_;
  mutable std::mutex mutex_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ENGINE_METADATA_AVMETA_BUFFER_BLOCKER_H
