/*
 * Runs one codec engine from start to finish: options are parsed, the input file is cut into
 * chunks, the engine is set up, and a loop on the calling thread feeds and drains it until end of
 * stream. The engine's callbacks only put events on a locked queue; the loop pops them and makes
 * the matching buffer calls. Input comes from the chunks, or from a test producer on the engine's
 * input surface. Output goes to a file and MD5 lines, or to a consumer surface where shown frames
 * are counted. The setup order is fixed: observer, Init, Configure, surfaces, Prepare, Start.
 */
#include "codec_command.h"

#include "annexb.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "media_errors.h"
#include "surface.h"
#include "surface_buffer.h"
#ifdef MEDIA_HOST_RECORD
#include "surface_test_producer.h"
#endif

namespace MIVO {
namespace Media {
namespace {
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr std::chrono::milliseconds kWait{10000};
// Length of one wait for an event. RunCodec adds up empty waits until they reach kWait, so 100 in
// a row (100 x 100 ms = 10 s) end the run.
constexpr std::chrono::milliseconds kPoll{100};
constexpr size_t kByteChunk = 4096;  // unframed input (FLAC) per buffer
constexpr int32_t kPcmFramesPerBuffer = 1024;
// Output index that, together with the EOS flag, marks the end of the stream. It stands for no
// buffer, so the loop neither fetches nor releases it.
constexpr uint32_t kEosIndex = 1000;
constexpr uint32_t kInputSurfaceQueue = 64;

// What the engine reports, queued for the main thread: an observer never
// calls the engine.
struct Event {
  // The kind decides which fields count: kError uses `index` for the error type and `code` for the
  // error code, kFormat uses `format`, kInput uses `index`, and kOutput uses `index`, `info` and
  // `flag`.
  enum Kind { kError, kFormat, kInput, kOutput } kind;
  uint32_t index = 0;
  AVCodecBufferInfo info;
  AVCodecBufferFlag flag = AVCODEC_BUFFER_FLAG_NONE;
  int32_t code = 0;
  Format format;
};

class EventQueue : public IAVCodecEngineObs {
 public:
  void OnError(int32_t errorType, int32_t errorCode) override
  {
    Event event{Event::kError};
    event.index = static_cast<uint32_t>(errorType);
    event.code = errorCode;
    Push(std::move(event));
  }
  void OnOutputFormatChanged(const Format& format) override
  {
    Event event{Event::kFormat};
    event.format = format;
    Push(std::move(event));
  }
  void OnInputBufferAvailable(uint32_t index) override
  {
    Event event{Event::kInput};
    event.index = index;
    Push(std::move(event));
  }
  void OnOutputBufferAvailable(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag) override
  {
    Event event{Event::kOutput};
    event.index = index;
    event.info = info;
    event.flag = flag;
    Push(std::move(event));
  }
  // Takes the oldest event, or returns false after `timeout` and leaves `event` unchanged. The
  // predicate covers spurious wake-ups as well as events pushed before the wait began, so no
  // report is lost between two calls.
  bool Pop(Event& event, std::chrono::milliseconds timeout)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [this] { return !events_.empty(); })) {
      return false;
    }
    event = std::move(events_.front());
    events_.pop_front();
    return true;
  }

 private:
  void Push(Event event)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    ready_.notify_one();
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> events_;
};

// Counts and releases what the decoder shows on the output surface.
class CountingConsumer : public IBufferConsumerListener {
 public:
  // The surface is a plain pointer that is not owned here, so it must outlive the callbacks.
  // RunCodec holds the owning reference in `consumer`.
  explicit CountingConsumer(IConsumerSurface* surface) : surface_(surface) {}
  void OnBufferAvailable() override
  {
    sptr<SurfaceBuffer> buffer;
    int32_t fence = -1;
    int64_t timestamp = 0;
    Rect damage;
    if (surface_->AcquireBuffer(buffer, fence, timestamp, damage) == GSERROR_OK) {
      // Only a successful acquire counts. The counter is atomic because RunCodec reads it while
      // callbacks may still be arriving.
      shown_++;
      (void)surface_->ReleaseBuffer(buffer, -1);
    }
  }
  int Shown() const { return shown_.load(); }

 private:
  IConsumerSurface* surface_;
  std::atomic<int> shown_{0};
};

struct Options {
  bool encode = false;
  std::string mime;
  std::string name;
  std::string in;
  std::string out;
  // Keyed by format key ("sample_rate"), not by flag ("--rate"), so RunCodec can copy the entries
  // into the engine's Format as they are.
  std::map<std::string, int32_t> ints;
  bool md5 = false;
  bool surfaceOut = false;
  int32_t renderEvery = 1;
  bool surfaceIn = false;
  int32_t frames = 0;
};

// Expects the mode word in argv[0], not a program name. Returns false on an unknown flag, a
// missing value or a bad combination, and RunCodec then prints the usage text.
bool ParseOptions(int argc, char** argv, Options& options)
{
  if (argc < 1) {
    return false;
  }
  std::string mode = argv[0];
  if (mode != "decode" && mode != "encode") {
    return false;
  }
  options.encode = mode == "encode";
  static const std::map<std::string, std::string> INT_KEYS = {
      {"--width", "width"},     {"--height", "height"},   {"--pixel-format", "pixel_format"},
      {"--frame-rate", "frame_rate"}, {"--rate", "sample_rate"}, {"--channels", "channel_count"},
      {"--sample-format", "audio_sample_format"}, {"--bitrate", "bitrate"},
  };
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--md5") {
      options.md5 = true;
    } else if (arg == "--surface-out") {
      options.surfaceOut = true;
    } else if (arg == "--surface-in") {
      // The flags without a value are tested before the `hasValue` check, so they may stand last
      // on the command line; a flag that needs a value may not.
      options.surfaceIn = true;
    } else if (!hasValue) {
      return false;
    } else if (arg == "--mime") {
      options.mime = argv[++i];
    } else if (arg == "--name") {
      options.name = argv[++i];
    } else if (arg == "--in") {
      options.in = argv[++i];
    } else if (arg == "--out") {
      options.out = argv[++i];
    } else if (arg == "--render-every" || arg == "--frames" || INT_KEYS.count(arg) != 0) {
      char* end = nullptr;
      long value = strtol(argv[++i], &end, 10);
      // Rejects an empty value (nothing parsed), trailing text such as "12x", and numbers that do
      // not fit in 32 bits.
      if (end == argv[i] || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
        return false;
      }
      if (arg == "--render-every") {
        options.renderEvery = static_cast<int32_t>(value);
      } else if (arg == "--frames") {
        options.frames = static_cast<int32_t>(value);
      } else {
        options.ints[INT_KEYS.at(arg)] = static_cast<int32_t>(value);
      }
    } else {
      return false;
    }
  }
  // The two empty() results are equal when both or neither of --mime and --name were given, so
  // exactly one is required. `renderEvery` must be at least 1 because the output loop divides by
  // it.
  if (options.mime.empty() == options.name.empty() || options.renderEvery < 1) {
    return false;
  }
  // A surface input needs a frame count to know when to end; otherwise an input file is required.
  return options.surfaceIn ? options.frames > 0 : !options.in.empty();
}

