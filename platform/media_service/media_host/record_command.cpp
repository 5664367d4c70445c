// media_host record [options]
//   --audio=KIND        an audio source of this kind (the capturer stand-in)
//   --video=KIND        a video source of this kind, fed by a test producer
//   --es=FILE           for --video=1: the H.264 Annex B stream whose access
//                       units are fed, in a loop, at the frame rate
//   --video-format=F    VideoCodecFormat (0/6 MPEG-4, 2 H.264)
//   --size=WxH --fps=N  video size and rate
//   --video-bitrate=N --audio-bitrate=N
//   --rate=N --channels=N   audio sample rate and channels
//   --seconds=S         recorded time (pauses not counted)
//   --pause=AT:FOR      pause after AT seconds for FOR seconds, then resume
//   --stall=AT:MS       the producer stops for MS milliseconds after AT seconds
//   --location=LAT,LNG --rotation=DEG
//   --no-drain          stop without draining
//   --out=FILE          the output file, opened write-only
// Prints each observer report as "error TYPE 0xCODE" or "info TYPE EXTRA".
#include "record_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "annexb.h"
#include "media_errors.h"
#include "recorder_param.h"
#include "report_queue.h"
#include "surface_test_producer.h"

namespace {
using namespace MIVO::Media;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The defaults describe a complete recording except for a source and an output file, which the
// command line must supply.
struct RecordOptions {
  // Optional and not a marker value, so that each number stays usable as a source kind, 0
  // included.
  std::optional<int32_t> audio;
  std::optional<int32_t> video;
  int32_t videoFormat = MPEG4;
  int32_t width = 640;
  int32_t height = 480;
  int32_t fps = 30;
  // 0 leaves the bit rate unconfigured, so that the engine's own choice stands. The same holds for
  // audioBitRate.
  int32_t videoBitRate = 0;
  int32_t audioBitRate = 0;
  int32_t rate = 48000;
  int32_t channels = 2;
  double seconds = 5;
  // A negative time means no pause; stallAt works the same way.
  double pauseAt = -1;
  double pauseFor = 0;
  double stallAt = -1;
  uint32_t stallMs = 0;
  std::optional<std::pair<float, float>> location;
  std::optional<int32_t> rotation;
  bool drain = true;
  std::string out;
  std::string esFile;
};

// Accepts a whole decimal number in the int32_t range and leaves value alone otherwise, so
// "48000Hz" is refused and the default stays.
bool ParseInt(const std::string& text, int32_t& value)
{
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
    return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}

// Unlike ParseInt this writes value even when it returns false, so the result must be checked
// before value is used.
bool ParseDouble(const std::string& text, double& value)
{
  char* end = nullptr;
  value = strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// Splits at the first separator: "3:2" gives "3" and "2". "1:2:3" gives "1" and "2:3", and the
// number parser then refuses the second part. Empty halves pass here and are refused there as
// well.
bool ParsePair(const std::string& text, char separator, std::string& first, std::string& second)
{
  size_t pos = text.find(separator);
  if (pos == std::string::npos) {
    return false;
  }
  first = text.substr(0, pos);
  second = text.substr(pos + 1);
  return true;
}

bool ParseOptions(int argc, char** argv, RecordOptions& options)
{
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i];
    // Only the first '=' separates, so a file name may contain more of them: "--out=a=b" has the
    // value "a=b". Without any '=', substr takes the whole argument as the key.
    size_t eq = arg.find('=');
    std::string key = arg.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
    int32_t n = 0;
    std::string a;
    std::string b;
    bool ok = true;
    if (key == "--audio") {
      ok = ParseInt(value, n);
      // Stored even if parsing failed; that does no harm, as ok then ends the whole parse below.
      options.audio = n;
    } else if (key == "--video") {
      ok = ParseInt(value, n);
      options.video = n;
    } else if (key == "--video-format") {
      ok = ParseInt(value, options.videoFormat);
    } else if (key == "--size") {
      ok = ParsePair(value, 'x', a, b) && ParseInt(a, options.width) && ParseInt(b, options.height);
    } else if (key == "--fps") {
      // Zero and negative rates are refused because the rate is later cast to unsigned and
      // multiplied into the frame count.
      ok = ParseInt(value, options.fps) && options.fps > 0;
    } else if (key == "--video-bitrate") {
      ok = ParseInt(value, options.videoBitRate);
    } else if (key == "--audio-bitrate") {
      ok = ParseInt(value, options.audioBitRate);
    } else if (key == "--rate") {
      ok = ParseInt(value, options.rate);
    } else if (key == "--channels") {
      ok = ParseInt(value, options.channels);
    } else if (key == "--seconds") {
      ok = ParseDouble(value, options.seconds) && options.seconds >= 0;
    } else if (key == "--pause") {
      ok = ParsePair(value, ':', a, b) && ParseDouble(a, options.pauseAt) && ParseDouble(b, options.pauseFor);
    } else if (key == "--stall") {
      ok = ParsePair(value, ':', a, b) && ParseDouble(a, options.stallAt) && ParseInt(b, n) && n >= 0;
      // n is still 0 if an earlier part of the chain failed, and a negative n has already cleared
      // ok.
      options.stallMs = static_cast<uint32_t>(n);
    } else if (key == "--location") {
      double lat = 0;
      double lng = 0;
      ok = ParsePair(value, ',', a, b) && ParseDouble(a, lat) && ParseDouble(b, lng);
      options.location = std::make_pair(static_cast<float>(lat), static_cast<float>(lng));
    } else if (key == "--rotation") {
      ok = ParseInt(value, n);
      // A given 0 differs from no option at all: it is sent to the engine, while an absent
      // rotation is not.
      options.rotation = n;
    } else if (key == "--no-drain" && eq == std::string::npos) {
      // The flag takes no value, so "--no-drain=1" falls through to the error branch.
      options.drain = false;
    } else if (key == "--es") {
      options.esFile = value;
      ok = !value.empty();
    } else if (key == "--out") {
      options.out = value;
      ok = !value.empty();
    } else {
      ok = false;
    }
    if (!ok) {
      fprintf(stderr, "media_host record: bad option %s\n", arg.c_str());
      return false;
    }
  }
  if (options.out.empty() || (!options.audio && !options.video)) {
    fprintf(stderr, "media_host record: --out and at least one of --audio, --video are needed\n");
    return false;
  }
  // The elementary stream source has no generated picture data to fall back on, so its file is
  // demanded before any engine is created.
  if (options.video && *options.video == VIDEO_SOURCE_SURFACE_ES && options.esFile.empty()) {
    fprintf(stderr, "media_host record: --video=1 needs --es=FILE\n");
    return false;
  }
  return true;
}

