/*
 * Simulates a codec with queues in memory: a pushed input is logged and becomes zero or more
 * pending outputs, and a pull pairs the oldest pending output with the oldest free output buffer.
 * One mutex guards the script, the call log and the queues; one condition variable wakes a waiting
 * pull when a push, flush, stop or scripted result changes them. Pulls answer GST_CODEC_FLUSH
 * until Start has run, unless a scripted result is queued. Free output buffers are held by
 * reference until a pull hands them out or they are dropped.
 */
#include "scripted_codec.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "gst_buffer_type_meta.h"
#include "gst_vdec_base.h"
#include "gst_venc_base.h"

namespace MIVO {
namespace Media {
namespace testing {

namespace {
// Upper limit of input bytes carried into an output: a 100-byte input gives a 16-byte head, a
// 5-byte input a 5-byte one.
constexpr size_t kHeadBytes = 16;
constexpr uint32_t kSyncFrameFlag = 2;
}  // namespace

ScriptedCodec::ScriptedCodec(Kind kind) : kind_(kind) {}

ScriptedCodec::~ScriptedCodec() { DropOutputBuffers(); }

void ScriptedCodec::SetPorts(const Ports& ports) {
  std::lock_guard<std::mutex> lock(mutex_);
  ports_ = ports;
}

void ScriptedCodec::ForceResult(const std::string& operation, int32_t result) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The key must be the operation text that Record is given: `Flush` covers every direction, while
  // the parameter calls use the full text, so `SetParameter(3)` forces only key 3. A forced
  // GST_CODEC_OK still skips the call's normal work, except in Stop.
  forced_[operation] = result;
}

void ScriptedCodec::QueuePullResult(int32_t result) {
  std::lock_guard<std::mutex> lock(mutex_);
  pull_script_.push_back(result);
  cond_.notify_all();
}

void ScriptedCodec::SetFormatChanged(bool changed) {
  std::lock_guard<std::mutex> lock(mutex_);
  format_changed_ = changed;
}

void ScriptedCodec::SetOutputsPerInput(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  outputs_per_input_ = count;
}

void ScriptedCodec::SetNeverDrain(bool never) {
  std::lock_guard<std::mutex> lock(mutex_);
  never_drain_ = never;
}

void ScriptedCodec::SetOutputsHeldUntilEos(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_until_eos_ = hold;
}

void ScriptedCodec::HoldNextPulledPicture() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The hold goes kNone, kArmed, kHolding, kReleased and back to kNone: armed here, holding once a
  // pull has its picture, released by the test, and cleared by the pull as it returns.
  pull_hold_ = PullHold::kArmed;
}

bool ScriptedCodec::WaitPictureHeld(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                        [this] { return pull_hold_ == PullHold::kHolding; });
}

void ScriptedCodec::ReleasePulledPicture() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pull_hold_ == PullHold::kHolding) {
    pull_hold_ = PullHold::kReleased;
  } else if (pull_hold_ == PullHold::kArmed) {
    pull_hold_ = PullHold::kNone;
  }
  cond_.notify_all();
}

void ScriptedCodec::SetStallMs(int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  stall_ms_ = ms;
}

std::vector<std::string> ScriptedCodec::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

size_t ScriptedCodec::CountCalls(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const auto& made : calls_) {
    if (made == call) ++count;
  }
  return count;
}

std::vector<std::vector<uint8_t>> ScriptedCodec::Inputs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return inputs_;
}

std::vector<size_t> ScriptedCodec::KeyFrameRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return key_requests_;
}

