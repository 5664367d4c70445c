// Engine call sequences from the input: any kinds, formats, source ids,
// parameter types and values (NaN and infinite locations included), closed,
// read-only and pipe descriptors, any command order. Results must be codes
// of media_errors.h; a watchdog aborts a sequence that hangs.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

#include "fuzz_input.h"
#include "media_errors.h"
#include "recorder_engine_gst_impl.h"

namespace {
using namespace MIVO::Media;

// Each input turns into at most 24 calls on a fresh engine: one byte selects the call and the
// following input supplies its arguments. Check aborts the process on a result outside the
// accepted list. g_sequenceStart links the fuzzing thread to the watchdog thread: it holds the
// start time in milliseconds while a sequence runs and 0 between sequences. It is cleared only
// after the engine is destroyed, so a hang in the destructor is caught too.
std::atomic<int64_t> g_sequenceStart{0};

int64_t NowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StartWatchdog()
{
  // The initialiser of a static local runs once, so repeated inputs share a single detached
  // thread.
  static bool started = [] {
    std::thread([] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        int64_t start = g_sequenceStart.load();
        // 0 means that no sequence is running. With a look once a second, a hang is reported
        // roughly 30 to 31 seconds after the sequence began.
        if (start != 0 && NowMs() - start > 30000) {
          fprintf(stderr, "recorder_engine_fuzz: a call sequence hangs\n");
          abort();
        }
      }
    }).detach();
    return true;
  }();
  (void)started;
}

// An allow list: a code missing here makes Check abort, so a new result code of the engine has to
// be added.
bool IsResultCode(int32_t ret)
{
  switch (ret) {
    case MSERR_OK:
    case MSERR_NO_MEMORY:
    case MSERR_INVALID_VAL:
    case MSERR_INVALID_OPERATION:
    case MSERR_UNKNOWN:
    case MSERR_INVALID_STATE:
    case MSERR_UNSUPPORTED_AUDIO_PARAMS:
    case MSERR_UNSUPPORTED_VIDEO_PARAMS:
      return true;
    default:
      return false;
  }
}

void Check(int32_t ret, const char* what)
{
  if (!IsResultCode(ret)) {
    fprintf(stderr, "recorder_engine_fuzz: %s gave 0x%X\n", what, static_cast<unsigned>(ret));
    abort();
  }
}

// Half of the six choices are special values. The others span -327.68 to 327.67, beyond valid
// latitudes and longitudes; the low bits 0xFFFF become -1 and give -0.01.
float PickFloat(FuzzInput& in)
{
  switch (in.Byte() % 6) {
    case 0:
      return std::numeric_limits<float>::quiet_NaN();
    case 1:
      return std::numeric_limits<float>::infinity();
    case 2:
      return -std::numeric_limits<float>::infinity();
    default:
      return static_cast<float>(static_cast<int16_t>(in.Int64() & 0xFFFF)) / 100.0f;
  }
}

int32_t PickSourceId(FuzzInput& in)
{
  // The recording as a whole, a video and an audio id, an id of neither kind, a negative one, and
  // a second id in the video range.
  static const int32_t ids[] = {0, 0x100, 0x200, 0x300, -1, 0x101};
  return ids[in.Byte() % 6];
}

