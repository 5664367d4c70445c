// The codec service stand-in: a component manager over the component table,
// OpenMAX IL components over the software codec core, the callback stub and
// the service's death notification.
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "buffer_handle.h"
#include "graphic_common.h"
#include "codec_component_manager.h"
#include "codec_component_table.h"
#include "codec_zoqa_test_control.h"
#include "soft_codec_core.h"

namespace MIVO {
namespace HwCodec {
namespace {

// Answers calls that a dead, destroyed or absent component refuses, as opposed to the OMX codes
// for a bad argument or state.
constexpr int32_t kFailure = -1;
constexpr uint32_t kInPort = 0;
constexpr uint32_t kOutPort = 1;
constexpr uint32_t kComponentVersion = 0x00010001;
constexpr uint32_t kSpecVersion = 0x00010101;
constexpr uint64_t kRawUsage = 0x3;  // CPU read and write
// Travels in an error event from ChangeState, not as a call's result: the command has already been
// accepted by then.
constexpr int32_t kErrorIncorrectStateTransition = static_cast<int32_t>(0x80001017);

// What the test controls have set, shared by the service and its components under g_controlMutex.
// The defaults leave all behaviour alone, so assigning a fresh object clears the controls at once.
struct Controls {
  int32_t count = -1;
  std::vector<uint8_t> raw;
  int32_t failListing = 0;
  int32_t failCreate = 0;
  int32_t failUseBuffer = 0;
  int32_t failUseBufferPort = -1;
  // Command to (result, stuck); an entry exists only while one of the two is set.
  std::map<uint32_t, std::pair<int32_t, bool>> commandFaults;
  bool corruptFill = false;
  std::map<uint64_t, std::vector<uint8_t>> lastSet;  // by (index, port)
  int threads = 0;
};

// Guards TheControls(). It is taken for short scopes and released before a component's or the
// service's own mutex is taken; keeping them apart leaves no lock order to respect.
std::mutex g_controlMutex;
Controls& TheControls() {
  // Not deleted, so a component or core thread still running at process exit finds it intact.
  static Controls* controls = new Controls();
  return *controls;
}

// The index fills the high half and the port the low: index 5, port 1 gives 0x500000001. Widening
// before the shift keeps the index bits.
uint64_t SetKey(uint32_t index, uint32_t port) { return (uint64_t{index} << 32) | port; }

// Replaces the earlier record at the same index and port; parameters and configs share the map.
// The caller vouches for `length` readable bytes.
void RecordSet(uint32_t index, uint32_t port, const int8_t* bytes, uint32_t length) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  TheControls().lastSet[SetKey(index, port)].assign(reinterpret_cast<const uint8_t*>(bytes),
                                      reinterpret_cast<const uint8_t*>(bytes) + length);
}

bool IsDecoderRole(CodecRole role) { return role == CodecRole::kAvcDecoder || role == CodecRole::kHevcDecoder; }

// What a registered buffer needs until it is freed: the memory to unmap, and the type and
// reference that OnCoreDone echoes to the client. A dynamic buffer has null data and allocLen 0,
// since its memory comes with each frame.
struct Mapping {
  uint8_t* data = nullptr;
  size_t length = 0;
  bool owned = false;  // ours to unmap
  uint32_t bufferType = 0;
  uint64_t buffer = 0;
  uint32_t allocLen = 0;
  // A dynamic handle's current frame, when we mapped it ourselves.
  uint8_t* frame = nullptr;
  size_t frameLength = 0;
};

// A graphics buffer's pixel format as the core's; -1 for one it lacks.
int32_t CoreFormatOf(int32_t graphicFormat) {
  switch (graphicFormat) {
    case GRAPHIC_PIXEL_FMT_YCBCR_420_SP: return kPixelNv12;
    case GRAPHIC_PIXEL_FMT_YCRCB_420_SP: return kPixelNv21;
    default: return -1;
  }
}

// A handle's pictures: rows of its stride, the chroma plane after its
// height in rows. False when the handle cannot hold a 4:2:0 picture of
// width x height.
bool LayoutOf(const BufferHandle& handle, int32_t width, int32_t height, CorePictureLayout* layout) {
  int32_t format = CoreFormatOf(handle.format);
  // A handle of stride 1280 and height 720 needs 1280 * 720 * 3 / 2 = 1382400 bytes; one byte less
  // is refused. The product is 64-bit, so large dimensions do not wrap. The tests for a positive
  // stride and height still count while the port's own size is 0.
  if (format < 0 || handle.stride < width || handle.height < height || handle.stride <= 0 || handle.height <= 0 ||
      static_cast<int64_t>(handle.stride) * handle.height * 3 / 2 > handle.size) {
    return false;
  }
  layout->stride = handle.stride;
  layout->slice_height = handle.height;
  layout->format = format;
  return true;
}

// Waits for a frame's acquire fence; a fence that never signals costs
// this much and the frame is read anyway. The descriptor stays the
// sender's.
void WaitFence(int32_t fd) {
  // The wait happens on the thread that queued the frame, outside the component's mutex, so
  // callbacks go on meanwhile. A negative descriptor means no fence; an interrupted poll starts
  // the full wait again.
  constexpr int kFenceWaitMs = 3000;
  if (fd < 0) return;
  struct pollfd entry = {fd, POLLIN, 0};
  int ret;
  do {
    ret = poll(&entry, 1, kFenceWaitMs);
  } while (ret < 0 && errno == EINTR);
  if (ret == 0) fprintf(stderr, "codec service: a frame's fence did not signal in %d ms\n", kFenceWaitMs);
}

// One component instance. Calls answer at once; state changes, flushes
// and port changes complete on the component's own thread, which also
// carries every callback in order.
class Component : public std::enable_shared_from_this<Component> {
 public:
  // callbacks is kept as a pointer and handed back to the client with each callback, so the table
  // must stay valid for as long as the component may call.
  Component(std::string name, CodecRole role, int64_t appData, CodecCallbackType* callbacks)
      : name_(std::move(name)), role_(role), decoder_(IsDecoderRole(role)), appData_(appData), callbacks_(callbacks) {
    // The component's own choices until a client sets others.
    avc_.eProfile = 0x01;    // Baseline
    avc_.eLevel = 0x800;     // level 4
    // 29 P frames between key frames make one key frame in 30 pictures. GetParameter reports these
    // records until SetParameter replaces them.
    avc_.nPFrames = 29;
    hevc_.profile = CODEC_HEVC_PROFILE_MAIN;
    hevc_.level = 0x400;     // level 4
    hevc_.keyFrameInterval = 29;
  }

  // Runs when the last holder lets go, be it the service's map, the client's Handle or a call
  // still in progress.
  ~Component() {
    Shutdown();
    core_.reset();  // joins the core's thread before our members go
    // Unmapping comes last: until the core is gone, its threads may still read or write these
    // blocks.
    for (auto& entry : mappings_) {
      Unmap(entry.second);
      UnmapFrame(entry.second);
    }
  }

  // The lambdas hold a bare this, which works because the destructor resets the core before the
  // other members go. On false no thread was started, and the caller just drops the component.
  bool Open(int threads) {
    CoreCallbacks cbs;
    cbs.on_event = [this](CoreEvent event, uint32_t data1, uint32_t data2) { OnCoreEvent(event, data1, data2); };
    cbs.on_empty_done = [this](const CoreBufferHeader& header) { OnCoreDone(header, true); };
    cbs.on_fill_done = [this](const CoreBufferHeader& header) { OnCoreDone(header, false); };
    core_ = SoftCodecCore::Create(role_, std::move(cbs));
    if (core_ == nullptr) return false;
    core_->SetThreadCount(threads);
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  // Ends the component for good: queued tasks are dropped, the thread ends and the core is
  // stopped. quit_ makes a second call, such as the destructor's after Destroy, return at once.
  void Shutdown() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      quit_ = true;
      tasks_.clear();
      cond_.notify_all();
    }
    if (thread_.joinable()) {
      // A client may destroy the component from inside a callback, which runs on this very thread.
      // A thread that joins itself gets an exception, so it is detached instead.
      if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
      } else {
        thread_.join();
      }
    }
    // mutex_ is free here because buffers returned by the core pass through OnCoreDone, which
    // takes it. Post then drops their records, as quit_ is set.
    if (core_ != nullptr) core_->Stop();
  }

  // The service died: nothing answers or calls back any more.
  void Die() {
    // Unlike Shutdown, this neither joins the thread nor stops the core: calls fail and records
    // are dropped from now on, while both stay until the last reference to the component goes.
    std::lock_guard<std::mutex> lock(mutex_);
    dead_ = true;
    tasks_.clear();
  }