bool ScriptedCodec::WaitForCalls(const std::string& call, size_t count, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Polls every 5 ms because logging a call does not by itself signal the condition variable. The
  // lock is taken only inside CountCalls, so the codec keeps working between checks.
  while (std::chrono::steady_clock::now() < deadline) {
    if (CountCalls(call) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return CountCalls(call) >= count;
}

// Called with mutex_ held. True when the operation's result is forced.
bool ScriptedCodec::Record(const std::string& call, const std::string& operation, int32_t& forced) {
  // Logged before the forced result is looked up, so failed calls count in Calls and CountCalls
  // too. `forced` is left alone when nothing is forced.
  calls_.push_back(call);
  auto it = forced_.find(operation);
  if (it == forced_.end()) return false;
  forced = it->second;
  return true;
}

int32_t ScriptedCodec::Init() { return GST_CODEC_OK; }

int32_t ScriptedCodec::SetParameter(GstCodecParamKey key, GstElement* element) {
  (void)element;
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  std::string call = "SetParameter(" + std::to_string(static_cast<int>(key)) + ")";
  if (Record(call, call, forced)) return forced;
  if (kind_ == Kind::kEncoder && key == GST_REQUEST_I_FRAME) {
    // The number of the next input: after 3 inputs a request is logged as 4.
    key_requests_.push_back(inputs_.size() + 1);
    key_requested_ = true;
  }
  return GST_CODEC_OK;
}

void ScriptedCodec::GetDecoder(GstCodecParamKey key, GstElement* element) {
  GstVdecBase* self = GST_VDEC_BASE(element);
  switch (key) {
    case GST_VIDEO_INPUT_COMMON:
      self->input.frame_rate = ports_.frame_rate_q16;
      self->input.width = ports_.width;
      self->input.height = ports_.height;
      self->input.min_buffer_cnt = ports_.in_min;
      self->input.buffer_cnt = ports_.in_cnt;
      self->input.buffer_size = ports_.in_size;
      break;
    case GST_VIDEO_OUTPUT_COMMON:
      self->output.frame_rate = ports_.frame_rate_q16;
      self->output.width = ports_.width;
      self->output.height = ports_.height;
      self->output.min_buffer_cnt = ports_.out_min;
      self->output.buffer_cnt = ports_.out_cnt;
      // A zero out_size asks for the 4:2:0 size: with the default 320 by 240 stride that is 320 *
      // 240 * 3 / 2 = 115200 bytes.
      self->output.buffer_size = ports_.out_size != 0
          ? ports_.out_size : static_cast<uint32_t>(ports_.stride * ports_.stride_height * 3 / 2);
      self->stride = ports_.stride;
      self->stride_height = ports_.stride_height;
      self->rect = {0, 0, ports_.width, ports_.height};
      break;
    case GST_VIDEO_FORMAT:
      // Formats are appended to the element's list, not replaced; an empty script list offers
      // NV12.
      if (ports_.formats.empty()) {
        self->formats.push_back(GST_VIDEO_FORMAT_NV12);
      } else {
        self->formats.insert(self->formats.end(), ports_.formats.begin(), ports_.formats.end());
      }
      break;
    case GST_BUFFER_USAGE:
      self->usage = ports_.usage;
      break;
    default:
      break;
  }
}

void ScriptedCodec::GetEncoder(GstCodecParamKey key, GstElement* element) {
  GstVencBase* self = GST_VENC_BASE(element);
  GstVencBasePort* port = key == GST_VIDEO_INPUT_COMMON ? &self->input
                        : key == GST_VIDEO_OUTPUT_COMMON ? &self->output : nullptr;
  if (port == nullptr) {
    return;
  }
  // The encoder port takes whole frames per second while the script holds 16.16 fixed point:
  // 1966080 >> 16 = 30.
  port->frame_rate = ports_.frame_rate_q16 >> 16;
  port->width = static_cast<guint32>(ports_.width);
  port->height = static_cast<guint32>(ports_.height);
  port->min_buffer_cnt = key == GST_VIDEO_INPUT_COMMON ? ports_.in_min : ports_.out_min;
  port->buffer_cnt = key == GST_VIDEO_INPUT_COMMON ? ports_.in_cnt : ports_.out_cnt;
  port->buffer_size = key == GST_VIDEO_INPUT_COMMON ? ports_.in_size : ports_.out_size;
}

int32_t ScriptedCodec::GetParameter(GstCodecParamKey key, GstElement* element) {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  std::string call = "GetParameter(" + std::to_string(static_cast<int>(key)) + ")";
  if (Record(call, call, forced)) return forced;
  if (kind_ == Kind::kDecoder) {
    GetDecoder(key, element);
  } else {
    GetEncoder(key, element);
  }
  return GST_CODEC_OK;
}

int32_t ScriptedCodec::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  if (Record("Start", "Start", forced)) return forced;
  running_ = true;
  // Clears a flush that no pull has consumed, so the first pull after a restart does not report
  // it.
  flushing_ = false;
  return GST_CODEC_OK;
}

int32_t ScriptedCodec::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  // A forced result changes only the return value here: the state is still reset, and a waiting
  // pull wakes up to find the codec not running.
  bool is_forced = Record("Stop", "Stop", forced);
  running_ = false;
  pending_.clear();
  eos_pending_ = false;
  key_requested_ = true;  // an encoder starts again with a key frame
  cond_.notify_all();
  return is_forced ? forced : GST_CODEC_OK;
}

