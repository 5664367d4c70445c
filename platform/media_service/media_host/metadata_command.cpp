/*
 * Runs a metadata engine on one file and turns its answers into text on stdout and up to two
 * output files. The arguments are parsed into one struct first, so no engine is created for a bad
 * command line. The engine gets its source, and only then is asked for metadata, the art picture
 * and a frame, in this order. A failed picture is remembered while the frame is still tried; the
 * other failures end the run at once.
 */
#include "metadata_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "i_avmetadatahelper_engine.h"
#include "media_errors.h"
#include "source_url.h"

namespace MIVO {
namespace Media {
namespace {
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int32_t kUsageFrames = 1;
constexpr int32_t kUsageMetaOnly = 0;

int Usage()
{
  fprintf(stderr,
          "usage: media_host meta [--cover=OUT] [--frame=TIME_US [--option=N] [--width=W] [--height=H] [--format=F] "
          "--out=OUT] FILE\n");
  return kExitUsage;
}

// The whole text must be one decimal number that fits: "12ms" stops at the 'm' and is refused.
// Empty text needs its own check, since strtoll would stop at the terminator and give 0.
bool ParseNumber(const std::string& text, long long& out)
{
  if (text.empty()) {
    return false;
  }
  // strtoll sets errno on overflow but does not clear it, so an older error would look like a
  // failure of this number.
  errno = 0;
  char* end = nullptr;
  out = strtoll(text.c_str(), &end, 10);
  return errno == 0 && end != nullptr && *end == '\0';
}

// The name must be followed by '=': "--width=320" gives "320", while a bare "--width" does not
// match and is later refused as an unknown option. value is left alone on a mismatch.
bool Option(const std::string& arg, const char* name, std::string& value)
{
  std::string prefix = std::string(name) + "=";
  if (arg.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  value = arg.substr(prefix.size());
  return true;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

struct Args {
  std::string file;
  std::string cover;
  std::string out;
  // A flag of its own, because 0 is a valid time and cannot mean that no frame was asked for.
  bool frame = false;
  int64_t timeUs = 0;
  int32_t option = 0;
  OutputConfiguration config;
};

bool ParseArgs(int argc, char** argv, Args& args)
{
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i];
    std::string value;
    long long number = 0;
    if (Option(arg, "--cover", value)) {
      args.cover = value;
    } else if (Option(arg, "--out", value)) {
      args.out = value;
    } else if (Option(arg, "--frame", value)) {
      if (!ParseNumber(value, number)) {
        return false;
      }
      args.frame = true;
      args.timeUs = number;
    } else if (Option(arg, "--option", value) || Option(arg, "--width", value) || Option(arg, "--height", value) ||
               Option(arg, "--format", value)) {
      // The range is checked in 64 bits before the cast, which would turn 4294967296 into 0.
      if (!ParseNumber(value, number) || number < INT32_MIN || number > INT32_MAX) {
        return false;
      }
      auto v = static_cast<int32_t>(number);
      if (arg.rfind("--option", 0) == 0) {
        args.option = v;
      } else if (arg.rfind("--width", 0) == 0) {
        args.config.dstWidth = v;
      } else if (arg.rfind("--height", 0) == 0) {
        args.config.dstHeight = v;
      } else {
        args.config.colorFormat = static_cast<PixelFormat>(v);
      }
    } else if (arg.rfind("--", 0) == 0 || !args.file.empty()) {
      return false;
    } else {
      args.file = arg;
    }
  }
  // --out is required only together with --frame, and an empty "--out=" counts as missing.
  return !args.file.empty() && (!args.frame || !args.out.empty());
}
}  // namespace

int RunMetadata(CreateEngineFactoryFunc create, int argc, char** argv)
{
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    return Usage();
  }
  std::unique_ptr<IEngineFactory> factory(create());
  if (factory == nullptr) {
    fprintf(stderr, "media_host: CreateEngineFactory failed\n");
    return kExitFailed;
  }
  auto engine = factory->CreateAVMetadataHelperEngine();
  if (engine == nullptr) {
    fprintf(stderr, "media_host: CreateAVMetadataHelperEngine failed\n");
    return kExitFailed;
  }
  // --cover alone stays with the metadata usage; only --frame selects the other one.
  int32_t ret = engine->SetSource(SourceUrl(args.file), args.frame ? kUsageFrames : kUsageMetaOnly);
  if (ret != MSERR_OK) {
    fprintf(stderr, "media_host: SetSource failed: 0x%X\n", static_cast<unsigned>(ret));
    return kExitFailed;
  }
  auto meta = engine->ResolveMetadata();
  std::map<int32_t, std::string> sorted(meta.begin(), meta.end());
  for (const auto& [key, value] : sorted) {
    auto name = AVMetadataKeyNames().find(key);
    // An id without a known name is printed in both places: if 900 had none, the line would be
    // "900 900=VALUE".
    std::string keyName = name != AVMetadataKeyNames().end() ? std::string(name->second) : std::to_string(key);
    printf("%d %s=%s\n", key, keyName.c_str(), value.c_str());
  }
  fflush(stdout);
  int result = 0;
  if (!args.cover.empty()) {
    auto picture = engine->FetchArtPicture();
    if (picture == nullptr || picture->GetBase() == nullptr) {
      fprintf(stderr, "media_host: no art picture\n");
      result = kExitFailed;
    } else if (!WriteFile(args.cover, picture->GetBase(), static_cast<size_t>(picture->GetSize()))) {
      fprintf(stderr, "media_host: cannot write %s\n", args.cover.c_str());
      result = kExitFailed;
    }
  }
  if (args.frame) {
    auto frame = engine->FetchFrameAtTime(args.timeUs, args.option, args.config);
    // sizeof is cast to int32_t to keep the comparison signed, so a negative size is refused and
    // not taken for a huge one.
    if (frame == nullptr || frame->GetBase() == nullptr ||
        frame->GetSize() < static_cast<int32_t>(sizeof(OutputFrame))) {
      fprintf(stderr, "media_host: no frame\n");
      return kExitFailed;
    }
    OutputFrame header;
    memcpy(&header, frame->GetBase(), sizeof(header));
    // A negative size in the header counts as no pixels, which keeps the sum from wrapping around.
    // The sum is then held against the real block size before it is used as a write length.
    size_t total = sizeof(header) + static_cast<size_t>(header.size > 0 ? header.size : 0);
    if (total > static_cast<size_t>(frame->GetSize())) {
      fprintf(stderr, "media_host: frame header names more bytes than the block holds\n");
      return kExitFailed;
    }
    if (!WriteFile(args.out, frame->GetBase(), total)) {
      fprintf(stderr, "media_host: cannot write %s\n", args.out.c_str());
      return kExitFailed;
    }
    printf("frame width=%d height=%d stride=%d bytesPerPixel=%d size=%d\n", header.width, header.height,
           header.stride, header.bytesPerPixel, header.size);
    fflush(stdout);
  }
  return result;
}

}  // namespace Media
}  // namespace MIVO