  // Dead, or destroyed by the manager: nothing is served.
  bool Dead() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dead_ || quit_;
  }

  // Only queues a task, so Service::RaiseError can call it while holding the service's lock.
  void RaiseError(int32_t error) {
    Post([this, error] { SendEvent(OMX_EventError, static_cast<uint32_t>(error), 0); });
  }

  // A callback as the component would make it, on its thread; returns once
  // it was made (or dropped by a dead component).
  void Inject(std::function<void(CodecCallbackType*, int64_t)> call) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> made = done->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (dead_ || quit_ || callbacks_ == nullptr) return;
      tasks_.push_back([this, call, done] {
        if (!Dead()) call(callbacks_, appData_);
        done->set_value();
      });
      cond_.notify_all();
    }
    made.wait();
  }

  // ---- operations ----
  int32_t GetVersion(CompVerInfo* info) {
    if (info == nullptr) return OMX_ErrorBadParameter;
    if (Dead()) return kFailure;
    memset(info, 0, sizeof(*info));
    snprintf(info->compName, sizeof(info->compName), "%s", name_.c_str());
    info->compVersion = kComponentVersion;
    info->specVersion = kSpecVersion;
    return 0;
  }

  // state_ moves only when a transition completes, so a client whose move to Idle still waits for
  // buffers reads Loaded here.
  int32_t GetState(OMX_STATETYPE* state) {
    if (state == nullptr) return OMX_ErrorBadParameter;
    std::lock_guard<std::mutex> lock(mutex_);
    if (dead_) return kFailure;
    *state = state_;
    return 0;
  }

  // Checks the arguments and queues the work. 0 means accepted; the outcome follows as a
  // completion or error event from the component's thread. With a stuck fault the checks still run
  // but nothing is queued, so no event comes.
  int32_t SendCommand(uint32_t command, uint32_t param) {
    if (Dead()) return kFailure;
    bool stuck = false;
    {
      std::lock_guard<std::mutex> lock(g_controlMutex);
      auto fault = TheControls().commandFaults.find(command);
      if (fault != TheControls().commandFaults.end()) {
        // A fault with a result answers before the arguments are looked at, so even a malformed
        // command gets it.
        if (fault->second.first != 0) return fault->second.first;
        stuck = fault->second.second;
      }
    }
    switch (command) {
      case OMX_CommandStateSet:
        // Only the range is checked here. Loaded straight to Executing passes, for instance, and
        // is refused later by ChangeState with an error event.
        if (param < OMX_StateLoaded || param > OMX_StateExecuting) return OMX_ErrorBadParameter;
        if (!stuck) Post([this, param] { ChangeState(static_cast<OMX_STATETYPE>(param)); });
        return 0;
      case OMX_CommandFlush:
        if (param != kInPort && param != kOutPort && param != OMX_ALL) return OMX_ErrorBadPortIndex;
        if (!stuck) Post([this, param] { DoFlush(param); });
        return 0;
      case OMX_CommandPortDisable:
      case OMX_CommandPortEnable:
        // Only the output port changes settings at run time.
        if (param != kOutPort) return OMX_ErrorBadPortIndex;
        if (!stuck) Post([this, command] { DoPort(command == OMX_CommandPortEnable); });
        return 0;
      default:
        return OMX_ErrorBadParameter;
    }
  }

  int32_t GetParameter(uint32_t index, int8_t* record, uint32_t length, bool config);
  int32_t SetParameter(uint32_t index, int8_t* record, uint32_t length, bool config);

  // Maps the client's memory (a dynamic handle brings none yet), registers it with the core and
  // files the mapping under the id the core gives. A registration may be the one that a pending
  // state or port change waits for, hence CheckPendingLocked at the end.
  int32_t UseBuffer(uint32_t port, OmxCodecBuffer* buffer) {
    if (buffer == nullptr || port > kOutPort) return OMX_ErrorBadParameter;
    if (Dead()) return kFailure;
    {
      std::lock_guard<std::mutex> lock(g_controlMutex);
      const Controls& controls = TheControls();
      // A negative port stands for both ports. The fault strikes before anything is mapped, so
      // there is nothing to undo.
      if (controls.failUseBuffer != 0 &&
          (controls.failUseBufferPort < 0 || static_cast<uint32_t>(controls.failUseBufferPort) == port)) {
        return controls.failUseBuffer;
      }
    }
    Mapping mapping;
    mapping.bufferType = buffer->bufferType;
    mapping.buffer = buffer->buffer;
    if (buffer->bufferType == CODEC_BUFFER_TYPE_AVSHARE_MEM_FD) {
      int fd = static_cast<int>(buffer->buffer);
      struct stat st = {};
      if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) return OMX_ErrorBadParameter;
      // Pages past the end of the file raise SIGBUS on access, so the file size caps the mapping:
      // allocLen 8192 over a 4096-byte file maps 4096. An allocLen of 0 maps the whole file.
      size_t length = buffer->allocLen > 0 ? std::min<size_t>(buffer->allocLen, st.st_size) : st.st_size;
      void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (data == MAP_FAILED) return OMX_ErrorBadParameter;
      mapping.data = static_cast<uint8_t*>(data);
      mapping.length = length;
      mapping.owned = true;
    } else if (buffer->bufferType == CODEC_BUFFER_TYPE_HANDLE) {
      auto* handle = reinterpret_cast<BufferHandle*>(static_cast<uintptr_t>(buffer->buffer));
      if (handle == nullptr || handle->size <= 0) return OMX_ErrorBadParameter;
      // Memory the handle has mapped already is borrowed: owned stays false, and Unmap leaves the
      // address alone.
      if (handle->mappedAddress != nullptr) {
        mapping.data = static_cast<uint8_t*>(handle->mappedAddress);
      } else {
        void* data = mmap(nullptr, handle->size, PROT_READ | PROT_WRITE, MAP_SHARED, handle->fd, 0);
        if (data == MAP_FAILED) return OMX_ErrorBadParameter;
        mapping.data = static_cast<uint8_t*>(data);
        mapping.owned = true;
      }
      mapping.length = static_cast<size_t>(handle->size);
    } else if (buffer->bufferType == CODEC_BUFFER_TYPE_DYNAMIC_HANDLE) {
      // Only where the client chose dynamic handles: frames bring their
      // memory when they are queued.
      if (!DynamicPort(port) || UseBufferTypeOf(port) != CODEC_BUFFER_TYPE_DYNAMIC_HANDLE) {
        return OMX_ErrorBadParameter;
      }
      uint32_t id = 0;
      // DynamicPort has already limited this path to the input port, so the core port is fixed.
      if (core_->UseDynamicBuffer(kPortInput, 0, &id) != kCoreOk) return OMX_ErrorBadParameter;
      buffer->bufferId = id;
      std::lock_guard<std::mutex> lock(mutex_);
      mappings_[id] = mapping;
      ++registered_[port];
      CheckPendingLocked();
      return 0;
    } else {
      return OMX_ErrorBadParameter;
    }
    mapping.allocLen = static_cast<uint32_t>(mapping.length);
    CorePort corePort = port == kInPort ? kPortInput : kPortOutput;
    uint32_t id = 0;
    int32_t ret = core_->UseBuffer(corePort, mapping.data, static_cast<uint32_t>(mapping.length), 0,
                                   buffer->bufferType == CODEC_BUFFER_TYPE_HANDLE, &id);
    if (ret == kCoreOk && buffer->bufferType == CODEC_BUFFER_TYPE_HANDLE) {
      // A surface buffer is written as it is laid out, whatever the port's
      // padding; one too small for the port's pictures is refused.
      auto* handle = reinterpret_cast<BufferHandle*>(static_cast<uintptr_t>(buffer->buffer));
      CorePortDefinition def;
      core_->GetPortDefinition(corePort, &def);
      CorePictureLayout layout;
      if (!LayoutOf(*handle, def.width, def.height, &layout) ||
          core_->SetBufferLayout(corePort, id, layout) != kCoreOk) {
        // The registration itself succeeded, so it is taken back before the memory is unmapped
        // below.
        core_->FreeBuffer(corePort, id);
        ret = kCoreBadParameter;
      }
    }
    if (ret != kCoreOk) {
      // By now the core has refused the block or released it, so the mapping goes too and a
      // refusal leaves nothing behind.
      Unmap(mapping);
      return OMX_ErrorBadParameter;
    }
    buffer->bufferId = id;
    std::lock_guard<std::mutex> lock(mutex_);
    mappings_[id] = mapping;
    ++registered_[port];
    CheckPendingLocked();
    return 0;
  }

  // The core gives up the buffer first. If it refuses, the mapping stays, since the core may still
  // use that memory. The lower count can complete a pending move to Loaded or a pending output
  // disable.
  int32_t FreeBuffer(uint32_t port, const OmxCodecBuffer* buffer) {
    if (buffer == nullptr || port > kOutPort) return OMX_ErrorBadParameter;
    if (Dead()) return kFailure;
    if (core_->FreeBuffer(port == kInPort ? kPortInput : kPortOutput, buffer->bufferId) != kCoreOk) {
      return OMX_ErrorBadParameter;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = mappings_.find(buffer->bufferId);
    if (it != mappings_.end()) {
      Unmap(it->second);
      UnmapFrame(it->second);
      mappings_.erase(it);
    }
    if (registered_[port] > 0) --registered_[port];
    CheckPendingLocked();
    return 0;
  }

  // Translates the record's flags and queues the input with the core; the buffer comes back later
  // through OnCoreDone and the client's EmptyBufferDone. Input is taken only while Executing.
  int32_t EmptyThisBuffer(const OmxCodecBuffer* buffer) {
    if (buffer == nullptr) return OMX_ErrorBadParameter;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (dead_ || quit_) return kFailure;
      if (state_ != OMX_StateExecuting) return OMX_ErrorIncorrectStateOperation;
    }
    uint32_t flags = 0;
    if ((buffer->flag & OMX_BUFFERFLAG_EOS) != 0) flags |= kFlagEos;
    if ((buffer->flag & OMX_BUFFERFLAG_CODECCONFIG) != 0) flags |= kFlagCodecConfig;
    bool dynamic = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The type kept at registration picks the path, not the bufferType of the queued record.
      auto it = mappings_.find(buffer->bufferId);
      dynamic = it != mappings_.end() && it->second.bufferType == CODEC_BUFFER_TYPE_DYNAMIC_HANDLE;
    }
    if (dynamic) return EmptyDynamic(*buffer, flags);
    int32_t ret = core_->EmptyThisBuffer(buffer->bufferId, buffer->offset, buffer->filledLen, buffer->pts, flags);
    return ret == kCoreOk ? 0 : OMX_ErrorBadParameter;
  }

  // Hands an output buffer to the core, or completes it on the spot when the client is still owed
  // an end of stream.
  int32_t FillThisBuffer(const OmxCodecBuffer* buffer) {
    if (buffer == nullptr) return OMX_ErrorBadParameter;
    std::unique_lock<std::mutex> lock(mutex_);
    if (dead_ || quit_) return kFailure;
    if (state_ != OMX_StateExecuting) return OMX_ErrorIncorrectStateOperation;
    if (eosPending_) {
      // The stream ended while no output buffer was with us: this one carries it.
      auto it = mappings_.find(buffer->bufferId);
      if (it == mappings_.end()) return OMX_ErrorBadParameter;
      eosPending_ = false;
      // An empty record with length 0 and the EOS flag; the core never sees this buffer.
      // OnCoreDone takes mutex_, hence the unlock before it, and sets eosSent_. With eosPending_
      // cleared, the next fill goes to the core again.
      CoreBufferHeader header;
      header.id = buffer->bufferId;
      header.port = kPortOutput;
      header.capacity = it->second.allocLen;
      header.flags = kFlagEos;
      lock.unlock();
      OnCoreDone(header, false);
      return 0;
    }
    lock.unlock();
    int32_t ret = core_->FillThisBuffer(buffer->bufferId);
    return ret == kCoreOk ? 0 : OMX_ErrorBadParameter;
  }

 private:
  // Clearing data makes a second call harmless. Borrowed memory is only forgotten, not unmapped.
  static void Unmap(Mapping& mapping) {
    if (mapping.owned && mapping.data != nullptr) munmap(mapping.data, mapping.length);
    mapping.data = nullptr;
  }

  // Undoes the mapping EmptyDynamic made for one frame. frame is null when the handle came already
  // mapped, and then nothing happens.
  static void UnmapFrame(Mapping& mapping) {
    if (mapping.frame != nullptr) munmap(mapping.frame, mapping.frameLength);
    mapping.frame = nullptr;
    mapping.frameLength = 0;
  }

  // Takes mutex_, so a caller must not hold it.
  uint32_t UseBufferTypeOf(uint32_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    return useBufferType_[port];
  }

  // A frame with its dynamic handle: the handle names the picture's
  // memory, laid out as the handle says. The end of stream carries no
  // picture (its record may still name the last frame's handle).
  int32_t EmptyDynamic(const OmxCodecBuffer& buffer, uint32_t flags) {
    CorePictureLayout layout;
    // Tested before the handle is looked at, so a closing record needs neither a usable handle nor
    // a fence.
    if ((flags & kFlagEos) != 0) {
      return core_->EmptyThisDynamicBuffer(buffer.bufferId, nullptr, 0, layout, buffer.pts, flags) == kCoreOk
                 ? 0
                 : OMX_ErrorBadParameter;
    }
    auto* handle = reinterpret_cast<BufferHandle*>(static_cast<uintptr_t>(buffer.buffer));
    CorePortDefinition def;
    core_->GetPortDefinition(kPortInput, &def);
    if (handle == nullptr || !LayoutOf(*handle, def.width, def.height, &layout)) {
      fprintf(stderr, "codec service: a frame handle that holds no %dx%d picture\n", def.width, def.height);
      return OMX_ErrorBadParameter;
    }
    WaitFence(buffer.fenceFd);
    auto* data = static_cast<uint8_t*>(handle->mappedAddress);
    size_t length = static_cast<size_t>(handle->size);
    bool mapped = false;
    if (data == nullptr) {
      // A read-only mapping for this one frame; OnCoreDone removes it when the input comes back.
      void* address = mmap(nullptr, length, PROT_READ, MAP_SHARED, handle->fd, 0);
      if (address == MAP_FAILED) return OMX_ErrorBadParameter;
      data = static_cast<uint8_t*>(address);
      mapped = true;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = mappings_.find(buffer.bufferId);
      if (it == mappings_.end() || it->second.frame != nullptr) {
        if (mapped) munmap(data, length);
        return OMX_ErrorBadParameter;  // freed, or still holding a frame
      }
      // Stored before the frame is queued: the core may finish with it on its own thread before
      // EmptyThisDynamicBuffer returns, and OnCoreDone has to find the mapping to undo it.
      if (mapped) {
        it->second.frame = data;
        it->second.frameLength = length;
      }
    }
    // The record's length is the handle's (its header), not the picture's.
    if (core_->EmptyThisDynamicBuffer(buffer.bufferId, data, static_cast<uint32_t>(length), layout, buffer.pts,
                                      flags) != kCoreOk) {
      // The frame was not queued, so no completion will come to unmap it.
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = mappings_.find(buffer.bufferId);
      if (it != mappings_.end()) UnmapFrame(it->second);
      return OMX_ErrorBadParameter;
    }
    return 0;
  }

  // Queues work for the component's thread; after death or shutdown the task is silently dropped.
  // It locks mutex_ itself, so code that holds the lock must use PostLocked: a std::mutex cannot
  // be taken twice by one thread.
  void Post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dead_ || quit_) return;
    tasks_.push_back(std::move(task));
    cond_.notify_all();
  }

  // A single thread and a first-in, first-out queue give the client its callbacks in the order
  // they were queued. Tasks run unlocked, so that a task can take mutex_ and a client can call the
  // component from inside a callback.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (tasks_.empty()) {
        // The loop tests quit_ and the queue again after each wake-up, spurious ones included.
        cond_.wait(lock);
        continue;
      }
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  // On the component's thread only.
  void SendEvent(OMX_EVENTTYPE event, uint32_t data1, uint32_t data2) {
    // Tested at delivery as well as in Post, as the component can die while the event waits in the
    // queue. A client may leave the handler null.
    if (Dead() || callbacks_ == nullptr || callbacks_->EventHandler == nullptr) return;
    EventInfo info = {};
    info.appData = appData_;
    info.data1 = data1;
    info.data2 = data2;
    callbacks_->EventHandler(callbacks_, event, &info);
  }

  void Complete(uint32_t command, uint32_t param) { SendEvent(OMX_EventCmdComplete, command, param); }

  // Compares with the core's present count: with a count of 4, the fourth UseBuffer populates the
  // port. Call it with mutex_ held, for registered_.
  bool PopulatedLocked(uint32_t port) {
    CorePortDefinition def;
    core_->GetPortDefinition(port == kInPort ? kPortInput : kPortOutput, &def);
    return registered_[port] >= def.count;
  }

  // A pending Idle, Loaded or port change completes once the ports are
  // populated or empty; called with mutex_ held.
  void CheckPendingLocked() {
    // The pending mark is cleared before the event is queued, so one command gets one completion.
    // state_ changes ahead of the event, so a client that calls GetState from the callback already
    // reads the new state.
    if (pendingState_ == OMX_StateIdle && PopulatedLocked(kInPort) && PopulatedLocked(kOutPort)) {
      pendingState_ = OMX_StateInvalid;
      state_ = OMX_StateIdle;
      PostLocked([this] { Complete(OMX_CommandStateSet, OMX_StateIdle); });
    } else if (pendingState_ == OMX_StateLoaded && registered_[kInPort] == 0 && registered_[kOutPort] == 0) {
      pendingState_ = OMX_StateInvalid;
      state_ = OMX_StateLoaded;
      PostLocked([this] { Complete(OMX_CommandStateSet, OMX_StateLoaded); });
    }
    // OMX_CommandMax stands for no port change pending. This is tested apart from the state
    // change, since both may be waiting for buffers.
    if (portPending_ == OMX_CommandPortDisable && registered_[kOutPort] == 0) {
      portPending_ = OMX_CommandMax;
      PostLocked([this] { Complete(OMX_CommandPortDisable, kOutPort); });
    } else if (portPending_ == OMX_CommandPortEnable && PopulatedLocked(kOutPort)) {
      portPending_ = OMX_CommandMax;
      PostLocked([this] {
        // The core's output is enabled again before the client hears of it, so buffers queued in
        // answer to the event meet an enabled port. Running as a task keeps the core call outside
        // mutex_.
        core_->SetPortEnabled(kPortOutput, true);
        Complete(OMX_CommandPortEnable, kOutPort);
      });
    }
  }

  void PostLocked(std::function<void()> task) {
    if (dead_ || quit_) return;
    tasks_.push_back(std::move(task));
    cond_.notify_all();
  }

  // Runs on the component's thread. Loaded to Idle and back wait for buffers in
  // CheckPendingLocked; Idle to Executing and back start and stop the core. Any other change ends
  // in an error event and leaves the state as it is. The lock is released around core calls and
  // events, because both can lead back to mutex_.
  void ChangeState(OMX_STATETYPE target) {
    std::unique_lock<std::mutex> lock(mutex_);
    OMX_STATETYPE from = state_;
    if (from == target) {
      lock.unlock();
      Complete(OMX_CommandStateSet, target);
      return;
    }
    if (from == OMX_StateLoaded && target == OMX_StateIdle) {
      // Completes at once if enough buffers are registered already, otherwise from the UseBuffer
      // call that fills the last port.
      pendingState_ = OMX_StateIdle;
      CheckPendingLocked();
      return;
    }
    if (from == OMX_StateIdle && target == OMX_StateLoaded) {
      // The mirror case: FreeBuffer of the last buffer on both ports completes it.
      pendingState_ = OMX_StateLoaded;
      CheckPendingLocked();
      return;
    }
    if (from == OMX_StateIdle && target == OMX_StateExecuting) {
      lock.unlock();
      int32_t ret = core_->Start();
      lock.lock();
      // The core did not start, so the component stays Idle and the client gets an error event in
      // place of the completion.
      if (ret != kCoreOk) {
        lock.unlock();
        SendEvent(OMX_EventError, static_cast<uint32_t>(OMX_ErrorUndefined), 0);
        return;
      }
      // A new run owes no end of stream. A mark left from the previous run would make the first
      // output buffer come back empty with the EOS flag.
      eosPending_ = false;
      eosSent_ = false;
      state_ = OMX_StateExecuting;
      lock.unlock();
      Complete(OMX_CommandStateSet, target);
      return;
    }
    if (from == OMX_StateExecuting && target == OMX_StateIdle) {
      lock.unlock();
      core_->Stop();  // held buffers come back: their records are queued now
      lock.lock();
      state_ = OMX_StateIdle;
      eosPending_ = false;
      // Behind those records, so the client has every buffer back first.
      PostLocked([this, target] { Complete(OMX_CommandStateSet, target); });
      return;
    }
    lock.unlock();
    SendEvent(OMX_EventError, static_cast<uint32_t>(kErrorIncorrectStateTransition), 0);
  }

  // OMX_ALL flushes both ports and yields two completions, input first, one for each port.
  void DoFlush(uint32_t param) {
    bool input = param == kInPort || param == OMX_ALL;
    bool output = param == kOutPort || param == OMX_ALL;
    if (input) core_->Flush(kPortInput);
    if (output) core_->Flush(kPortOutput);
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared for a flush of either port, so a later end of stream is reported anew and an owed
    // one is no longer delivered.
    eosPending_ = false;
    eosSent_ = false;
    // The returned buffers' records are queued by now: the completions go
    // behind them, so a client never sees a flush done before its buffers.
    PostLocked([this, input, output] {
      if (input) Complete(OMX_CommandFlush, kInPort);
      if (output) Complete(OMX_CommandFlush, kOutPort);
    });
  }

  // A disable completes once the client has freed all output buffers, an enable once it has
  // registered enough of them. Either may hold already, and then the completion is queued right
  // here.
  void DoPort(bool enable) {
    if (!enable) core_->SetPortEnabled(kPortOutput, false);  // held buffers come back first
    std::lock_guard<std::mutex> lock(mutex_);
    portPending_ = enable ? OMX_CommandPortEnable : OMX_CommandPortDisable;
    CheckPendingLocked();
  }

  // From the core's thread: the record goes out on the component's thread.
  void OnCoreDone(const CoreBufferHeader& header, bool input) {
    // Builds the client's record from the core's header and the stored mapping, then queues it.
    // FillThisBuffer calls this from a client thread too, and no caller may hold mutex_.
    OmxCodecBuffer record = {};
    record.bufferId = header.id;
    record.size = sizeof(OmxCodecBuffer);
    record.version = kComponentVersion;
    record.allocLen = header.capacity;
    record.filledLen = header.length;
    record.offset = header.offset;
    // Negative means that no fence goes with the record, the same convention WaitFence follows.
    record.fenceFd = -1;
    record.type = 1;
    record.pts = header.pts;
    if ((header.flags & kFlagEos) != 0) record.flag |= OMX_BUFFERFLAG_EOS;
    if ((header.flags & kFlagSyncFrame) != 0) record.flag |= OMX_BUFFERFLAG_SYNCFRAME;
    if ((header.flags & kFlagCodecConfig) != 0) record.flag |= OMX_BUFFERFLAG_CODECCONFIG;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = mappings_.find(header.id);
      // An id without a mapping still gets its record, with buffer type and reference left at 0.
      if (it != mappings_.end()) {
        record.bufferType = it->second.bufferType;
        record.buffer = it->second.buffer;
        if (input) UnmapFrame(it->second);  // the frame is read
      }
      // Set before the record is queued, so a kEos event handled after this does not owe the
      // client a second EOS record.
      if (!input && (record.flag & OMX_BUFFERFLAG_EOS) != 0) eosSent_ = true;
    }
    if (!input && header.length > 0) {
      std::lock_guard<std::mutex> lock(g_controlMutex);
      // One shot: with a capacity of 4096 the record claims offset 4095 and length 4096, a range
      // that ends at 8191. Inputs and empty outputs do not use the fault up.
      if (TheControls().corruptFill) {
        TheControls().corruptFill = false;
        record.offset = header.capacity - 1;
        record.filledLen = header.capacity;
      }
    }
    // The record is captured by value, because the task runs after the core's header may be gone.
    // Death is tested again at delivery.
    Post([this, record, input] {
      if (Dead() || callbacks_ == nullptr) return;
      auto slot = input ? callbacks_->EmptyBufferDone : callbacks_->FillBufferDone;
      if (slot != nullptr) slot(callbacks_, appData_, &record);
    });
  }

  void OnCoreEvent(CoreEvent event, uint32_t data1, uint32_t data2) {
    (void)data2;
    switch (event) {
      case CoreEvent::kPortSettingsChanged:
        Post([this, data1] {
          // data1 names the port and data2 the index to read again, so the client knows to fetch
          // the new port definition.
          SendEvent(OMX_EventPortSettingsChanged, data1 == kPortOutput ? kOutPort : kInPort,
                    OMX_IndexParamPortDefinition);
        });
        break;
      case CoreEvent::kError:
        Post([this, data1] { SendEvent(OMX_EventError, data1, 0); });
        break;
      case CoreEvent::kEos: {
        std::lock_guard<std::mutex> lock(mutex_);
        // No output record has carried the flag yet, so the next FillThisBuffer has to. The
        // buffer-flag event goes out in both cases.
        if (!eosSent_) eosPending_ = true;
        PostLocked([this] { SendEvent(OMX_EventBufferFlag, kOutPort, OMX_BUFFERFLAG_EOS); });
        break;
      }
      case CoreEvent::kFlushDone:
        break;  // the flush command reports itself
    }
  }

  // Raw pictures are on a decoder's output and an encoder's input; the other port carries the
  // coded stream.
  bool RawPort(uint32_t port) const { return decoder_ ? port == kOutPort : port == kInPort; }
  // Frames with dynamic handles come in on an encoder's input only.
  bool DynamicPort(uint32_t port) const { return !decoder_ && port == kInPort; }

  uint32_t Coding() const {
    switch (role_) {
      case CodecRole::kAvcDecoder:
      case CodecRole::kAvcEncoder: return OMX_VIDEO_CodingAVC;
      case CodecRole::kHevcDecoder:
      case CodecRole::kHevcEncoder: return OMX_VIDEO_CodingHEVC;
      case CodecRole::kMpeg4Encoder: return OMX_VIDEO_CodingMPEG4;
    }
    return OMX_VIDEO_CodingUnused;
  }

  const std::string name_;
  const CodecRole role_;
  const bool decoder_;
  const int64_t appData_;
  CodecCallbackType* const callbacks_;
  std::unique_ptr<SoftCodecCore> core_;
  // Guards the task queue, the flags and states, the buffer counts, mappings_ and the encoder
  // records. Client callbacks are made with it released.
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> tasks_;
  std::thread thread_;
  // quit_ is set when the component is shut down, dead_ when the service is killed. Neither is
  // ever cleared.
  bool quit_ = false;
  bool dead_ = false;
  OMX_STATETYPE state_ = OMX_StateLoaded;
  // The state being waited for while buffers are registered or freed; OMX_StateInvalid when none
  // is.
  OMX_STATETYPE pendingState_ = OMX_StateInvalid;
  uint32_t portPending_ = OMX_CommandMax;
  // Registered buffers by port number, dynamic ones included.
  uint32_t registered_[2] = {0, 0};
  // Keyed by the core's buffer id. Both ports share the map, so it relies on ids that differ
  // between ports.
  std::map<uint32_t, Mapping> mappings_;
  // The client's choice by port. UseBuffer consults it only to admit dynamic handles.
  uint32_t useBufferType_[2] = {CODEC_BUFFER_TYPE_AVSHARE_MEM_FD, CODEC_BUFFER_TYPE_AVSHARE_MEM_FD};
  // eosPending_: the stream ended with no output record to say so. eosSent_: a record with the EOS
  // flag has been made.
  bool eosPending_ = false;
  bool eosSent_ = false;
  // Encoder settings as the records carry them.
  EncoderConfig encoder_;
  OMX_VIDEO_PARAM_AVCTYPE avc_ = {};
  CodecVideoParamHevc hevc_ = {};
};

