// gst_bus_watch [--signal NAME]... "<launch description>": plays the pipeline
// and prints its bus messages, and each emission of the named signals by its
// elements. Exit code 0 at EOS, 1 on a pipeline error, 2 on bad usage or a
// description that does not parse.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bus_watch.h"

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  std::vector<std::string> signals;
  std::string description;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--signal") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "gst_bus_watch: --signal needs a signal name\n");
        return MIVO::Media::kBusWatchBadDescription;
      }
      signals.push_back(argv[++i]);
      continue;
    }
    description += (description.empty() ? "" : " ");
    description += argv[i];
  }
  if (description.empty()) {
    std::fprintf(stderr, "usage: gst_bus_watch [--signal NAME]... \"<pipeline description>\"\n");
    return MIVO::Media::kBusWatchBadDescription;
  }
  return MIVO::Media::RunBusWatch(description, signals, stdout, stderr);
}