int32_t ScriptedCodec::UseInputBuffers(std::vector<GstBuffer*> buffers) {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  if (Record("UseInputBuffers(" + std::to_string(buffers.size()) + ")", "UseInputBuffers", forced)) return forced;
  return GST_CODEC_OK;
}

int32_t ScriptedCodec::PushInputBuffer(GstBuffer* buffer) {
  // The stall is read under the lock but slept without it, so pulls and flushes go on while a push
  // hangs.
  int stall = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stall = stall_ms_;
  }
  if (stall > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stall));
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  // End of stream has its own text in the log, yet both kinds of push share the forced result for
  // `PushInputBuffer`.
  if (Record(buffer == nullptr ? "PushInputBuffer(eos)" : "PushInputBuffer", "PushInputBuffer", forced)) {
    return forced;
  }
  if (buffer == nullptr) {
    // Only marks the end; pictures still pending are pulled first, and PullOutputBuffer answers
    // GST_CODEC_EOS after them.
    eos_pending_ = true;
    cond_.notify_all();
    return GST_CODEC_OK;
  }
  std::vector<uint8_t> bytes;
  GstMapInfo info = GST_MAP_INFO_INIT;
  if (gst_buffer_map(buffer, &info, GST_MAP_READ)) {
    bytes.assign(info.data, info.data + info.size);
    gst_buffer_unmap(buffer, &info);
  }
  // An input that cannot be mapped is logged as empty, so input numbers stay in step with the
  // accepted pushes.
  inputs_.push_back(bytes);
  for (int i = 0; i < outputs_per_input_; ++i) {
    Pending pending;
    pending.pts = GST_BUFFER_PTS(buffer);
    pending.head.assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), kHeadBytes));
    if (pending.head.empty()) pending.head.push_back(0);
    // The first output takes the key request and clears it: with two outputs per input, only the
    // first of the pair is a key frame.
    pending.key = key_requested_;
    key_requested_ = false;
    pending_.push_back(pending);
  }
  cond_.notify_all();
  return GST_CODEC_OK;
}

int32_t ScriptedCodec::FreeInputBuffers() {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  if (Record("FreeInputBuffers", "FreeInputBuffers", forced)) return forced;
  return GST_CODEC_OK;
}

int32_t ScriptedCodec::UseOutputBuffers(std::vector<GstBuffer*> buffers) {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  if (Record("UseOutputBuffers(" + std::to_string(buffers.size()) + ")", "UseOutputBuffers", forced)) {
    // The decoder has given up its references even when the call fails, so they are released here;
    // the encoder still owns its own.
    if (kind_ == Kind::kDecoder) {
      for (GstBuffer* buffer : buffers) gst_buffer_unref(buffer);
    }
    return forced;
  }
  for (GstBuffer* buffer : buffers) {
    // The decoder hands its references over; the encoder keeps its own.
    free_outputs_.push_back(kind_ == Kind::kDecoder ? buffer : gst_buffer_ref(buffer));
  }
  cond_.notify_all();
  return GST_CODEC_OK;
}

int32_t ScriptedCodec::PushOutputBuffer(GstBuffer* buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  if (Record("PushOutputBuffer", "PushOutputBuffer", forced)) return forced;
  // Takes a new reference, so the caller keeps its own, unlike the decoder's hand-over in
  // UseOutputBuffers.
  free_outputs_.push_back(gst_buffer_ref(buffer));
  cond_.notify_all();
  return GST_CODEC_OK;
}