// Null for missing bytes or a record shorter than T, so handlers that go through it stay within
// the client's memory.
template <typename T>
T* RecordOf(int8_t* bytes, uint32_t length) {
  return bytes != nullptr && length >= sizeof(T) ? reinterpret_cast<T*>(bytes) : nullptr;
}

// Fills the client's record in place. The first switch answers what both kinds of codec know;
// after it only an encoder's output port goes on, to the rate-control and codec records. As a
// config, only a decoder's output crop can be read.
int32_t Component::GetParameter(uint32_t index, int8_t* bytes, uint32_t length, bool config) {
  // A record opens with its size, version and port index, 4 bytes each, so 12 bytes are the least
  // that hold the port at offset 8.
  if (bytes == nullptr || length < 12) return OMX_ErrorBadParameter;
  if (Dead()) return kFailure;
  uint32_t port = 0;
  memcpy(&port, bytes + 8, sizeof(port));
  // In the port-range record these bytes are a field to be filled in, not a port, so whatever the
  // client left there is accepted.
  if (index != OMX_IndexParamVideoInit && port > kOutPort) return OMX_ErrorBadPortIndex;
  CorePortDefinition def;
  core_->GetPortDefinition(port == kInPort ? kPortInput : kPortOutput, &def);
  if (config) {
    if (index == OMX_IndexConfigCommonOutputCrop && decoder_ && port == kOutPort) {
      auto* rect = RecordOf<OMX_CONFIG_RECTTYPE>(bytes, length);
      if (rect == nullptr) return OMX_ErrorBadParameter;
      rect->nLeft = def.crop.left;
      rect->nTop = def.crop.top;
      rect->nWidth = static_cast<uint32_t>(def.crop.width);
      rect->nHeight = static_cast<uint32_t>(def.crop.height);
      return 0;
    }
    return OMX_ErrorUnsupportedIndex;
  }
  // Taken after the core has been asked for its definition; from here on it covers registered_,
  // encoder_ and the codec records.
  std::lock_guard<std::mutex> lock(mutex_);
  switch (index) {
    case OMX_IndexParamVideoInit: {
      auto* range = RecordOf<OMX_PORT_PARAM_TYPE>(bytes, length);
      if (range == nullptr) return OMX_ErrorBadParameter;
      range->nPorts = 2;
      range->nStartPortNumber = kInPort;
      return 0;
    }
    case OMX_IndexParamPortDefinition: {
      auto* rec = RecordOf<OMX_PARAM_PORTDEFINITIONTYPE>(bytes, length);
      if (rec == nullptr) return OMX_ErrorBadParameter;
      rec->eDir = port == kInPort ? OMX_DirInput : OMX_DirOutput;
      rec->nBufferCountActual = def.count;
      rec->nBufferCountMin = def.min_count;
      rec->nBufferSize = def.buffer_size;
      rec->bEnabled = def.enabled ? 1 : 0;
      // The same test as PopulatedLocked, made on the definition fetched above.
      rec->bPopulated = registered_[port] >= def.count ? 1 : 0;
      rec->eDomain = OMX_PortDomainVideo;
      OMX_VIDEO_PORTDEFINITIONTYPE& video = rec->format.video;
      video.cMIMEType = nullptr;
      video.pNativeRender = nullptr;
      video.pNativeWindow = nullptr;
      video.nFrameWidth = static_cast<uint32_t>(def.width);
      video.nFrameHeight = static_cast<uint32_t>(def.height);
      // Coded data has no rows, so its stride and slice height read 0.
      video.nStride = RawPort(port) ? def.stride : 0;
      video.nSliceHeight = RawPort(port) ? static_cast<uint32_t>(def.slice_height) : 0;
      video.xFramerate = def.frame_rate_q16;
      video.nBitrate = decoder_ ? 0 : encoder_.bitrate;
      video.eCompressionFormat = RawPort(port) ? static_cast<uint32_t>(OMX_VIDEO_CodingUnused) : Coding();
      video.eColorFormat = RawPort(port) ? (def.format == kPixelNv21 ? CODEC_PIXEL_FMT_YCRCB_420_SP
                                                                     : CODEC_PIXEL_FMT_YCBCR_420_SP)
                                         : 0;
      return 0;
    }
    case OMX_IndexParamSupportBufferType: {
      auto* rec = RecordOf<SupportBufferType>(bytes, length);
      if (rec == nullptr) return OMX_ErrorBadParameter;
      rec->bufferTypes = CODEC_BUFFER_TYPE_AVSHARE_MEM_FD;
      if (RawPort(port)) rec->bufferTypes |= CODEC_BUFFER_TYPE_HANDLE;
      if (DynamicPort(port)) rec->bufferTypes |= CODEC_BUFFER_TYPE_DYNAMIC_HANDLE;
      return 0;
    }
    case OMX_IndexParamGetBufferHandleUsage: {
      auto* rec = RecordOf<GetBufferHandleUsageParams>(bytes, length);
      if (rec == nullptr || !RawPort(port)) return OMX_ErrorBadParameter;
      rec->usage = kRawUsage;
      return 0;
    }
    case OMX_IndexCodecVideoPortFormat: {
      auto* rec = RecordOf<CodecVideoPortFormatParam>(bytes, length);
      if (rec == nullptr || !RawPort(port)) return OMX_ErrorBadParameter;
      // A client lists the formats by counting the index up until this refusal: with two formats,
      // 0 and 1 are answered and 2 ends the walk.
      if (rec->codecColorIndex >= def.formats.size()) return OMX_ErrorBadParameter;  // no more formats
      rec->codecColorFormat = def.formats[rec->codecColorIndex] == kPixelNv21 ? CODEC_PIXEL_FMT_YCRCB_420_SP
                                                                               : CODEC_PIXEL_FMT_YCBCR_420_SP;
      rec->codecCompressFormat = OMX_VIDEO_CodingUnused;
      rec->framerate = def.frame_rate_q16;
      return 0;
    }
    default:
      break;
  }
  if (decoder_ || port != kOutPort) return OMX_ErrorUnsupportedIndex;
  switch (index) {
    case OMX_IndexParamVideoBitrate: {
      auto* rec = RecordOf<OMX_VIDEO_PARAM_BITRATETYPE>(bytes, length);
      if (rec == nullptr) return OMX_ErrorBadParameter;
      // A mode nobody has set (-1) is reported as variable.
      rec->eControlRate = encoder_.rc_mode == kRateCbr   ? OMX_Video_ControlRateConstant
                          : encoder_.rc_mode == kRateCq ? OMX_Video_ControlRateConstantQuality
                                                        : OMX_Video_ControlRateVariable;
      rec->nTargetBitrate = encoder_.bitrate;
      return 0;
    }
    case OMX_IndexParamControlRateConstantQuality: {
      auto* rec = RecordOf<ControlRateConstantQuality>(bytes, length);
      if (rec == nullptr) return OMX_ErrorBadParameter;
      rec->qualityValue = static_cast<uint32_t>(encoder_.quality);
      return 0;
    }
    case OMX_IndexParamVideoAvc: {
      auto* rec = RecordOf<OMX_VIDEO_PARAM_AVCTYPE>(bytes, length);
      if (rec == nullptr || role_ != CodecRole::kAvcEncoder) return OMX_ErrorUnsupportedIndex;
      // The assignment below overwrites the whole record, so the client's own size and version are
      // put aside and restored.
      uint32_t size = rec->nSize;
      uint32_t version = rec->nVersion;
      *rec = avc_;
      rec->nSize = size;
      rec->nVersion = version;
      rec->nPortIndex = port;
      return 0;
    }
    case OMX_IndexParamVideoHevc: {
      auto* rec = RecordOf<CodecVideoParamHevc>(bytes, length);
      if (rec == nullptr || role_ != CodecRole::kHevcEncoder) return OMX_ErrorUnsupportedIndex;
      // Copied field by field, which leaves the header of the client's record as it was.
      rec->profile = hevc_.profile;
      rec->level = hevc_.level;
      rec->keyFrameInterval = hevc_.keyFrameInterval;
      return 0;
    }
    default:
      return OMX_ErrorUnsupportedIndex;
  }
}