// The access units of an Annex B file, the parameter sets joined to the
// first picture (the source takes one access unit per buffer), repeated up
// to `count` units. Empty when the file holds no picture.
std::vector<std::string> LoadAccessUnits(const std::string& path, uint32_t count)
{
  // A file that cannot be opened reads as an empty stream.
  std::ifstream in(path, std::ios::binary);
  std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> split = SplitAnnexB(stream);
  std::vector<std::string> units;
  std::string pending;
  for (std::string& unit : split) {
    bool hasPicture = false;
    // Looks for the start code 00 00 01 and takes the low five bits of the next byte as the NAL
    // type: 0x65 gives 5, an IDR slice, and 0x67 gives 7, a sequence parameter set. A four-byte
    // start code is found one position later. Writing the bound as i + 3 < size keeps units
    // shorter than four bytes out of the loop without an unsigned underflow.
    for (size_t i = 0; i + 3 < unit.size(); i++) {
      if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && IsVclNal(static_cast<uint8_t>(unit[i + 3]) & 0x1F)) {
        hasPicture = true;
        break;
      }
    }
    // Units without a picture pile up here until one with a picture closes the buffer. What
    // follows the last picture in the file is never pushed and is dropped.
    pending += unit;
    if (hasPicture) {
      units.push_back(std::move(pending));
      // A moved-from string has no guaranteed content, so it is emptied before it collects the
      // next unit.
      pending.clear();
    }
  }
  // Must come before the loop below, which would otherwise take a remainder by zero.
  if (units.empty()) {
    return units;
  }
  size_t picturesInFile = units.size();
  // Only the units from the file are repeated, in order: with 3 pictures and a count of 5 the
  // result is 0, 1, 2, 0, 1. A file with more than count pictures is kept whole, not cut.
  for (size_t i = 0; units.size() < count; i++) {
    units.push_back(units[i % picturesInFile]);
  }
  return units;
}