// Returns the digest as lowercase hex: 16 bytes become 32 characters.
std::string Md5(const uint8_t* data, size_t size)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  (void)EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  (void)EVP_DigestUpdate(ctx, data, size);
  (void)EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < length; i++) {
    snprintf(byte, sizeof(byte), "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

// The client's input: chunks in order, the first of them codec data or not.
struct Input {
  std::vector<std::string> chunks;
  bool firstIsCodecData = false;
  int64_t chunkDurationUs = 0;  // 0: every chunk at time 0
};

int32_t IntOption(const Options& options, const char* key, int32_t fallback)
{
  auto it = options.ints.find(key);
  return it != options.ints.end() ? it->second : fallback;
}

// Reads the whole file and cuts it by what the codec takes: access units for H.264 decoding,
// 1024-frame blocks for PCM, whole pictures for video encoding, and 4096-byte pieces for the rest.
// An empty file still succeeds with no chunks, so end of stream is then the first input queued.
bool LoadInput(const Options& options, Input& input)
{
  std::ifstream file(options.in, std::ios::binary);
  if (!file) {
    fprintf(stderr, "media_host: cannot read %s\n", options.in.c_str());
    return false;
  }
  std::stringstream bytes;
  bytes << file.rdbuf();
  std::string data = bytes.str();
  const std::string& mime = options.mime;
  bool h264 = mime == "video/avc" || options.name.find("h264") != std::string::npos;
  int32_t rate = IntOption(options, "sample_rate", 0);
  int32_t channels = IntOption(options, "channel_count", 0);
  int32_t frameRate = IntOption(options, "frame_rate", 30);
  if (!options.encode && h264) {
    input.chunks = SplitAnnexB(data);
    // Looks at the first NAL header behind a 3- or 4-byte start code; the size check keeps index 4
    // in range. For 00 00 00 01 67 the header is at 4 and 0x67 & 0x1F = 7, not a slice, so the
    // chunk is codec data. For 00 00 01 65 the type is 5, a slice, so it is an ordinary frame.
    if (!input.chunks.empty() && input.chunks[0].size() > 4) {
      size_t header = input.chunks[0][2] == 1 ? 3 : 4;
      input.firstIsCodecData = !IsVclNal(static_cast<uint8_t>(input.chunks[0][header]) & 0x1F);
    }
    input.chunkDurationUs = frameRate > 0 ? 1000000 / frameRate : 0;
    return true;
  }
  size_t chunk = kByteChunk;
  // A sample rate and channel count together select PCM input. With 48000 Hz, 2 channels and the
  // default format 1, a chunk is 1024 * 2 * 2 = 4096 bytes and lasts 1024 * 1000000 / 48000 =
  // 21333 us.
  if (options.encode && rate > 0 && channels > 0) {
    static const int32_t SAMPLE_BYTES[] = {1, 2, 3, 4};
    int32_t format = IntOption(options, "audio_sample_format", 1);
    int32_t sampleBytes = format >= 0 && format < 4 ? SAMPLE_BYTES[format] : 2;
    chunk = static_cast<size_t>(kPcmFramesPerBuffer) * channels * sampleBytes;
    input.chunkDurationUs = static_cast<int64_t>(kPcmFramesPerBuffer) * 1000000 / rate;
  } else if (options.encode) {
    int32_t width = IntOption(options, "width", 0);
    int32_t height = IntOption(options, "height", 0);
    int32_t pixel = IntOption(options, "pixel_format", 1);
    // One picture per chunk: width * height * 3 / 2 bytes, or four bytes per pixel for format 5.
    // At 640x480 that is 460800 or 1228800 bytes. Multiplying before dividing keeps the 3 / 2 from
    // being rounded down to 1.
    chunk = static_cast<size_t>(width) * height * (pixel == 5 ? 4 : 3) / (pixel == 5 ? 1 : 2);
    input.chunkDurationUs = frameRate > 0 ? 1000000 / frameRate : 0;
  }
  // Reached when width or height is missing or zero. A zero step would keep the loop below from
  // ever advancing.
  if (chunk == 0) {
    return false;
  }
  // The last chunk may be shorter, since substr stops at the end of the data.
  for (size_t offset = 0; offset < data.size(); offset += chunk) {
    input.chunks.push_back(data.substr(offset, chunk));
  }
  return true;
}

struct EngineDeleter {
  void operator()(IAVCodecEngine* engine) const { delete engine; }
};

// Returns the exit code so that setup steps can report and return in one statement. Calls inside
// the event loop ignore it and break, as `status` already holds failure.
int Fail(const char* what, int32_t code)
{
  fprintf(stderr, "media_host: %s failed: 0x%X\n", what, static_cast<unsigned>(code));
  return kExitFailed;
}
}  // namespace

int RunCodec(CreateEngineFactoryFunc create, int argc, char** argv)
{
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    fprintf(stderr,
            "usage: media_host codec decode|encode (--mime MIME | --name CODEC) [--in FILE] [--out FILE] "
            "[--width W --height H --pixel-format P --frame-rate F] [--rate R --channels C --sample-format S] "
            "[--bitrate B] [--md5] [--surface-out [--render-every K]] [--surface-in --frames N]\n");
    return kExitUsage;
  }
  Input input;
  if (!options.surfaceIn && !LoadInput(options, input)) {
    return kExitFailed;
  }
  std::unique_ptr<IEngineFactory> factory(create());
  if (factory == nullptr) {
    fprintf(stderr, "media_host: CreateEngineFactory failed\n");
    return kExitFailed;
  }
  std::unique_ptr<IAVCodecEngine> engine = factory->CreateAVCodecEngine();
  if (engine == nullptr) {
    fprintf(stderr, "media_host: CreateAVCodecEngine failed\n");
    return kExitFailed;
  }
  // Set before Init, so that reports made during setup wait in the queue until the loop starts.
  auto events = std::make_shared<EventQueue>();
  (void)engine->SetObs(events);
  // With a MIME type the "video/" prefix decides. A codec name does not tell, so there the
  // presence of --width marks the codec as video.
  bool video = !options.mime.empty() ? options.mime.rfind("video/", 0) == 0 : options.ints.count("width") != 0;
  AVCodecType type = options.encode ? (video ? AVCODEC_TYPE_VIDEO_ENCODER : AVCODEC_TYPE_AUDIO_ENCODER)
                                    : (video ? AVCODEC_TYPE_VIDEO_DECODER : AVCODEC_TYPE_AUDIO_DECODER);
  bool byMime = !options.mime.empty();
  int32_t ret = engine->Init(type, byMime, byMime ? options.mime : options.name);
  if (ret != MSERR_OK) {
    return Fail("Init", ret);
  }
  Format format;
  for (const auto& [key, value] : options.ints) {
    (void)format.PutIntValue(key, value);
  }
  // The same 30 that LoadInput falls back to, so the configured rate agrees with the timestamps
  // given to the chunks.
  if (video && options.ints.count("frame_rate") == 0) {
    (void)format.PutIntValue("frame_rate", 30);
  }
  if ((ret = engine->Configure(format)) != MSERR_OK) {
    return Fail("Configure", ret);
  }
  sptr<IConsumerSurface> consumer;
  sptr<CountingConsumer> counter;
  if (options.surfaceOut) {
    consumer = IConsumerSurface::Create("media_host_codec", false);
    counter = new CountingConsumer(consumer.GetRefPtr());
    sptr<IBufferConsumerListener> listener = counter;
    (void)consumer->RegisterConsumerListener(listener);
    if ((ret = engine->SetOutputSurface(consumer->GetProducer())) != MSERR_OK) {
      return Fail("SetOutputSurface", ret);
    }
  }
#ifdef MEDIA_HOST_RECORD
  std::unique_ptr<testing::TestProducer> producer;
#endif
  if (options.surfaceIn) {
#ifdef MEDIA_HOST_RECORD
    sptr<Surface> surface = engine->CreateInputSurface();
    if (surface == nullptr) {
      return Fail("CreateInputSurface", MSERR_UNKNOWN);
    }
    // A software encoder holds many frames for its look-ahead: the queue
    // is made as deep as a surface allows.
    (void)surface->SetQueueSize(kInputSurfaceQueue);
    producer = std::make_unique<testing::TestProducer>(surface);
#else
    fprintf(stderr, "media_host: built without the graphics stand-in's test producer\n");
    return kExitFailed;
#endif
  }
  if ((ret = engine->Prepare()) != MSERR_OK) {
    return Fail("Prepare", ret);
  }
  if ((ret = engine->Start()) != MSERR_OK) {
    return Fail("Start", ret);
  }
#ifdef MEDIA_HOST_RECORD
  if (producer != nullptr) {
    testing::TestFrame frame;
    frame.width = IntOption(options, "width", 640);
    frame.height = IntOption(options, "height", 480);
    frame.format = GRAPHIC_PIXEL_FMT_YCBCR_420_SP;
    int32_t frameRate = IntOption(options, "frame_rate", 30);
    producer->Start(frame, static_cast<uint32_t>(frameRate), static_cast<uint32_t>(options.frames));
  }
#endif

  FILE* out = options.out.empty() ? nullptr : fopen(options.out.c_str(), "wb");
  if (!options.out.empty() && out == nullptr) {
    fprintf(stderr, "media_host: cannot write %s\n", options.out.c_str());
    return kExitFailed;
  }
  size_t next = 0;
  bool eosQueued = false;
  bool eosNotified = false;
  int frames = 0;
  int rendered = 0;
  uint64_t bytes = 0;
  // Stays at failure until the end-of-stream branch sets 0, so each other break out of the loop
  // exits with 1.
  int status = kExitFailed;
  std::chrono::milliseconds idle(0);
  for (;;) {
#ifdef MEDIA_HOST_RECORD
    // Once the producer has queued the requested frames, it is joined before the engine is told of
    // the end, so no frame can follow the notice. `eosNotified` keeps this to one call.
    if (producer != nullptr && !eosNotified && producer->Queued() >= static_cast<uint32_t>(options.frames)) {
      producer->Join();
      if ((ret = engine->NotifyEos()) != MSERR_OK) {
        Fail("NotifyEos", ret);
        break;
      }
      eosNotified = true;
    }
#endif
    Event event{Event::kError};
    // Short waits while a producer runs, so that its end is noticed.
    if (!events->Pop(event, kPoll)) {
      idle += kPoll;
      if (idle >= kWait) {
        fprintf(stderr, "media_host: no report for %lld ms\n", static_cast<long long>(kWait.count()));
        break;
      }
      continue;
    }
    idle = std::chrono::milliseconds(0);
    if (event.kind == Event::kError) {
      fprintf(stderr, "media_host: error report type=%u code=0x%X\n", event.index, static_cast<unsigned>(event.code));
      break;
    }
    if (event.kind == Event::kFormat) {
      int32_t a = 0;
      int32_t b = 0;
      // The keys present in the report choose the line printed, not the `video` flag.
      if (event.format.GetIntValue("width", a) && event.format.GetIntValue("height", b)) {
        printf("format width=%d height=%d\n", a, b);
      } else {
        (void)event.format.GetIntValue("sample_rate", a);
        (void)event.format.GetIntValue("channel_count", b);
        printf("format sample_rate=%d channel_count=%d\n", a, b);
      }
      continue;
    }
    if (event.kind == Event::kInput) {
      // Input buffers offered after end of stream was queued are left unused.
      if (eosQueued) {
        continue;
      }
      std::shared_ptr<AVSharedMemory> memory = engine->GetInputBuffer(event.index);
      if (memory == nullptr) {
        Fail("GetInputBuffer", MSERR_UNKNOWN);
        break;
      }
      AVCodecBufferInfo info;
      AVCodecBufferFlag flag = AVCODEC_BUFFER_FLAG_NONE;
      if (next < input.chunks.size()) {
        const std::string& chunk = input.chunks[next];
        if (chunk.size() > static_cast<size_t>(memory->GetSize())) {
          fprintf(stderr, "media_host: input unit %zu (%zu bytes) exceeds the buffer\n", next, chunk.size());
          break;
        }
        memcpy(memory->GetBase(), chunk.data(), chunk.size());
        info.size = static_cast<int32_t>(chunk.size());
        bool codecData = next == 0 && input.firstIsCodecData;
        // Codec data takes no time slot. With it, chunks 0 and 1 are both at time 0 and chunk 2 is
        // at one duration (33333 us at 30 fps); without it, chunk n is at n durations.
        size_t frameIndex = input.firstIsCodecData ? next - (next > 0 ? 1 : 0) : next;
        info.presentationTimeUs = static_cast<int64_t>(frameIndex) * input.chunkDurationUs;
        flag = codecData ? AVCODEC_BUFFER_FLAG_CODEC_DATA : AVCODEC_BUFFER_FLAG_NONE;
        next++;
      } else {
        // End of stream travels in a buffer of its own after the last chunk, so n chunks take n +
        // 1 input buffers.
        flag = AVCODEC_BUFFER_FLAG_EOS;
        eosQueued = true;
      }
      if ((ret = engine->QueueInputBuffer(event.index, info, flag)) != MSERR_OK) {
        Fail("QueueInputBuffer", ret);
        break;
      }
      continue;
    }
    // Output.
    if (event.index == kEosIndex && (event.flag & AVCODEC_BUFFER_FLAG_EOS) != 0) {
      printf("done frames=%d bytes=%llu eos_index=%u", frames, static_cast<unsigned long long>(bytes), event.index);
      // Waits at most 100 * 10 ms = 1 s. A lower shown count is only printed and does not change
      // the exit status.
      if (counter != nullptr) {
        // The consumer may still be taking the last shown frames.
        for (int i = 0; i < 100 && counter->Shown() < rendered; i++) {
          usleep(10000);
        }
        printf(" rendered=%d shown=%d", rendered, counter->Shown());
      }
      printf("\n");
      status = 0;
      break;
    }
    if (options.surfaceOut) {
      // Tested before `frames` goes up, so the first frame is always rendered: with --render-every
      // 3, frames 0, 3 and 6 are shown and the others are released unseen. No data is fetched in
      // this mode, so `bytes` stays 0 and no MD5 or file output is made.
      bool render = frames % options.renderEvery == 0;
      rendered += render ? 1 : 0;
      frames++;
      if ((ret = engine->ReleaseOutputBuffer(event.index, render)) != MSERR_OK) {
        Fail("ReleaseOutputBuffer", ret);
        break;
      }
      continue;
    }
    std::shared_ptr<AVSharedMemory> memory = engine->GetOutputBuffer(event.index);
    if (memory == nullptr) {
      Fail("GetOutputBuffer", MSERR_UNKNOWN);
      break;
    }
    const uint8_t* data = memory->GetBase() + event.info.offset;
    size_t size = static_cast<size_t>(event.info.size);
    if (options.md5) {
      printf("frame %d md5=%s\n", frames, Md5(data, size).c_str());
    }
    if (out != nullptr && fwrite(data, 1, size, out) != size) {
      fprintf(stderr, "media_host: write failed\n");
      break;
    }
    frames++;
    bytes += size;
    // Drops this reference before the index goes back to the engine, which may reuse the buffer
    // from then on.
    memory = nullptr;
    if ((ret = engine->ReleaseOutputBuffer(event.index, false)) != MSERR_OK) {
      Fail("ReleaseOutputBuffer", ret);
      break;
    }
  }
  fflush(stdout);
  if (out != nullptr) {
    fclose(out);
  }
  (void)engine->Stop();
  // Locals are destroyed in reverse order of declaration, which would take the producer and the
  // consumer surface away before the engine that uses them. The explicit resets put the engine
  // first, then the producer, then the listener.
  engine = nullptr;
#ifdef MEDIA_HOST_RECORD
  producer = nullptr;
#endif
  if (consumer != nullptr) {
    (void)consumer->UnregisterConsumerListener();
  }
  return status;
}

}  // namespace Media
}  // namespace MIVO