// Configs are answered first. Then come the parameters that are not tied to an encoder's output,
// and last the encoder settings, which are merged into encoder_ and given to the core in one
// SetEncoderConfig call.
int32_t Component::SetParameter(uint32_t index, int8_t* bytes, uint32_t length, bool config) {
  if (bytes == nullptr || length < 12) return OMX_ErrorBadParameter;
  if (Dead()) return kFailure;
  uint32_t port = 0;
  memcpy(&port, bytes + 8, sizeof(port));
  if (port > kOutPort) return OMX_ErrorBadPortIndex;
  // Recorded before the index and the record's size are checked, so a test can read back a refused
  // record as well.
  RecordSet(index, port, bytes, length);
  CorePort corePort = port == kInPort ? kPortInput : kPortOutput;
  if (config) {
    switch (index) {
      case OMX_IndexConfigVideoDecodingRate: {
        auto* rec = RecordOf<CodecDecodingRateParam>(bytes, length);
        return rec != nullptr && core_->SetFrameRate(rec->frameRate) == kCoreOk ? 0 : OMX_ErrorBadParameter;
      }
      case OMX_IndexConfigVideoBitrate: {
        auto* rec = RecordOf<OMX_VIDEO_CONFIG_BITRATETYPE>(bytes, length);
        if (rec == nullptr || decoder_) return OMX_ErrorUnsupportedIndex;
        return core_->SetBitrate(rec->nEncodeBitrate, -1) == kCoreOk ? 0 : OMX_ErrorBadParameter;
      }
      case OMX_IndexConfigVideoIntraVOPRefresh: {
        auto* rec = RecordOf<OMX_CONFIG_INTRAREFRESHVOPTYPE>(bytes, length);
        if (rec == nullptr || decoder_) return OMX_ErrorUnsupportedIndex;
        // A zero IntraRefreshVOP asks for nothing and succeeds without a call to the core.
        return rec->IntraRefreshVOP == 0 || core_->RequestKeyFrame() == kCoreOk ? 0 : OMX_ErrorBadParameter;
      }
      case OMX_IndexConfigVideoFramerate:
        return decoder_ ? OMX_ErrorUnsupportedIndex : 0;
      default:
        return OMX_ErrorUnsupportedIndex;
    }
  }
  switch (index) {
    case OMX_IndexParamPortDefinition: {
      auto* rec = RecordOf<OMX_PARAM_PORTDEFINITIONTYPE>(bytes, length);
      if (rec == nullptr) return OMX_ErrorBadParameter;
      CorePortDefinition def;
      // Starting from the core's present definition keeps the values of fields that the record
      // does not carry.
      core_->GetPortDefinition(corePort, &def);
      def.width = static_cast<int32_t>(rec->format.video.nFrameWidth);
      def.height = static_cast<int32_t>(rec->format.video.nFrameHeight);
      def.frame_rate_q16 = rec->format.video.xFramerate;
      def.count = rec->nBufferCountActual;
      if (RawPort(port)) {
        def.stride = rec->format.video.nStride;
        def.slice_height = static_cast<int32_t>(rec->format.video.nSliceHeight);
        // Any other colour value leaves the current format in place.
        if (rec->format.video.eColorFormat == CODEC_PIXEL_FMT_YCRCB_420_SP) def.format = kPixelNv21;
        if (rec->format.video.eColorFormat == CODEC_PIXEL_FMT_YCBCR_420_SP) def.format = kPixelNv12;
      }
      // A decoder's output follows the stream, not the client.
      if (decoder_ && port == kOutPort) {
        // Only the buffer count survives from the record; size, rate, layout and format are the
        // core's own again.
        CorePortDefinition own;
        core_->GetPortDefinition(corePort, &own);
        own.count = def.count;
        def = own;
      }
      return core_->SetPortDefinition(corePort, def) == kCoreOk ? 0 : OMX_ErrorBadParameter;
    }
    case OMX_IndexParamUseBufferType: {
      auto* rec = RecordOf<UseBufferType>(bytes, length);
      if (rec == nullptr) return OMX_ErrorBadParameter;
      uint32_t allowed = CODEC_BUFFER_TYPE_AVSHARE_MEM_FD;
      if (RawPort(port)) allowed |= CODEC_BUFFER_TYPE_HANDLE;
      if (DynamicPort(port)) allowed |= CODEC_BUFFER_TYPE_DYNAMIC_HANDLE;
      // Demands exactly one bit, and an allowed one. x & (x - 1) clears the lowest set bit: 6 & 5
      // = 4 shows that two types were given, 4 & 3 = 0 that there was one.
      if ((rec->bufferType & allowed) == 0 || (rec->bufferType & (rec->bufferType - 1)) != 0) {
        return OMX_ErrorBadParameter;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      useBufferType_[port] = rec->bufferType;
      return 0;
    }
    case OMX_IndexCodecVideoPortFormat: {
      auto* rec = RecordOf<CodecVideoPortFormatParam>(bytes, length);
      if (rec == nullptr || !RawPort(port)) return OMX_ErrorBadParameter;
      CorePortDefinition def;
      core_->GetPortDefinition(corePort, &def);
      if (rec->codecColorFormat == CODEC_PIXEL_FMT_YCBCR_420_SP) {
        def.format = kPixelNv12;
      } else if (rec->codecColorFormat == CODEC_PIXEL_FMT_YCRCB_420_SP) {
        def.format = kPixelNv21;
      } else {
        return OMX_ErrorBadParameter;
      }
      // A rate of 0 keeps the current one, and a decoder's rate is not taken from this record.
      if (!decoder_ && rec->framerate != 0) def.frame_rate_q16 = rec->framerate;
      return core_->SetPortDefinition(corePort, def) == kCoreOk ? 0 : OMX_ErrorBadParameter;
    }
    case OMX_IndexParamMetadataMode:
      return 0;
    default:
      break;
  }
  if (decoder_ || port != kOutPort) return OMX_ErrorUnsupportedIndex;
  // Held to the end, so that merging a record into encoder_ and handing the result to the core is
  // one step for concurrent callers.
  std::lock_guard<std::mutex> lock(mutex_);
  switch (index) {
    case OMX_IndexParamVideoBitrate: {
      auto* rec = RecordOf<OMX_VIDEO_PARAM_BITRATETYPE>(bytes, length);
      if (rec == nullptr) return OMX_ErrorBadParameter;
      // Modes other than constant bitrate and constant quality all become variable.
      encoder_.rc_mode = rec->eControlRate == OMX_Video_ControlRateConstant           ? kRateCbr
                         : rec->eControlRate == OMX_Video_ControlRateConstantQuality ? kRateCq
                                                                                     : kRateVbr;
      encoder_.bitrate = rec->nTargetBitrate;
      break;
    }
    case OMX_IndexParamControlRateConstantQuality: {
      auto* rec = RecordOf<ControlRateConstantQuality>(bytes, length);
      if (rec == nullptr) return OMX_ErrorBadParameter;
      encoder_.quality = static_cast<int32_t>(rec->qualityValue);
      break;
    }
    case OMX_IndexParamVideoAvc: {
      auto* rec = RecordOf<OMX_VIDEO_PARAM_AVCTYPE>(bytes, length);
      if (rec == nullptr || role_ != CodecRole::kAvcEncoder) return OMX_ErrorUnsupportedIndex;
      if (rec->nBFrames != 0) return OMX_ErrorBadParameter;  // pictures leave in input order
      avc_ = *rec;
      // 29 P frames make a group of 30. The sum is 64-bit, so 0xFFFFFFFF does not wrap to 0, and
      // the cap of 1048576 keeps the result within the signed 32-bit field.
      encoder_.gop_frames = static_cast<int32_t>(std::min<uint64_t>(uint64_t{rec->nPFrames} + 1, 1u << 20));
      // OpenMAX IL's AVC profile bits are the core's profile values.
      encoder_.profile = static_cast<int32_t>(rec->eProfile);
      encoder_.level = static_cast<int32_t>(rec->eLevel);
      break;
    }
    case OMX_IndexParamVideoHevc: {
      auto* rec = RecordOf<CodecVideoParamHevc>(bytes, length);
      if (rec == nullptr || role_ != CodecRole::kHevcEncoder) return OMX_ErrorUnsupportedIndex;
      hevc_ = *rec;
      // The interval counts the frames between two key frames, as nPFrames.
      encoder_.gop_frames = static_cast<int32_t>(std::min<uint64_t>(uint64_t{rec->keyFrameInterval} + 1, 1u << 20));
      break;
    }
    default:
      return OMX_ErrorUnsupportedIndex;
  }
  return core_->SetEncoderConfig(encoder_) == kCoreOk ? 0 : OMX_ErrorBadParameter;
}

// ---- handles ----

struct Handle {
  CodecComponentType ops;  // first: the client's pointer is ours
  // Keeps the component alive for as long as the client holds the handle, even after Destroy or a
  // kill, so a late call still finds an object that can refuse it. CodecComponentTypeRelease drops
  // it.
  std::shared_ptr<Component> impl;
};

// Returns a counted reference, so the component outlasts the call even if the service or the
// client lets go of it meanwhile. A null self gives null, which the macro turns into kFailure.
std::shared_ptr<Component> ImplOf(CodecComponentType* self) {
  return self != nullptr ? reinterpret_cast<Handle*>(self)->impl : nullptr;
}

// Serves as the whole body of an Op function: it returns in every case and needs a parameter named
// self.
#define ZOQA_FORWARD(call)                            \
  do {                                                \
    std::shared_ptr<Component> impl = ImplOf(self);   \
    return impl != nullptr ? impl->call : kFailure;   \
  } while (0)

int32_t OpGetVersion(CodecComponentType* self, CompVerInfo* info) { ZOQA_FORWARD(GetVersion(info)); }
// The command's data pointer and length are not passed on.
int32_t OpSendCommand(CodecComponentType* self, OMX_COMMANDTYPE cmd, uint32_t param, int8_t*, uint32_t) {
  ZOQA_FORWARD(SendCommand(cmd, param));
}
int32_t OpGetParameter(CodecComponentType* self, uint32_t index, int8_t* rec, uint32_t length) {
  ZOQA_FORWARD(GetParameter(index, rec, length, false));
}
int32_t OpSetParameter(CodecComponentType* self, uint32_t index, int8_t* rec, uint32_t length) {
  ZOQA_FORWARD(SetParameter(index, rec, length, false));
}
int32_t OpGetConfig(CodecComponentType* self, uint32_t index, int8_t* rec, uint32_t length) {
  ZOQA_FORWARD(GetParameter(index, rec, length, true));
}
int32_t OpSetConfig(CodecComponentType* self, uint32_t index, int8_t* rec, uint32_t length) {
  ZOQA_FORWARD(SetParameter(index, rec, length, true));
}
int32_t OpGetState(CodecComponentType* self, OMX_STATETYPE* state) { ZOQA_FORWARD(GetState(state)); }
int32_t OpUseBuffer(CodecComponentType* self, uint32_t port, OmxCodecBuffer* buffer) {
  ZOQA_FORWARD(UseBuffer(port, buffer));
}
int32_t OpFreeBuffer(CodecComponentType* self, uint32_t port, const OmxCodecBuffer* buffer) {
  ZOQA_FORWARD(FreeBuffer(port, buffer));
}
int32_t OpEmptyThisBuffer(CodecComponentType* self, const OmxCodecBuffer* buffer) {
  ZOQA_FORWARD(EmptyThisBuffer(buffer));
}
int32_t OpFillThisBuffer(CodecComponentType* self, const OmxCodecBuffer* buffer) {
  ZOQA_FORWARD(FillThisBuffer(buffer));
}

// ---- the service ----

struct Recipient {
  // Plain pointers: the recipient has to stay valid until its notice has run, while the service
  // keeps the remote itself in retired_.
  YorxDeathRecipient* recipient;
  YorxRemoteService* remote;
};

}  // namespace
}  // namespace HwCodec
}  // namespace MIVO

