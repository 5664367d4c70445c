// gst_bus_watch "<launch description>": plays the pipeline and prints its bus
// messages. Exit code 0 at EOS, 1 on a pipeline error, 2 on bad usage or a
// description that does not parse.
#include <cstdio>
#include <string>

#include "bus_watch.h"

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: gst_bus_watch \"<pipeline description>\"\n");
    return MIVO::Media::kBusWatchBadDescription;
  }
  std::string description;
  for (int i = 1; i < argc; ++i) {
    description += (i > 1 ? " " : "");
    description += argv[i];
  }
  return MIVO::Media::RunBusWatch(description, stdout, stderr);
}
