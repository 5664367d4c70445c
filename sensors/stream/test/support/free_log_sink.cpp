#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include "free_log_sink.h"
// Replaces the library: its functions are defined here. The library's
// switch cache is never refreshed then (only its own functions do that),
// so every check made in line comes here.
#define VULOG_REPLACEMENT
#include "vulog/log.h"

namespace {

std::atomic<int> g_minimumLevel{3};
std::atomic<bool> g_masked{true};
std::atomic<unsigned long long> g_lines{0};

}  // namespace

void FreeLogSinkSetLevel(int level) { g_minimumLevel = level; }

void FreeLogSinkSetMasking(bool masked) { g_masked = masked; }

extern "C" {


bool VuLogIsLoggable(unsigned int, const char* tag, int level) {
  return tag != nullptr && level >= g_minimumLevel.load(std::memory_order_relaxed) && level <= 7;
}

bool IsPrivateSwitchOn(void) { return g_masked.load(std::memory_order_relaxed); }

bool IsDebugOn(void) { return false; }

int VuLogPrintArgs(int, int level, unsigned int domain, const char* tag, const char* fmt, va_list ap) {
  if (fmt == nullptr || !VuLogIsLoggable(domain, tag, level)) {
    return -1;
  }
  char message[512];
  int n = vsnprintf(message, sizeof(message), fmt, ap);
  g_lines.fetch_add(1, std::memory_order_relaxed);
  return n;
}

int VuLogPrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int ret = VuLogPrintArgs(type, level, domain, tag, fmt, ap);
  va_end(ap);
  return ret;
}

}  // extern "C"