// Stands for one life of the service. A kill makes a new object, so a pointer from before it can
// be told from the current one.
struct YorxRemoteService {
  uint64_t generation;
};

namespace MIVO {
namespace HwCodec {
namespace {

// The process-wide service: the table, the live components by id, and the current remote with its
// death recipients, all under one mutex. That mutex may be held while a component's own is taken,
// as RaiseError does, so the reverse order must not occur. Client code is called with it released.
class Service {
 public:
  static Service& Get() {
    static Service* service = new Service();  // lives as long as the process
    return *service;
  }

  // Null without a readable table.
  bool Load() {
    const char* path = getenv(CODEC_ZOQA_TABLE_VARIABLE);
    if (path == nullptr || *path == '\0') return false;
    // Read into a local table and moved in only when complete, so a bad file leaves the previous
    // table in place. Components that exist already do not refer to the table.
    std::vector<CodecCompCapability> table;
    std::string error;
    if (!ReadComponentTable(path, &table, &error)) {
      fprintf(stderr, "codec service: %s\n", error.c_str());
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    table_ = std::move(table);
    return true;
  }

  int32_t Count() {
    {
      std::lock_guard<std::mutex> lock(g_controlMutex);
      const Controls& controls = TheControls();
      // A count set by a test wins over raw records, and those win over the table.
      if (controls.count != -1) return controls.count;
      if (!controls.raw.empty()) {
        // Rounds up, so a partial last record counts as one; List fills its tail with zeros.
        return static_cast<int32_t>((controls.raw.size() + sizeof(CodecCompCapability) - 1) /
                                    sizeof(CodecCompCapability));
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(table_.size());
  }

  int32_t List(CodecCompCapability* list, int32_t count) {
    if (list == nullptr || count <= 0) return OMX_ErrorBadParameter;
    std::vector<uint8_t> raw;
    {
      std::lock_guard<std::mutex> lock(g_controlMutex);
      if (TheControls().failListing != 0) return TheControls().failListing;
      raw = TheControls().raw;
    }
    if (!raw.empty()) {
      // Entries beyond the raw bytes come back zeroed, and the last partial one gets the bytes
      // there are.
      for (int32_t i = 0; i < count; ++i) {
        memset(&list[i], 0, sizeof(list[i]));
        size_t begin = static_cast<size_t>(i) * sizeof(CodecCompCapability);
        if (begin < raw.size()) {
          memcpy(&list[i], raw.data() + begin, std::min(sizeof(CodecCompCapability), raw.size() - begin));
        }
      }
      return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Also keeps the modulo below from dividing by zero. With two records and a count of 5, the
    // list holds records 0, 1, 0, 1, 0.
    if (table_.empty()) return OMX_ErrorBadParameter;
    for (int32_t i = 0; i < count; ++i) list[i] = table_[static_cast<size_t>(i) % table_.size()];
    return 0;
  }

  // Finds the name in the table, turns its type and role into a core role, opens the component and
  // wraps it in a Handle. The map and the Handle each hold a reference, so the component goes only
  // after Destroy or a kill and CodecComponentTypeRelease have both happened.
  int32_t Create(CodecComponentType** component, uint32_t* id, const char* name, int64_t appData,
                 CodecCallbackType* callbacks) {
    if (component == nullptr || id == nullptr || name == nullptr) return OMX_ErrorBadParameter;
    int threads = 0;
    {
      std::lock_guard<std::mutex> lock(g_controlMutex);
      if (TheControls().failCreate != 0) return TheControls().failCreate;
      threads = TheControls().threads;
    }
    CodecCompCapability cap = {};
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const CodecCompCapability& entry : table_) {
        if (strncmp(entry.compName, name, CODEC_NAME_LENGTH) == 0) {
          // A copy, so the lock need not be held while the core is created, and the table may be
          // reloaded meanwhile. The first record with the name wins.
          cap = entry;
          found = true;
          break;
        }
      }
    }
    if (!found) return static_cast<int32_t>(0x80001002);  // no such component
    CodecRole role;
    if (!RoleOf(cap, &role)) return static_cast<int32_t>(0x80001002);
    auto impl = std::make_shared<Component>(name, role, appData, callbacks);
    if (!impl->Open(threads)) return OMX_ErrorUndefined;
    // The parentheses zero the operation table, so a slot not set below would be null.
    auto* handle = new Handle();
    handle->ops.GetComponentVersion = OpGetVersion;
    handle->ops.SendCommand = OpSendCommand;
    handle->ops.GetParameter = OpGetParameter;
    handle->ops.SetParameter = OpSetParameter;
    handle->ops.GetConfig = OpGetConfig;
    handle->ops.SetConfig = OpSetConfig;
    handle->ops.GetState = OpGetState;
    handle->ops.UseBuffer = OpUseBuffer;
    handle->ops.FreeBuffer = OpFreeBuffer;
    handle->ops.EmptyThisBuffer = OpEmptyThisBuffer;
    handle->ops.FillThisBuffer = OpFillThisBuffer;
    handle->impl = impl;
    // Registered last, when none of the checks can fail any more, so a refused Create leaves no
    // entry behind.
    std::lock_guard<std::mutex> lock(mutex_);
    *id = nextId_++;
    components_[*id] = impl;
    *component = &handle->ops;
    return 0;
  }

  // Shutdown joins the component's thread, and a callback on that thread may be calling the
  // service, so mutex_ is released first. An id that is unknown, or gone since a kill, is ignored.
  void Destroy(uint32_t id) {
    std::shared_ptr<Component> impl;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = components_.find(id);
      if (it == components_.end()) return;
      impl = it->second;
      components_.erase(it);
    }
    impl->Shutdown();
  }

  YorxRemoteService* Remote() {
    std::lock_guard<std::mutex> lock(mutex_);
    return remote_.get();
  }

  void AddRecipient(YorxRemoteService* remote, YorxDeathRecipient* recipient) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the current remote is accepted; a recipient registered on one that has already died is
    // dropped and gets no notice.
    if (remote == nullptr || recipient == nullptr || remote != remote_.get()) return;
    recipients_.push_back({recipient, remote});
  }

