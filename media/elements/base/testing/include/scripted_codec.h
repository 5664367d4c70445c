// A scripted codec object for the decoder and encoder base tests: it answers
// the parameter exchanges with values the test sets, records every call,
// turns each input into one output (or as the test scripts it) and can be
// told to fail a call, stall, report a format change or never drain.
#ifndef MIVO_GST_SCRIPTED_CODEC_H
#define MIVO_GST_SCRIPTED_CODEC_H

#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gst_codec_interface.h"

namespace MIVO {
namespace Media {
namespace testing {

class ScriptedCodec : public IGstCodec {
 public:
  enum class Kind { kDecoder, kEncoder };

  // What GetParameter writes into the element.
  struct Ports {
    uint32_t in_min = 2, in_cnt = 4, in_size = 1 << 16;
    uint32_t out_min = 2, out_cnt = 4, out_size = 0;
    int32_t width = 320, height = 240;
    int32_t stride = 320, stride_height = 240;
    uint32_t frame_rate_q16 = 30 << 16;
    uint64_t usage = 0;
    std::vector<uint32_t> formats;  // decoder output formats offered
  };

  explicit ScriptedCodec(Kind kind);
  ~ScriptedCodec() override;
  ScriptedCodec(const ScriptedCodec&) = delete;
  ScriptedCodec& operator=(const ScriptedCodec&) = delete;

  // ---- script (any thread) ----
  void SetPorts(const Ports& ports);
  // Every later call of `operation` returns `result` (e.g. "Start", "PushInputBuffer").
  void ForceResult(const std::string& operation, int32_t result);
  // Results the next pulls return before any picture.
  void QueuePullResult(int32_t result);
  void SetFormatChanged(bool changed);
  // Outputs per input (0: none, 2: more pictures than inputs).
  void SetOutputsPerInput(int count);
  // An end-of-stream push is accepted but never answered.
  void SetNeverDrain(bool never);
  void SetStallMs(int ms);
  // Pictures come out only once end of stream was pushed.
  void SetOutputsHeldUntilEos(bool hold);
  // The next pull that takes a picture keeps it, without the codec's lock,
  // until ReleasePulledPicture (a flush meanwhile does not wake it).
  void HoldNextPulledPicture();
  // Waits up to timeout_ms for a held pull to have its picture.
  bool WaitPictureHeld(int timeout_ms);
  // Lets a held pull return; disarms a hold not yet taken.
  void ReleasePulledPicture();

  // ---- observation ----
  std::vector<std::string> Calls();
  size_t CountCalls(const std::string& call);
  std::vector<std::vector<uint8_t>> Inputs();
  // Frame numbers (1-based) that the next input had when key frames were requested.
  std::vector<size_t> KeyFrameRequests();
  // Waits up to timeout_ms for `call` to have been made `count` times.
  bool WaitForCalls(const std::string& call, size_t count, int timeout_ms);

  // ---- IGstCodec ----
  int32_t Init() override;
  int32_t SetParameter(GstCodecParamKey key, GstElement* element) override;
  int32_t GetParameter(GstCodecParamKey key, GstElement* element) override;
  int32_t Start() override;
  int32_t Stop() override;
  int32_t UseInputBuffers(std::vector<GstBuffer*> buffers) override;
  int32_t PushInputBuffer(GstBuffer* buffer) override;
  int32_t FreeInputBuffers() override;
  int32_t UseOutputBuffers(std::vector<GstBuffer*> buffers) override;
  int32_t PushOutputBuffer(GstBuffer* buffer) override;
  int32_t PullOutputBuffer(GstBuffer** buffer) override;
  int32_t FreeOutputBuffers() override;
  int32_t Flush(GstCodecDirect direct) override;
  int32_t ActiveBufferMgr(GstCodecDirect direct, bool active) override;
  void Deinit() override;
  void OnCodecDied() override;
  void SetOutputPool(GstBufferPool* pool) override;
  bool IsFormatChanged() override;

 private:
  struct Pending {
    GstClockTime pts;
    std::vector<uint8_t> head;
    bool key;
  };
  bool Record(const std::string& call, const std::string& operation, int32_t& forced);
  void GetDecoder(GstCodecParamKey key, GstElement* element);
  void GetEncoder(GstCodecParamKey key, GstElement* element);
  void DropOutputBuffers();
  GstBuffer* FillOutput(const Pending& pending);

  const Kind kind_;
  std::mutex mutex_;
  std::condition_variable cond_;
  Ports ports_;
  std::map<std::string, int32_t> forced_;
  std::deque<int32_t> pull_script_;
  bool format_changed_ = true;
  int outputs_per_input_ = 1;
  bool never_drain_ = false;
  int stall_ms_ = 0;
  bool hold_until_eos_ = false;
  enum class PullHold { kNone, kArmed, kHolding, kReleased } pull_hold_ = PullHold::kNone;
  std::vector<std::string> calls_;
  std::vector<std::vector<uint8_t>> inputs_;
  std::vector<size_t> key_requests_;
  bool key_requested_ = true;  // the first output is a key frame
  std::deque<Pending> pending_;
  std::deque<GstBuffer*> free_outputs_;
  bool eos_pending_ = false;
  bool running_ = false;
  bool flushing_ = false;
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
