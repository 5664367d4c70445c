// playbin_probe [--suburi URI] URI: plays URI in a playbin with fake sinks,
// watched as the play-bin controller watches one. Prints every InnerMessage
// that passes the filters and, at EOS, the track lists in the player's keys.
// Exit code 0 at EOS, 1 after an error (or no EOS within 60 s), 2 on bad
// arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "playbin_probe.h"

namespace {
constexpr int kTimeoutSeconds = 60;

void PrintTracks(MIVO::Media::PlayerTrackParse& parse) {
  using MIVO::Media::Format;
  struct List {
    const char* name;
    int32_t (MIVO::Media::PlayerTrackParse::*get)(std::vector<Format>&);
  };
  const List lists[] = {{"video", &MIVO::Media::PlayerTrackParse::GetVideoTrackInfo},
                        {"audio", &MIVO::Media::PlayerTrackParse::GetAudioTrackInfo},
                        {"subtitle", &MIVO::Media::PlayerTrackParse::GetSubtitleTrackInfo}};
  for (const auto& list : lists) {
    std::vector<Format> tracks;
    if ((parse.*list.get)(tracks) != 0) {
      std::printf("no %s tracks: no stream reached an input selector\n", list.name);
      continue;
    }
    for (const auto& track : tracks) {
      std::printf("%s track %s\n", list.name, MIVO::Media::DescribeTrack(track).c_str());
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  MIVO::Media::PlaybinProbeOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--suburi") == 0 && i + 1 < argc) {
      options.suburi = argv[++i];
    } else if (argv[i][0] != '-' && options.uri.empty()) {
      options.uri = argv[i];
    } else {
      options.uri.clear();
      break;
    }
  }
  if (options.uri.empty() || !gst_uri_is_valid(options.uri.c_str()) ||
      (!options.suburi.empty() && !gst_uri_is_valid(options.suburi.c_str()))) {
    std::fprintf(stderr, "usage: playbin_probe [--suburi URI] URI\n");
    return 2;
  }
  options.onMessage = [](const MIVO::Media::InnerMessage& msg) {
    std::printf("%s\n", MIVO::Media::DescribeInnerMessage(msg).c_str());
    std::fflush(stdout);
  };
  int code = 1;
  {
    MIVO::Media::PlaybinProbe probe(options);
    auto outcome = probe.Run(kTimeoutSeconds);
    if (outcome == MIVO::Media::PlaybinProbe::kEos) {
      PrintTracks(*probe.TrackParse());
      code = 0;
    } else if (outcome == MIVO::Media::PlaybinProbe::kTimeout) {
      std::fprintf(stderr, "playbin_probe: no EOS within %d s\n", kTimeoutSeconds);
    }
    std::fflush(stdout);
  }
  gst_deinit();
  return code;
}