  // The order matters to the clients: the new remote is in place and every old component is dead
  // before the recipients are queued, so one that asks for the service from its notice gets the
  // new one.
  void Kill() {
    std::vector<std::shared_ptr<Component>> dying;
    std::vector<Recipient> told;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& entry : components_) dying.push_back(entry.second);
      components_.clear();
      // The swap makes a registration good for one death; a client registers again with the new
      // remote.
      told.swap(recipients_);
      retired_.push_back(std::move(remote_));  // old remotes stay valid for late callers
      remote_ = std::make_unique<YorxRemoteService>(YorxRemoteService{++generation_});
      // Started by the first kill and reused by later ones. It can only proceed once mutex_ is
      // released.
      if (!notifier_.joinable()) notifier_ = std::thread([this] { Notify(); });
    }
    for (auto& impl : dying) impl->Die();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Recipient& r : told) deaths_.push_back(r);
    deathCond_.notify_all();
  }

  // A kill empties the map, so this counts the components created since and not yet destroyed.
  int32_t Live() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(components_.size());
  }

  void RaiseError(int32_t error) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : components_) entry.second->RaiseError(error);
  }

  void Inject(const std::function<void(CodecCallbackType*, int64_t)>& call) {
    // Copied out first: Component::Inject waits for its callback, and a callback that calls the
    // service would block on mutex_ if it were held here.
    std::vector<std::shared_ptr<Component>> live;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& entry : components_) live.push_back(entry.second);
    }
    for (auto& impl : live) impl->Inject(call);
  }

 private:
  Service() : remote_(std::make_unique<YorxRemoteService>(YorxRemoteService{0})) {}

  // Type and role must match as a pair, so a record still at INVALID_TYPE fits none. A known pair
  // is refused as well when libavcodec lacks the codec. *role means something only when the answer
  // is true.
  static bool RoleOf(const CodecCompCapability& cap, CodecRole* role) {
    if (cap.type == VIDEO_DECODER && cap.role == MEDIA_ROLETYPE_VIDEO_AVC) *role = CodecRole::kAvcDecoder;
    else if (cap.type == VIDEO_DECODER && cap.role == MEDIA_ROLETYPE_VIDEO_HEVC) *role = CodecRole::kHevcDecoder;
    else if (cap.type == VIDEO_ENCODER && cap.role == MEDIA_ROLETYPE_VIDEO_AVC) *role = CodecRole::kAvcEncoder;
    else if (cap.type == VIDEO_ENCODER && cap.role == MEDIA_ROLETYPE_VIDEO_HEVC) *role = CodecRole::kHevcEncoder;
    else if (cap.type == VIDEO_ENCODER && cap.role == MEDIA_ROLETYPE_VIDEO_MPEG4) *role = CodecRole::kMpeg4Encoder;
    else return false;
    return SoftCodecCore::IsRoleAvailable(*role);
  }

  // The death-notification thread.
  void Notify() {
    // Calls the recipients one at a time with mutex_ released, so they can fetch the service and
    // register again from inside the notice. The loop has no exit, which fits a Service that lives
    // as long as the process.
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      deathCond_.wait(lock, [this] { return !deaths_.empty(); });
      Recipient r = deaths_.front();
      deaths_.pop_front();
      lock.unlock();
      if (r.recipient->OnRemoteDied != nullptr) r.recipient->OnRemoteDied(r.recipient, r.remote);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::vector<CodecCompCapability> table_;
  std::map<uint32_t, std::shared_ptr<Component>> components_;
  uint32_t nextId_ = 1;
  uint64_t generation_ = 0;
  std::unique_ptr<YorxRemoteService> remote_;
  std::vector<std::unique_ptr<YorxRemoteService>> retired_;
  std::vector<Recipient> recipients_;
  std::deque<Recipient> deaths_;
  std::condition_variable deathCond_;
  std::thread notifier_;
};