// Turns engine callbacks into text lines for the queue, so that the printing stays with the thread
// that runs the command. It holds the queue by reference, and the queue must therefore outlive
// each engine that holds this observer.
class RecordReports : public IRecorderEngineObs {
 public:
  explicit RecordReports(ReportQueue& queue) : queue_(queue) {}
  void OnError(int32_t errorType, int32_t errorCode) override
  {
    // Large enough: the longest line is 6 characters of "error ", 11 for the type, 3 for " 0x" and
    // 8 hex digits, 28 in all before the terminator.
    char line[64];
    (void)snprintf(line, sizeof(line), "error %d 0x%" PRIX32, errorType, static_cast<uint32_t>(errorCode));
    queue_.Push(line);
  }
  void OnInfo(int32_t type, int32_t extra) override
  {
    queue_.Push("info " + std::to_string(type) + " " + std::to_string(extra));
  }

 private:
  ReportQueue& queue_;
};

// Hands the code back unchanged, so a call can be wrapped where its result is stored, and names
// the failed step on stderr.
int32_t Check(int32_t ret, const char* what)
{
  if (ret != MSERR_OK) {
    fprintf(stderr, "media_host record: %s failed: 0x%" PRIX32 "\n", what, static_cast<uint32_t>(ret));
  }
  return ret;
}

// Sends the options to the engine for the sources that exist; a negative id means the source was
// not set up. Settings of the file as a whole go to id 0. Returns the first error, and fd must be
// open during the call.
int32_t ConfigureAll(IRecorderEngine& engine, const RecordOptions& options, int32_t videoId, int32_t audioId, int fd)
{
  int32_t ret = MSERR_OK;
  // ret is captured by reference: after one failure the later calls do nothing, so just one
  // message is printed and its code is returned.
  auto configure = [&engine, &ret](int32_t id, const RecorderParam& param, const char* what) {
    if (ret == MSERR_OK) {
      ret = Check(engine.Configure(id, param), what);
    }
  };
  if (videoId >= 0) {
    configure(videoId, VideoEncodeFormatParam(options.videoFormat), "video format");
    configure(videoId, VideoSizeParam(options.width, options.height), "video size");
    configure(videoId, VideoFrameRateParam(options.fps), "frame rate");
    if (options.videoBitRate > 0) {
      configure(videoId, VideoBitRateParam(options.videoBitRate), "video bit rate");
    }
  }
  if (audioId >= 0) {
    configure(audioId, AudioEncodeFormatParam(AAC_LC), "audio format");
    configure(audioId, AudioSampleRateParam(options.rate), "sample rate");
    configure(audioId, AudioChannelsParam(options.channels), "channels");
    if (options.audioBitRate > 0) {
      configure(audioId, AudioBitRateParam(options.audioBitRate), "audio bit rate");
    }
  }
  configure(0, OutputFdParam(fd), "output descriptor");
  if (options.location) {
    configure(0, GeoLocationParam(options.location->first, options.location->second), "location");
  }
  if (options.rotation) {
    configure(0, RotationParam(*options.rotation), "rotation");
  }
  return ret;
}

