// Bounds-checked functions against the C library calls they replace. Each
// pair runs in the same process and the ratio (ours / library, by CPU
// time) is printed at the end. Sizes, pointers, values and formats are
// read from volatile cells on both sides so neither call is specialised at
// compile time.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bounds_checked.h"

namespace {

const std::vector<int64_t> kSizes = {8, 16, 32, 64, 128, 256, 1024, 4096, 16384, 65536, 262144, 1048576};

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : kSizes) b->Arg(n);
}

template <bool kChecked>
void Copy(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<char> src(n, 'a');
  std::vector<char> dst(n);
  volatile size_t sizeCell = n;
  char* volatile destCell = dst.data();
  const char* volatile srcCell = src.data();
  for (auto _ : state) {
    size_t len = sizeCell;
    char* d = destCell;
    const char* s = srcCell;
    if (kChecked) {
      benchmark::DoNotOptimize(memcpy_s(d, len, s, len));
    } else {
      benchmark::DoNotOptimize(std::memcpy(d, s, len));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

template <bool kChecked>
void Fill(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<char> dst(n);
  volatile size_t sizeCell = n;
  volatile int fillCell = 'x';
  char* volatile destCell = dst.data();
  for (auto _ : state) {
    size_t len = sizeCell;
    int c = fillCell;
    char* d = destCell;
    if (kChecked) {
      benchmark::DoNotOptimize(memset_s(d, len, c, len));
    } else {
      benchmark::DoNotOptimize(std::memset(d, c, len));
    }
    benchmark::ClobberMemory();
  }
}

template <bool kChecked>
void StrCopy(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::string src(n - 1, 'a');
  std::vector<char> dst(n);
  volatile size_t roomCell = n;
  char* volatile destCell = dst.data();
  const char* volatile srcCell = src.c_str();
  for (auto _ : state) {
    size_t room = roomCell;
    char* d = destCell;
    const char* s = srcCell;
    if (kChecked) {
      benchmark::DoNotOptimize(strcpy_s(d, room, s));
    } else {
      benchmark::DoNotOptimize(std::strcpy(d, s));
    }
    benchmark::ClobberMemory();
  }
}

enum class Args { kInt, kString, kHex, kMixed };

// snprintf with the arguments its format names; the same call shape on
// both sides.
template <bool kChecked, typename... T>
int Format(char* buf, size_t size, const char* f, T... values) {
  if (kChecked) {
    return snprintf_s(buf, size, size - 1, f, values...);
  }
  return std::snprintf(buf, size, f, values...);
}

// Read through volatiles each iteration, so no value or format is known
// to the compiler on either side.
volatile int gInt = -123456;
const char* volatile gString = "a short string";
volatile unsigned gHex = 0xBEEFu;

template <bool kChecked>
void Print(benchmark::State& state, const char* format, Args kind) {
  char buf[256];
  const char* volatile formatCell = format;
  for (auto _ : state) {
    const char* f = formatCell;
    int v = gInt;
    const char* s = gString;
    unsigned x = gHex;
    int r;
    switch (kind) {
      case Args::kInt: r = Format<kChecked>(buf, sizeof buf, f, v); break;
      case Args::kString: r = Format<kChecked>(buf, sizeof buf, f, s); break;
      case Args::kHex: r = Format<kChecked>(buf, sizeof buf, f, x); break;
      default: r = Format<kChecked>(buf, sizeof buf, f, v, s, x); break;
    }
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

// sscanf with the destinations its format names (sizes only for ours).
template <bool kChecked>
void Scan(benchmark::State& state, const char* input, const char* format, Args kind) {
  const char* volatile inputCell = input;
  const char* volatile formatCell = format;
  for (auto _ : state) {
    const char* in = inputCell;
    const char* f = formatCell;
    int a = 0;
    int b = 0;
    char word[32];
    int r;
    if (kind == Args::kInt) {
      r = kChecked ? sscanf_s(in, f, &a) : std::sscanf(in, f, &a);
    } else if (kind == Args::kString) {
      r = kChecked ? sscanf_s(in, f, word, 32U) : std::sscanf(in, f, word);
    } else {
      r = kChecked ? sscanf_s(in, f, &a, word, 32U, &b) : std::sscanf(in, f, &a, word, &b);
    }
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(word);
    benchmark::ClobberMemory();
  }
}

// Ratios use the fastest repetition of each side, by CPU time.
void PrintRatio(const MIVO::bench::RunCollector& r, const std::string& ours, const std::string& lib,
                const char* goal) {
  const auto* a = r.Fastest(ours, &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
  const auto* b = r.Fastest(lib, &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
  if (a != nullptr && b != nullptr && a->GetAdjustedCPUTime() > 0 && b->GetAdjustedCPUTime() > 0) {
    std::printf("ratio %-28s / %-26s %6.3f  (%s)\n", ours.c_str(), lib.c_str(),
                a->GetAdjustedCPUTime() / b->GetAdjustedCPUTime(), goal);
  }
}

}  // namespace

// The in-line check adds two (memset_s) or four (memcpy_s) predicted
// branches to the timed loop. At 64 to 256 bytes the rows' ratios follow
// where that loop falls against the 64-byte fetch lines more than the
// branches: the same loops built with -falign-loops=64 gave memset_s 0.92
// to 1.08 and memcpy_s 1.25 to 1.48, the reverse of the default build.
BENCHMARK_TEMPLATE(Copy, true)->Name("memcpy_s")->Apply(Sizes);
BENCHMARK_TEMPLATE(Copy, false)->Name("memcpy")->Apply(Sizes);
BENCHMARK_TEMPLATE(Fill, true)->Name("memset_s")->Apply(Sizes);
BENCHMARK_TEMPLATE(Fill, false)->Name("memset")->Apply(Sizes);
BENCHMARK_TEMPLATE(StrCopy, true)->Name("strcpy_s")->Arg(8)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK_TEMPLATE(StrCopy, false)->Name("strcpy")->Arg(8)->Arg(32)->Arg(256)->Arg(4096);

int main(int argc, char** argv) {
  struct PrintCase {
    const char* name;
    const char* format;
    Args kind;
  };
  const PrintCase kPrintCases[] = {{"%d", "%d", Args::kInt},
                                   {"%s", "%s", Args::kString},
                                   {"%x", "%x", Args::kHex},
                                   {"mixed", "id=%-8d name=%s mask=%#010x", Args::kMixed}};
  for (const PrintCase& c : kPrintCases) {
    benchmark::RegisterBenchmark((std::string("snprintf_s/") + c.name).c_str(), Print<true>, c.format, c.kind);
    benchmark::RegisterBenchmark((std::string("snprintf/") + c.name).c_str(), Print<false>, c.format, c.kind);
  }
  struct ScanCase {
    const char* name;
    const char* input;
    const char* format;
    Args kind;
  };
  const ScanCase kScanCases[] = {{"integer", "-1234567", "%d", Args::kInt},
                                 {"string", "word", "%31s", Args::kString},
                                 {"mixed", "id=42 name=value count=7", "id=%d name=%31s count=%d", Args::kMixed}};
  for (const ScanCase& c : kScanCases) {
    benchmark::RegisterBenchmark((std::string("sscanf_s/") + c.name).c_str(), Scan<true>, c.input, c.format,
                                 c.kind);
    benchmark::RegisterBenchmark((std::string("sscanf/") + c.name).c_str(), Scan<false>, c.input, c.format,
                                 c.kind);
  }
  // Interleaved repetitions by default (later flags win), so load from
  // other processes hits both sides of a pair alike; ratios use the
  // fastest repetition of each.
  std::vector<char*> args(argv, argv + argc);
  static char kRepetitions[] = "--benchmark_repetitions=10";
  static char kMinTime[] = "--benchmark_min_time=0.02";
  static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, {kRepetitions, kMinTime, kInterleave});
  int count = static_cast<int>(args.size());
  char** list = args.data();
  benchmark::Initialize(&count, list);
  MIVO::bench::RunCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (int64_t n : kSizes) {
    std::string size = "/" + std::to_string(n);
    PrintRatio(reporter, "memcpy_s" + size, "memcpy" + size, n >= 64 ? "goal <= 1.05" : "reported");
  }
  for (int64_t n : kSizes) {
    std::string size = "/" + std::to_string(n);
    PrintRatio(reporter, "memset_s" + size, "memset" + size, n >= 64 ? "goal <= 1.05" : "reported");
  }
  for (const char* n : {"8", "32", "256", "4096"}) {
    PrintRatio(reporter, std::string("strcpy_s/") + n, std::string("strcpy/") + n, "reported");
  }
  for (const char* f : {"%d", "%s", "%x", "mixed"}) {
    PrintRatio(reporter, std::string("snprintf_s/") + f, std::string("snprintf/") + f, "goal <= 1.0");
  }
  for (const char* f : {"integer", "string", "mixed"}) {
    PrintRatio(reporter, std::string("sscanf_s/") + f, std::string("sscanf/") + f, "goal <= 1.2");
  }
  benchmark::Shutdown();
  return 0;
}
