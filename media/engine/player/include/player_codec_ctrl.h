// Book of the video decoders a player's playbin plugs in: a hardware decoder
// gets the video sink's surface pool and NV12 output, a software one leaves
// the sink on RGBA with a small pool, and when adaptive streaming replaces a
// decoder by one of the other kind the sink follows once the old one goes.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_PLAYER_CODEC_CTRL_H
#define MIVO_MEDIA_ENGINE_PLAYER_PLAYER_CODEC_CTRL_H

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "nocopyable.h"

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) PlayerCodecCtrl : public NoCopyable {
 public:
  using CapsFixErrorNotifier = std::function<void()>;

  // Reads sys.media.player.performance.enable once ("FALSE" turns the
  // performance mode of decoders and sink off).
  PlayerCodecCtrl();
  ~PlayerCodecCtrl();

  // An element whose klass names a video decoder or a video sink was set
  // up. A hardware decoder's "caps-fix-error" calls `notifier`, the one
  // given at the latest hardware set-up, on the decoder's thread.
  void DetectCodecSetup(const std::string& klass, GstElement* element, GstElement* videoSink,
                        const CapsFixErrorNotifier& notifier);
  // A video decoder was removed: its handler is disconnected, and when the
  // next decoder is of the other kind the sink is switched to it.
  void DetectCodecUnSetup(GstElement* element, GstElement* videoSink);
  // Forgets every decoder (handlers disconnected where the decoder still
  // lives). The engine calls it whenever it drops a controller, since the
  // controller's listeners are removed first and no unset reaches us.
  void ForgetDecoders();
  // "seeking" on every hardware decoder.
  void EnhanceSeekPerformance(bool enable);
  // true frees, false recovers the buffers of one hardware decoder;
  // MSERR_INVALID_OPERATION without one.
  int32_t HandleCodecBuffers(bool enable);
  // "stop-format-change" on every hardware decoder.
  void StopFormatChange();
  bool GetQVBCMode() const { return qvbcMode_.load(); }

  // The signal handler; public for the tests that drive it with bad input.
  static void CapsFixErrorCb(const GstElement* decoder, gpointer userData);

 private:
  struct DecoderElement {
    bool isHardware = false;
    gulong signalId = 0;
    // The decoder itself; the playbin owns it and may drop it without an
    // unset reaching us.
    std::unique_ptr<GWeakRef, void (*)(GWeakRef*)> ref{nullptr, &DropWeakRef};
  };
  static void DropWeakRef(GWeakRef* ref);

  void SetupCodecCb(const std::string& klass, GstElement* element, GstElement* videoSink,
                    const CapsFixErrorNotifier& notifier);
  void SetupCodecBufferNum(const std::string& klass, GstElement* videoSink) const;
  void HlsSwichSoftAndHardCodec(GstElement* videoSink);
  void DisablePerformanceBySysParam();
  // Calls `fn` with each live hardware decoder (a strong reference for the
  // call). REQUIRES: mutex_ held.
  template <typename Fn>
  void ForEachHardwareDecoder(Fn fn);

  bool isHardwareDec_ = false;
  std::atomic<bool> qvbcMode_{false};
  std::unordered_map<GstElement*, DecoderElement> decoderElements_;
  std::list<bool> codecTypeList_;
  std::mutex mutex_;
  CapsFixErrorNotifier notifyCapsFixError_;
  bool isEnablePerformance_ = true;
};

}  // namespace Media
}  // namespace MIVO

#endif