// Takes what is in the queue now and does not wait for more.
void PrintReports(ReportQueue& reports)
{
  std::string line;
  while (reports.Pop(line, std::chrono::milliseconds(0))) {
    printf("%s\n", line.c_str());
  }
  fflush(stdout);
}

// Sleeps `seconds`, printing reports as they come.
void Wait(ReportQueue& reports, double seconds)
{
  // The steady clock keeps the length right when the system time is changed during a recording.
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string line;
  while (std::chrono::steady_clock::now() < until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Waits in short slices, each cut to the time that is left: 120 ms without reports become
    // waits of about 50, 50 and 20 ms. An incoming report ends a slice early but not the whole
    // wait. Reports still queued at the end stay for the next call.
    if (reports.Pop(line, std::min(left, std::chrono::milliseconds(50)))) {
      printf("%s\n", line.c_str());
      fflush(stdout);
    }
  }
}

}  // namespace

// Sets up the sources, the format and the parameters, prepares the engine, feeds it from a test
// producer and follows the timeline of waits, stall and pause before it stops. Each step runs only
// while ret is MSERR_OK. Returns 0 only if both that sequence and the stop succeeded.
int RunRecord(CreateEngineFactoryFunc create, int argc, char** argv)
{
  RecordOptions options;
  if (!ParseOptions(argc, argv, options)) {
    return kExitUsage;
  }
  std::unique_ptr<IEngineFactory> factory(create());
  if (factory == nullptr) {
    fprintf(stderr, "media_host: CreateEngineFactory failed\n");
    return kExitFailed;
  }
  auto engine = factory->CreateRecorderEngine(getuid(), getpid(), 0, 0);
  if (engine == nullptr) {
    fprintf(stderr, "media_host: CreateRecorderEngine failed\n");
    return kExitFailed;
  }
  // An existing file is emptied here, before the engine has accepted a single setting, so a run
  // that fails later still loses the old content.
  int fd = open(options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    fprintf(stderr, "media_host record: cannot open %s: %s\n", options.out.c_str(), strerror(errno));
    return kExitFailed;
  }
  // There is no early return from here on. Failures travel in ret, so that the stop, the last
  // reports and the explicit engine reset at the end are reached.
  ReportQueue reports;
  auto observer = std::make_shared<RecordReports>(reports);
  (void)engine->SetObs(observer);

  // -1 stands for a source that was not asked for; the calls below fill in the real ids, which
  // ConfigureAll and GetSurface then use.
  int32_t videoId = -1;
  int32_t audioId = -1;
  int32_t ret = MSERR_OK;
  if (options.video) {
    ret = Check(engine->SetVideoSource(static_cast<VideoSourceType>(*options.video), videoId), "video source");
  }
  if (ret == MSERR_OK && options.audio) {
    ret = Check(engine->SetAudioSource(static_cast<AudioSourceType>(*options.audio), audioId), "audio source");
  }
  if (ret == MSERR_OK) {
    ret = Check(engine->SetOutputFormat(FORMAT_MPEG_4), "output format");
  }
  if (ret == MSERR_OK) {
    ret = ConfigureAll(*engine, options, videoId, audioId, fd);
  }
  // The engine works on its own duplicate.
  (void)close(fd);
  if (ret == MSERR_OK) {
    ret = Check(engine->Prepare(), "prepare");
  }
  std::unique_ptr<MIVO::testing::TestProducer> producer;
  // The surface is requested only after Prepare has succeeded, and only for a recording with
  // video.
  if (ret == MSERR_OK && videoId >= 0) {
    MIVO::sptr<MIVO::Surface> surface = engine->GetSurface(videoId);
    if (surface == nullptr) {
      fprintf(stderr, "media_host record: no surface\n");
      ret = MSERR_UNKNOWN;
    } else {
      producer = std::make_unique<MIVO::testing::TestProducer>(surface);
    }
  }
  // Frames flow before the start: a live sink completes the change to
  // playing on its first buffer.
  if (ret == MSERR_OK) {
    if (producer != nullptr) {
      MIVO::testing::TestFrame frame;
      frame.width = options.width;
      frame.height = options.height;
      // Only the RGBA source kind gets RGBA buffers; the other kinds, the elementary stream
      // included, use the semi-planar YUV format.
      frame.format = *options.video == VIDEO_SOURCE_SURFACE_RGBA ? MIVO::GRAPHIC_PIXEL_FMT_RGBA_8888
                                                                 : MIVO::GRAPHIC_PIXEL_FMT_YCRCB_420_SP;
      frame.h264 = *options.video == VIDEO_SOURCE_SURFACE_ES;
      frame.auSize = 4096;
      // The producer gets frames for the recorded time, the pause and two more seconds, so it does
      // not run dry before the stop. With 5 s, a pause of 2 s and 30 frames per second, this is 9
      // * 30 = 270 frames; without the pause it is 210.
      double total = options.seconds + (options.pauseAt >= 0 ? options.pauseFor : 0) + 2;
      auto count = static_cast<uint32_t>(total * options.fps);
      if (frame.h264) {
        std::vector<std::string> units = LoadAccessUnits(options.esFile, count);
        if (units.empty()) {
          fprintf(stderr, "media_host record: no access unit in %s\n", options.esFile.c_str());
          ret = MSERR_INVALID_VAL;
        } else {
          producer->StartUnits(frame, static_cast<uint32_t>(options.fps), std::move(units), 0);
        }
      } else {
        producer->Start(frame, static_cast<uint32_t>(options.fps), count, 0);
      }
    }
    // Keeps an earlier error, such as a stream file without pictures, and does not start the
    // engine in that case.
    ret = ret == MSERR_OK ? Check(engine->Start(), "start") : ret;
  }
  if (ret == MSERR_OK) {
    // The recorded time already waited for; the stall and pause options count from the start, so
    // each wait is only the difference. With --stall=1:500 --pause=3:2 --seconds=5 the waits are 1
    // s, 2 s, the pause of 2 s, and 2 s.
    double done = 0;
    if (options.stallAt >= 0 && producer != nullptr) {
      Wait(reports, options.stallAt);
      done = options.stallAt;
      producer->Stall(options.stallMs);
    }
    // A pause set earlier than the stall is skipped, since its moment has already passed.
    if (options.pauseAt >= 0 && options.pauseAt >= done) {
      Wait(reports, options.pauseAt - done);
      done = options.pauseAt;
      ret = Check(engine->Pause(), "pause");
      // Not added to done, because paused time does not count as recorded time.
      Wait(reports, options.pauseFor);
      if (ret == MSERR_OK) {
        ret = Check(engine->Resume(), "resume");
      }
    }
    // A stall or pause later than the requested length leaves nothing to wait for, and the stop
    // follows at once.
    Wait(reports, options.seconds > done ? options.seconds - done : 0);
  }
  // Called after a failure as well. The result has its own variable, so a stop that succeeds
  // cannot hide an earlier error.
  int32_t stopRet = Check(engine->Stop(options.drain), "stop");
  // The producer is stopped only after the engine, so that frames can still arrive while the
  // engine is stopping.
  if (producer != nullptr) {
    producer->Stop();
  }
  // Leaves a short time for reports that arrive after Stop has returned; PrintReports then takes
  // the rest.
  Wait(reports, 0.2);
  PrintReports(reports);
  // The engine was declared before the queue and would be destroyed after it. Its observer refers
  // to the queue, so the engine has to go here, while the queue still exists.
  engine.reset();
  return ret == MSERR_OK && stopRet == MSERR_OK ? 0 : kExitFailed;
}