// Called with mutex_ held and free_outputs_ not empty. The queue's reference passes to the
// returned buffer, and so to the puller.
GstBuffer* ScriptedCodec::FillOutput(const Pending& pending) {
  GstBuffer* buffer = free_outputs_.front();
  free_outputs_.pop_front();
  buffer = gst_buffer_make_writable(buffer);
  GstMapInfo info = GST_MAP_INFO_INIT;
  if (gst_buffer_map(buffer, &info, GST_MAP_WRITE)) {
    memcpy(info.data, pending.head.data(), std::min(info.size, pending.head.size()));
    gst_buffer_unmap(buffer, &info);
  }
  GST_BUFFER_PTS(buffer) = pending.pts;
  if (kind_ == Kind::kEncoder) {
    gst_buffer_set_size(buffer, static_cast<gssize>(pending.head.size()));
    GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
    if (meta != nullptr) {
      meta->bufferFlag = pending.key ? kSyncFrameFlag : 0;
    }
    if (pending.key) {
      GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    } else {
      GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    }
  }
  return buffer;
}

int32_t ScriptedCodec::PullOutputBuffer(GstBuffer** buffer) {
  std::unique_lock<std::mutex> lock(mutex_);
  *buffer = nullptr;
  while (true) {
    // The order of the checks is the rule: scripted results come first, even on a stopped or
    // flushed codec, then flush or stop, then pictures, then end of stream.
    if (!pull_script_.empty()) {
      int32_t result = pull_script_.front();
      pull_script_.pop_front();
      calls_.push_back("Pull=" + std::to_string(result));
      return result;
    }
    if (flushing_ || !running_) {
      flushing_ = false;
      return GST_CODEC_FLUSH;
    }
    // Needs both a picture and a free buffer; with hold_until_eos_ set, a pushed end of stream
    // must also be pending.
    if (!pending_.empty() && !free_outputs_.empty() && (!hold_until_eos_ || eos_pending_)) {
      *buffer = FillOutput(pending_.front());
      pending_.pop_front();
      if (pull_hold_ == PullHold::kArmed) {
        pull_hold_ = PullHold::kHolding;
        cond_.notify_all();
        // Waiting gives up mutex_, so other calls go on. The predicate looks only at the release,
        // so neither Flush nor Stop ends this wait.
        cond_.wait(lock, [this] { return pull_hold_ == PullHold::kReleased; });
        pull_hold_ = PullHold::kNone;
      }
      return GST_CODEC_OK;
    }
    if (pending_.empty() && eos_pending_ && !never_drain_) {
      // Cleared so that the next pull waits instead of reporting the end again.
      eos_pending_ = false;
      calls_.push_back("Pull=eos");
      return GST_CODEC_EOS;
    }
    cond_.wait(lock);
  }
}

// Callers hold mutex_, except the destructor.
void ScriptedCodec::DropOutputBuffers() {
  for (GstBuffer* buffer : free_outputs_) gst_buffer_unref(buffer);
  free_outputs_.clear();
}

int32_t ScriptedCodec::FreeOutputBuffers() {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  if (Record("FreeOutputBuffers", "FreeOutputBuffers", forced)) return forced;
  DropOutputBuffers();
  return GST_CODEC_OK;
}

int32_t ScriptedCodec::Flush(GstCodecDirect direct) {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  if (Record("Flush(" + std::to_string(static_cast<int>(direct)) + ")", "Flush", forced)) return forced;
  pending_.clear();
  eos_pending_ = false;
  flushing_ = true;  // a waiting pull returns GST_CODEC_FLUSH once
  cond_.notify_all();
  return GST_CODEC_OK;
}

int32_t ScriptedCodec::ActiveBufferMgr(GstCodecDirect direct, bool active) {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t forced = GST_CODEC_OK;
  std::string call = "ActiveBufferMgr(" + std::to_string(static_cast<int>(direct)) + "," + (active ? "1" : "0") + ")";
  if (Record(call, "ActiveBufferMgr", forced)) return forced;
  return GST_CODEC_OK;
}

void ScriptedCodec::Deinit() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back("Deinit");
  DropOutputBuffers();
}

void ScriptedCodec::OnCodecDied() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back("OnCodecDied");
}

void ScriptedCodec::SetOutputPool(GstBufferPool* pool) {
  (void)pool;
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back("SetOutputPool");
}

bool ScriptedCodec::IsFormatChanged() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Logged and read without being cleared: the answer stays until SetFormatChanged.
  calls_.push_back("IsFormatChanged");
  return format_changed_;
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO
