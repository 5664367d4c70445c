/*
 * Plays one URL to its end on a surface that nobody looks at, and prints what the engine reports
 * on the way. Reports and the optional frame checksums meet as text lines in one queue, and the
 * main sequence moves on by waiting for a certain line: prepared, subtitle done, playing, seek
 * done, speed changed, complete. The first step that fails turns off those after it, but the
 * shutdown and the frame count still run. The queue and the surface have to outlive the player,
 * which is destroyed explicitly before the last lines are read.
 */
#include "play_command.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "media_errors.h"
#include "report_queue.h"
#include "source_url.h"
#include "surface.h"
#include "surface_buffer.h"

namespace MIVO {
namespace Media {
namespace {
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Applies to each wait for a line, not to a whole step: every report that arrives starts the 30 s
// anew.
constexpr auto kReportWait = std::chrono::seconds(30);

struct PlayOptions {
  // -1 means not asked for. The parser takes only values from 0 up, so it cannot come from the
  // command line.
  int32_t seekMs = -1;
  int32_t speedMode = -1;
  int32_t speedDelayMs = 0;  // between the seek's end and the speed change
  std::string subtitle;
  bool md5 = false;
  bool failHwDecoder = false;
  std::string url;
};

bool ParseOptions(int argc, char** argv, PlayOptions& options)
{
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i];
    // Call this only where the prefix has matched; substr throws when the prefix is longer than
    // the argument.
    auto value = [&arg](const char* prefix) { return arg.substr(strlen(prefix)); };
    char* end = nullptr;
    if (arg.rfind("--seek=", 0) == 0) {
      std::string text = value("--seek=");
      long ms = strtol(text.c_str(), &end, 10);
      // Empty text has to be tested too, because strtol leaves end at the terminator for it, just
      // as for a full match.
      if (text.empty() || *end != '\0' || ms < 0 || ms > INT32_MAX) {
        return false;
      }
      options.seekMs = static_cast<int32_t>(ms);
    } else if (arg.rfind("--speed=", 0) == 0) {
      std::string text = value("--speed=");
      long mode = strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || mode < 0 || mode > INT32_MAX) {
        return false;
      }
      options.speedMode = static_cast<int32_t>(mode);
    } else if (arg.rfind("--speed-delay=", 0) == 0) {
      std::string text = value("--speed-delay=");
      long ms = strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || ms < 0 || ms > 60000) {
        return false;
      }
      options.speedDelayMs = static_cast<int32_t>(ms);
    } else if (arg.rfind("--subtitle=", 0) == 0) {
      options.subtitle = value("--subtitle=");
    } else if (arg == "--md5") {
      options.md5 = true;
    } else if (arg == "--fail-hw-decoder") {
      options.failHwDecoder = true;
    } else if (arg.rfind("--", 0) == 0 || !options.url.empty()) {
      // Refuses unknown options as well as a second URL. "--md5=1" lands here too, as the flags
      // are compared whole.
      return false;
    } else {
      options.url = arg;
    }
  }
  return !options.url.empty();
}

// Takes every flushed frame and gives it back at once, optionally printing
// the MD5 of its visible rows.
class ReleasingConsumer : public IBufferConsumerListener {
 public:
  ReleasingConsumer(ReportQueue& queue, bool md5) : queue_(queue), md5_(md5) {}
  // Keeps a plain pointer that holds no reference, and must be called before the listener is
  // registered: without a surface, OnBufferAvailable returns without taking the frame.
  void SetSurface(const sptr<IConsumerSurface>& surface) { surface_ = surface.GetRefPtr(); }
  void OnBufferAvailable() override
  {
    sptr<SurfaceBuffer> buffer;
    int32_t fence = -1;
    int64_t timestamp = 0;
    Rect damage;
    if (surface_ == nullptr || surface_->AcquireBuffer(buffer, fence, timestamp, damage) != GSERROR_OK) {
      return;
    }
    // A fence of 0 or more is an open descriptor that now belongs to us; left open, it would use
    // up one descriptor per frame.
    if (fence >= 0) {
      close(fence);
    }
    uint64_t n = ++frames_;
    if (md5_) {
      // The checksum is taken before the buffer is released, because the producer may fill it
      // again afterwards.
      queue_.Push("frame " + std::to_string(n) + " md5=" + VisibleMd5(*buffer));
    }
    (void)surface_->ReleaseBuffer(buffer, -1);
  }
  uint64_t Frames() const { return frames_.load(); }

 private:
  // Hashes only the visible bytes of each row, so the same picture gives the same text whatever
  // the row padding. A 640x480 RGBA buffer with a stride of 2688 gives 480 rows of 2560 bytes, and
  // the last 128 bytes of each row are skipped.
  static std::string VisibleMd5(const SurfaceBuffer& buffer)
  {
    const auto* base = static_cast<const uint8_t*>(buffer.GetVirAddr());
    // RGBA rows; NV12 stores its planes one after the other, rows of width
    // bytes, 3/2 of the height.
    bool nv12 = buffer.GetFormat() == GRAPHIC_PIXEL_FMT_YCBCR_420_SP;
    size_t rowBytes = nv12 ? buffer.GetWidth() : static_cast<size_t>(buffer.GetWidth()) * 4;
    // For NV12 at a height of 480 this is 720 rows: 480 of luma and 240 of interleaved chroma.
    size_t rows = nv12 ? static_cast<size_t>(buffer.GetHeight()) * 3 / 2 : buffer.GetHeight();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    (void)EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    // Stops before a row that would end past the buffer, so a short buffer is hashed over fewer
    // rows and not read beyond its end.
    for (size_t row = 0; row < rows && (row + 1) * buffer.GetStride() <= buffer.GetSize(); row++) {
      (void)EVP_DigestUpdate(ctx, base + row * buffer.GetStride(), rowBytes);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    (void)EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    std::string text;
    // Two hex digits and the terminator.
    char hex[3];
    for (unsigned int i = 0; i < length; i++) {
      snprintf(hex, sizeof(hex), "%02x", digest[i]);
      text += hex;
    }
    return text;
  }

  ReportQueue& queue_;
  bool md5_;
  IConsumerSurface* surface_ = nullptr;  // owned by RunPlay, outlives us
  // Atomic, since RunPlay reads it while the count is raised in the consumer callback. It counts
  // frames that were acquired, with or without --md5.
  std::atomic<uint64_t> frames_{0};
};

// Prints lines until one contains `needle`; false on an error report or
// when none came in time.
bool PrintUntil(ReportQueue& queue, const std::string& needle, const std::function<void()>& onPrepared = nullptr)
{
  std::string line;
  while (queue.Pop(line, kReportWait)) {
    printf("%s\n", line.c_str());
    fflush(stdout);
    // Tested before the needle, so an error ends the wait in whichever step it comes.
    if (line.find("player error code=") == 0) {
      return false;
    }
    // A pipeline rebuilt on software decoders prepares again and waits to
    // be played, as after any prepare.
    if (onPrepared && line.find("player info type=5 extra=4 ") == 0) {
      onPrepared();
    }
    if (line.find(needle) != std::string::npos) {
      return true;
    }
  }
  fprintf(stderr, "media_host: no \"%s\" within %lld s\n", needle.c_str(),
          static_cast<long long>(kReportWait.count()));
  return false;
}
}  // namespace

int RunPlay(CreateEngineFactoryFunc create, int argc, char** argv)
{
  PlayOptions options;
  if (!ParseOptions(argc, argv, options)) {
    fprintf(stderr,
            "usage: media_host play [--seek=MS] [--speed=MODE] [--speed-delay=MS] [--subtitle=FILE] [--md5] [--fail-hw-decoder] URL\n");
    return kExitUsage;
  }
  if (options.failHwDecoder) {
    // Read by the test hardware decoder when the playbin makes it.
    setenv("MIVO_TEST_HWDEC_FAIL", "1", 1);
  }
  std::unique_ptr<IEngineFactory> factory(create());
  if (factory == nullptr) {
    fprintf(stderr, "media_host: CreateEngineFactory failed\n");
    return kExitFailed;
  }
  // Declared before the listener, the observer and the player, so that on an early return it is
  // destroyed after them.
  ReportQueue queue;
  sptr<IConsumerSurface> consumer = IConsumerSurface::Create("media_host", false);
  if (consumer == nullptr) {
    fprintf(stderr, "media_host: no consumer surface\n");
    return kExitFailed;
  }
  sptr<ReleasingConsumer> listener = new ReleasingConsumer(queue, options.md5);
  listener->SetSurface(consumer);
  sptr<IBufferConsumerListener> asListener = listener;
  (void)consumer->RegisterConsumerListener(asListener);
  sptr<Surface> producer = consumer->GetProducer();

  auto reports = std::make_shared<PlayerReports>(queue);
  std::unique_ptr<IPlayerEngine> player = factory->CreatePlayerEngine(getuid(), getpid(), 0);
  if (player == nullptr) {
    fprintf(stderr, "media_host: CreatePlayerEngine failed\n");
    return kExitFailed;
  }
  // The calls form a chain: once one fails, the rest are skipped and ret keeps the first error
  // code for the message.
  int32_t ret = player->SetObs(reports);
  ret = ret == MSERR_OK ? player->SetVideoSurface(producer) : ret;
  ret = ret == MSERR_OK ? player->SetSource(SourceUrl(options.url)) : ret;
  ret = ret == MSERR_OK ? player->PrepareAsync() : ret;
  if (ret != MSERR_OK) {
    fprintf(stderr, "media_host: prepare failed: 0x%X\n", static_cast<unsigned>(ret));
    return kExitFailed;
  }
  // The space at the end of the needle matters: without it "extra=4" would also match "extra=40".
  bool ok = PrintUntil(queue, "player info type=5 extra=4 ");
  if (ok && !options.subtitle.empty()) {
    // A refused subtitle is reported and its request completed all the
    // same; playback goes on without it.
    int32_t added = player->AddSubSource(SourceUrl(options.subtitle));
    if (added != MSERR_OK) {
      fprintf(stderr, "media_host: subtitle refused: 0x%X\n", static_cast<unsigned>(added));
    }
    ok = PrintUntil(queue, "player info type=24 ");
  }
  auto playAgain = [&player]() { (void)player->Play(); };
  // Passing playAgain also keeps this wait alive over a rebuild: the new prepared line triggers
  // another Play, and the wait goes on to the playing line.
  ok = ok && player->Play() == MSERR_OK && PrintUntil(queue, "player info type=5 extra=5 ", playAgain);
  if (ok && options.seekMs >= 0) {
    ok = player->Seek(options.seekMs, SEEK_PREVIOUS_SYNC) == MSERR_OK && PrintUntil(queue, "player info type=1 ");
  }
  if (ok && options.speedMode >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options.speedDelayMs));
    ok = player->SetPlaybackSpeed(static_cast<PlaybackRateMode>(options.speedMode)) == MSERR_OK &&
         PrintUntil(queue, "player info type=2 ");
  }
  ok = ok && PrintUntil(queue, "player info type=5 extra=8 ", playAgain);
  (void)player->Stop();
  (void)player->Reset();
  // The player goes first, so that lines caused by stopping and destroying it are already in the
  // queue for the loop below, which does not wait.
  player.reset();
  std::string line;
  while (queue.Pop(line, std::chrono::milliseconds(0))) {
    printf("%s\n", line.c_str());
  }
  (void)consumer->UnregisterConsumerListener();
  // Read after the listener is unregistered, so that the count comes at the end of the output.
  printf("frames %llu\n", static_cast<unsigned long long>(listener->Frames()));
  fflush(stdout);
  return ok ? 0 : kExitFailed;
}

}  // namespace Media
}  // namespace MIVO
