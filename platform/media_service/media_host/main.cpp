// media_host [--engine LIB] info | dump glibmem|glibpool | play [OPTIONS] URL | record OPTIONS | codec OPTIONS | meta OPTIONS FILE
// Plays the media service for an engine library: loads it, takes its
// factory through CreateEngineFactory and drives the engines.
//   info   two factories, their scores, then the codec list's records
//   dump   runs the dumper the library registered under the name, on stdout
//   play   a player engine on a consumer surface (play_command.h)
//   record records to a file (options in record_command.cpp)
//   codec  a codec engine from a file to a file (codec_command.h)
//   meta   a metadata engine on a file: keys, cover, a frame (metadata_command.h)
// Exit 0 on success, 1 when the library fails, 2 on bad arguments.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "codec_command.h"
#include "i_engine_factory.h"
#include "metadata_command.h"
#include "play_command.h"
#include "record_command.h"
#include "service_dump_manager.h"

#ifndef MEDIA_HOST_DEFAULT_ENGINE
#define MEDIA_HOST_DEFAULT_ENGINE "libav_engine_pipeline.so"
#endif

namespace {
using MIVO::Media::CapabilityData;
using MIVO::Media::IEngineFactory;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage()
{
  fprintf(stderr,
          "usage: media_host [--engine LIB] info | dump glibmem|glibpool | play [OPTIONS] URL | record OPTIONS | codec OPTIONS | meta OPTIONS FILE\n");
  return kExitUsage;
}

std::string RangeText(const MIVO::Media::Range& range)
{
  return std::to_string(range.min) + "-" + std::to_string(range.max);
}

void PrintRecord(const CapabilityData& data)
{
  printf("codec name=%s type=%d mime=%s vendor=%s bitrate=%s channels=%s width=%s height=%s frameRate=%s\n",
         data.codecName.c_str(), data.codecType, data.mimeType.c_str(), data.isVendor ? "true" : "false",
         RangeText(data.bitrate).c_str(), RangeText(data.channels).c_str(), RangeText(data.width).c_str(),
         RangeText(data.height).c_str(), RangeText(data.frameRate).c_str());
}

struct FactoryDeleter {
  void operator()(IEngineFactory* factory) const { delete factory; }
};
using FactoryPtr = std::unique_ptr<IEngineFactory, FactoryDeleter>;

int RunInfo(CreateEngineFactoryFunc create)
{
  FactoryPtr first(create());
  FactoryPtr second(create());
  if (first == nullptr || second == nullptr) {
    fprintf(stderr, "media_host: CreateEngineFactory failed\n");
    return kExitFailed;
  }
  printf("factory 1 score=%d\n", first->Score(IEngineFactory::SCENE_AVCODECLIST, 0, ""));
  printf("factory 2 score=%d\n", second->Score(IEngineFactory::SCENE_AVCODECLIST, 0, ""));
  auto codecList = first->CreateAVCodecListEngine();
  if (codecList == nullptr) {
    fprintf(stderr, "media_host: CreateAVCodecListEngine failed\n");
    return kExitFailed;
  }
  auto records = codecList->GetCodecCapabilityInfos();
  printf("codec records=%zu\n", records.size());
  for (const auto& record : records) {
    PrintRecord(record);
  }
  fflush(stdout);
  return 0;
}

int RunDump(CreateEngineFactoryFunc create, const std::string& name)
{
  if (name != "glibmem" && name != "glibpool") {
    return Usage();
  }
  FactoryPtr factory(create());
  if (factory == nullptr) {
    fprintf(stderr, "media_host: CreateEngineFactory failed\n");
    return kExitFailed;
  }
  fflush(stdout);
  std::u16string dumpName(name.begin(), name.end());
  int32_t result = 0;
  if (!MIVO::Media::ServiceDumpManager::GetInstance().Dump(dumpName, STDOUT_FILENO, &result)) {
    fprintf(stderr, "media_host: no dumper registered as %s\n", name.c_str());
    return kExitFailed;
  }
  return result == 0 ? 0 : kExitFailed;
}
}  // namespace

int main(int argc, char** argv)
{
  std::string engine = MEDIA_HOST_DEFAULT_ENGINE;
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "--engine") == 0) {
    if (arg + 1 >= argc) {
      return Usage();
    }
    engine = argv[arg + 1];
    arg += 2;
  }
  if (arg >= argc) {
    return Usage();
  }
  std::string command = argv[arg++];
  bool play = command == "play";
  bool record = command == "record";
  bool codec = command == "codec";
  bool meta = command == "meta";
  if (!play && !record && !codec && !meta && ((command == "info" && arg != argc) || (command == "dump" && arg + 1 != argc) ||
      (command != "info" && command != "dump"))) {
    return Usage();
  }

  // Kept loaded until exit: the library's statics outlive every engine.
  void* library = dlopen(engine.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    fprintf(stderr, "media_host: cannot load %s: %s\n", engine.c_str(), dlerror());
    return kExitFailed;
  }
  auto create = reinterpret_cast<CreateEngineFactoryFunc>(dlsym(library, "CreateEngineFactory"));
  if (create == nullptr) {
    fprintf(stderr, "media_host: %s has no CreateEngineFactory\n", engine.c_str());
    return kExitFailed;
  }
  if (play) {
    return MIVO::Media::RunPlay(create, argc - arg, argv + arg);
  }
  if (codec) {
    return MIVO::Media::RunCodec(create, argc - arg, argv + arg);
  }
  if (meta) {
    return MIVO::Media::RunMetadata(create, argc - arg, argv + arg);
  }
  if (record) {
#ifdef MEDIA_HOST_RECORD
    return RunRecord(create, argc - arg, argv + arg);
#else
    fprintf(stderr, "media_host: built without the graphics stand-in, no record\n");
    return kExitFailed;
#endif
  }
  return command == "info" ? RunInfo(create) : RunDump(create, argv[arg]);
}