int32_t MgrCount() { return Service::Get().Count(); }
int32_t MgrList(CodecCompCapability* list, int32_t count) { return Service::Get().List(list, count); }
int32_t MgrCreate(CodecComponentType** component, uint32_t* id, char* name, int64_t appData,
                  CodecCallbackType* callbacks) {
  return Service::Get().Create(component, id, name, appData, callbacks);
}
// The answer is 0 for an unknown id as well.
int32_t MgrDestroy(uint32_t id) {
  Service::Get().Destroy(id);
  return 0;
}

CodecComponentManager g_manager = {MgrCount, MgrList, MgrCreate, MgrDestroy};

// The pointer belongs to the service, which keeps it valid even after a kill; the caller frees
// nothing.
YorxRemoteService* GetService(ZOQAServiceManager*, const char* name) {
  if (name == nullptr || strcmp(name, CODEC_ZOQA_SERVICE_NAME) != 0) return nullptr;
  return Service::Get().Remote();
}

ZOQAServiceManager g_serviceManager = {GetService};

}  // namespace


}  // namespace HwCodec
}  // namespace MIVO

using MIVO::HwCodec::Controls;
using MIVO::HwCodec::g_controlMutex;
using MIVO::HwCodec::SetKey;
using MIVO::HwCodec::Service;
using MIVO::HwCodec::TheControls;