// Descriptors for OUT_FILE_DESCRIPTOR: write-only, read-only, closed, a pipe.
struct Descriptors {
  Descriptors()
  {
    writeOnly = open("/dev/null", O_WRONLY | O_CLOEXEC);
    readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int fds[2] = {-1, -1};
    // Nothing reads from the pipe, so it is non-blocking: once it is full, a write fails instead
    // of stalling. If pipe2 fails, both ends stay -1 and the destructor skips them.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      pipeRead = fds[0];
      pipeWrite = fds[1];
    }
    // Opened last, because a number closed earlier could be handed out again to one of the
    // descriptors above.
    closed = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(closed);
  }
  ~Descriptors()
  {
    // closed is left out: its number was given back already and may belong to something else by
    // now.
    for (int fd : {writeOnly, readOnly, pipeRead, pipeWrite}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  int Pick(FuzzInput& in) const
  {
    const int all[] = {writeOnly, readOnly, closed, pipeWrite, pipeRead, -1};
    return all[in.Byte() % 6];
  }
  int writeOnly = -1;
  int readOnly = -1;
  int pipeRead = -1;
  int pipeWrite = -1;
  int closed = -1;
};

std::unique_ptr<RecorderParam> PickParam(FuzzInput& in, const Descriptors& fds)
{
  // Read ahead of the type, so it is consumed even where the case ignores it. The remainders below
  // keep the sign: -9 % 8 is -1, so negative formats, sizes and rates occur as well.
  int32_t value = static_cast<int32_t>(in.Int64());
  switch (in.Byte() % 18) {
    case 0: return std::make_unique<VideoEncodeFormatParam>(value % 8);
    case 1: return std::make_unique<VideoSizeParam>(value % 5000, static_cast<int32_t>(in.Int64()) % 5000);
    case 2: return std::make_unique<VideoBitRateParam>(value);
    case 3: return std::make_unique<VideoFrameRateParam>(value % 200);
    case 4: return std::make_unique<CaptureRateParam>(in.Byte() % 2 ? std::nan("") : value / 7.0);
    case 5: return std::make_unique<RotationParam>(value % 400);
    case 6: return std::make_unique<AudioEncodeFormatParam>(value % 5);
    case 7: return std::make_unique<AudioSampleRateParam>(in.Byte() % 2 ? 48000 : value);
    case 8: return std::make_unique<AudioChannelsParam>(in.Byte() % 2 ? 2 : value % 10);
    case 9: return std::make_unique<AudioBitRateParam>(value);
    case 10: return std::make_unique<MaxDurationParam>(value);
    case 11: return std::make_unique<MaxFileSizeParam>(in.Int64());
    case 12: return std::make_unique<OutputFdParam>(fds.Pick(in));
    case 13: return std::make_unique<NextOutputFdParam>(fds.Pick(in));
    case 14: return std::make_unique<GeoLocationParam>(PickFloat(in), PickFloat(in));
    case 15: return std::make_unique<SurfaceParam>();
    case 16: return std::make_unique<OutputFormat>(value % 8);
    default: return std::make_unique<RecorderParam>(value);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzSetUpOnce();
  StartWatchdog();
  setenv("MIVO_CODEC_CAPS_FILE", MIVO_RECORDER_CAPS_FILE, 0);
  FuzzInput in{data, size};
  // Declared outside the engine's block so that the descriptors stay open until the engine is
  // gone.
  Descriptors fds;
  g_sequenceStart = NowMs();
  {
    RecorderEngineGstImpl engine(1, 2, 3, 4);
    if (engine.Init() != MSERR_OK) {
      abort();
    }
    bool hasVideo = false;
    for (int step = 0; step < 24 && in.size > 0; step++) {
      int32_t id = -1;
      switch (in.Byte() % 13) {
        case 0:
          // The cast to int8_t lets the remainder go negative: byte 0xFF becomes -1, and the range
          // is -4 to 4.
          Check(engine.SetVideoSource(static_cast<VideoSourceType>(static_cast<int8_t>(in.Byte()) % 5), id), "video");
          // Stays true once id 0x100 has been handed out, even if a later call fails, until a Stop
          // or Reset clears it. Start depends on it.
          hasVideo = hasVideo || id == 0x100;
          break;
        case 1:
          Check(engine.SetAudioSource(static_cast<AudioSourceType>(static_cast<int8_t>(in.Byte()) % 7), id), "audio");
          break;
        case 2:
          Check(engine.SetOutputFormat(static_cast<OutputFormatType>(static_cast<int8_t>(in.Byte()) % 9)), "format");
          break;
        // Two of the thirteen values lead to Configure, which makes it twice as likely as the
        // other calls.
        case 3:
        case 4: {
          int32_t sourceId = PickSourceId(in);
          auto param = PickParam(in, fds);
          Check(engine.Configure(sourceId, *param), "configure");
          break;
        }
        case 5: {
          int32_t sourceId = PickSourceId(in);
          auto param = PickParam(in, fds);
          Check(engine.SetParameter(sourceId, *param), "set parameter");
          break;
        }
        case 6:
          (void)engine.GetSurface(PickSourceId(in));
          break;
        case 7:
          Check(engine.Prepare(), "prepare");
          break;
        case 8:
          // A video recording waits for its producer's first frame; the
          // fuzzer feeds none, so only audio recordings start.
          if (!hasVideo) {
            Check(engine.Start(), "start");
          }
          break;
        case 9:
          Check(engine.Pause(), "pause");
          break;
        case 10:
          Check(engine.Resume(), "resume");
          break;
        case 11:
          Check(engine.Stop(in.Byte() % 2 == 0), "stop");
          hasVideo = false;
          break;
        default:
          Check(engine.Reset(), "reset");
          hasVideo = false;
          break;
      }
    }
  }
  // Reached after the engine's destructor has run; from here the watchdog ignores the time between
  // inputs.
  g_sequenceStart = 0;
  return 0;
}
