// Reads the fuzzer's bytes as small numbers and texts, zero once they run
// out; and the one-time set-up the player fuzzers share.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_FUZZ_INPUT_H
#define MIVO_MEDIA_ENGINE_PLAYER_FUZZ_INPUT_H

#include <gst/gst.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "mivo_testing/temp_dir.h"

namespace {

struct FuzzInput {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) {
      return 0;
    }
    size--;
    return *data++;
  }
  int64_t Int64() {
    int64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value = static_cast<int64_t>((static_cast<uint64_t>(value) << 8) | Byte());
    }
    return value;
  }
  // Up to `max` bytes, never a NUL.
  std::string Text(size_t max) {
    std::string text;
    for (size_t n = Byte() % (max + 1); n > 0 && size > 0; --n) {
      char c = static_cast<char>(Byte());
      text.push_back(c == '\0' ? ' ' : c);
    }
    return text;
  }
  std::string Rest() {
    std::string text(reinterpret_cast<const char*>(data), size);
    size = 0;
    return text;
  }
};

// GStreamer once, its warnings about wrong types kept quiet, and log
// records sent where nobody listens so each line is refused at once.
inline void FuzzSetUpOnce() {
  static bool done = [] {
    static MIVO::testing::TempDir scratch("player_fuzz");  // removed at exit
    setenv("VULOG_SOCKET", scratch.File("no-log-daemon").c_str(), 1);
    // The plug-in scanner is not instrumented as the fuzzers' plug-ins are:
    // a stale registry copy is scanned in this process.
    setenv("GST_REGISTRY_FORK", "no", 1);
    gst_init(nullptr, nullptr);
    auto quiet = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
    for (const char* domain : {"GStreamer", "Gstreamer", "GLib-GObject", "GLib"}) {
      g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), quiet,
                        nullptr);
    }
    return true;
  }();
  (void)done;
}

}  // namespace

// The set-up runs before the first input, outside its time limit: a process
// whose copy of the registry is stale scans plug-ins first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUpOnce();
  return 0;
}

#endif