extern "C" {

void CodecZoqaResetControls(void) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  // This also forgets the records kept for CodecZoqaLastSetRecord.
  TheControls() = Controls();
}
void CodecZoqaSetComponentCount(int32_t count) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  TheControls().count = count;
}
void CodecZoqaSetRawCapabilities(const uint8_t* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  // Null bytes count as length 0, which brings the table's records back.
  if (bytes == nullptr) length = 0;
  TheControls().raw.assign(bytes, bytes + length);
}
void CodecZoqaFailListing(int32_t result) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  TheControls().failListing = result;
}
void CodecZoqaFailUseBuffer(int32_t port, int32_t result) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  TheControls().failUseBuffer = result;
  TheControls().failUseBufferPort = port;
}
void CodecZoqaFailCreate(int32_t result) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  TheControls().failCreate = result;
}
void CodecZoqaSetCommandFault(uint32_t command, int32_t result, bool stuck) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  if (result == 0 && !stuck) {
    TheControls().commandFaults.erase(command);
  } else {
    TheControls().commandFaults[command] = {result, stuck};
  }
}
void CodecZoqaRaiseErrorEvent(int32_t error) { Service::Get().RaiseError(error); }
void CodecZoqaCorruptNextFill(void) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  TheControls().corruptFill = true;
}
void CodecZoqaKillService(void) { Service::Get().Kill(); }
bool CodecZoqaLastSetRecord(uint32_t index, uint32_t port, uint8_t* bytes, size_t capacity, size_t* length) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  auto it = TheControls().lastSet.find(MIVO::HwCodec::SetKey(index, port));
  if (it == TheControls().lastSet.end()) return false;
  // The full size is given even when capacity cuts the copy: 48 stored bytes and a capacity of 16
  // copy 16 and report 48. With null bytes a caller can ask for the size alone.
  if (length != nullptr) *length = it->second.size();
  if (bytes != nullptr) memcpy(bytes, it->second.data(), std::min(capacity, it->second.size()));
  return true;
}
int32_t CodecZoqaLiveComponents(void) { return Service::Get().Live(); }
void CodecZoqaInjectEvent(uint32_t event, uint32_t data1, uint32_t data2) {
  Service::Get().Inject([event, data1, data2](CodecCallbackType* table, int64_t appData) {
    if (table->EventHandler == nullptr) return;
    EventInfo info = {};
    info.appData = appData;
    info.data1 = data1;
    info.data2 = data2;
    table->EventHandler(table, static_cast<OMX_EVENTTYPE>(event), &info);
  });
}
void CodecZoqaInjectBufferDone(bool input, const OmxCodecBuffer* record) {
  if (record == nullptr) return;
  OmxCodecBuffer copy = *record;
  Service::Get().Inject([input, copy](CodecCallbackType* table, int64_t appData) {
    auto slot = input ? table->EmptyBufferDone : table->FillBufferDone;
    if (slot != nullptr) slot(table, appData, &copy);
  });
}
void CodecZoqaSetCoreThreads(int threads) {
  std::lock_guard<std::mutex> lock(g_controlMutex);
  TheControls().threads = threads;
}

// Each request reads the table again, and null means that none could be read. The manager is a
// static object, so releasing it has nothing to free.
CodecComponentManager* GetCodecComponentManager(void) {
  return Service::Get().Load() ? &MIVO::HwCodec::g_manager : nullptr;
}

void CodecComponentManagerRelease(void) {}

CodecCallbackType* CodecCallbackTypeStubGetInstance(void) {
  // Zeroed memory leaves the callbacks a client does not set at null, which the component skips.
  // The result is null if the allocation fails, and it is paired with free below.
  auto* table = static_cast<CodecCallbackType*>(calloc(1, sizeof(CodecCallbackType)));
  return table;
}

void CodecCallbackTypeStubRelease(CodecCallbackType* instance) { free(instance); }

// Drops the client's reference. If the service has let go as well, the component's destructor runs
// here, which stops the core and waits for its threads.
void CodecComponentTypeRelease(CodecComponentType* instance) {
  delete reinterpret_cast<MIVO::HwCodec::Handle*>(instance);
}

ZOQAServiceManager* ZOQAServiceManagerGet(void) { return &MIVO::HwCodec::g_serviceManager; }

void ZOQAServiceManagerRelease(ZOQAServiceManager*) {}

void YorxRemoteServiceAddDeathRecipient(YorxRemoteService* service, YorxDeathRecipient* recipient) {
  Service::Get().AddRecipient(service, recipient);
}

}  // extern "C"
