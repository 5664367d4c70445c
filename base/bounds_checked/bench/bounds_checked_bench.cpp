// Bounds-checked functions against the C library calls they replace. Each
// pair runs in the same process and the ratio (ours / library, by CPU
// time) is printed at the end. Sizes, pointers, values and formats are
// read from volatile cells on both sides so neither call is specialised at
// compile time.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bounds_checked.h"

namespace {

const std::vector<int64_t> kSizes = {8, 16, 32, 64, 128, 256, 1024, 4096, 16384, 65536, 262144, 1048576};

// The copy and fill rows time a loop of their own: each side's loop is a
// function aligned to a 64-byte line, run with 0, 16, 32 and 48 bytes of
// no-ops before it, so both sides are measured at the same four places
// against the fetch lines. At 64 to 256 bytes where a loop falls moves
// its time by more than the in-line checks cost (one placement favoured
// memset_s, another memcpy_s), so a row's ratio is taken over all four.
const int kPlacements[] = {0, 16, 32, 48};
constexpr int64_t kPassesPerBatch = 64;

// Read afresh on every pass, so neither call is specialised.
struct Cells {
  char* volatile dest;
  const char* volatile src;
  volatile size_t size;
  volatile int fill;
};

template <bool kChecked, int kPad>
__attribute__((noinline, aligned(64))) void CopyPasses(Cells& cells, int64_t passes) {
  asm volatile(".skip %c0, 0x90" : : "i"(kPad));
  for (int64_t i = 0; i < passes; ++i) {
    size_t len = cells.size;
    char* d = cells.dest;
    const char* s = cells.src;
    if (kChecked) {
      benchmark::DoNotOptimize(memcpy_s(d, len, s, len));
    } else {
      benchmark::DoNotOptimize(std::memcpy(d, s, len));
    }
    benchmark::ClobberMemory();
  }
}

template <bool kChecked, int kPad>
__attribute__((noinline, aligned(64))) void FillPasses(Cells& cells, int64_t passes) {
  asm volatile(".skip %c0, 0x90" : : "i"(kPad));
  for (int64_t i = 0; i < passes; ++i) {
    size_t len = cells.size;
    int c = cells.fill;
    char* d = cells.dest;
    if (kChecked) {
      benchmark::DoNotOptimize(memset_s(d, len, c, len));
    } else {
      benchmark::DoNotOptimize(std::memset(d, c, len));
    }
    benchmark::ClobberMemory();
  }
}

using Passes = void (*)(Cells&, int64_t);

// Both buffers start on a 64-byte line in every row: where malloc put them
// moved a 256-byte copy by half from one row to the next, so a row's ratio
// was as much the two sides' placement in memory as the checks.
struct LineAligned {
  explicit LineAligned(size_t size) : bytes(static_cast<char*>(std::aligned_alloc(64, (size + 63) / 64 * 64))) {}
  ~LineAligned() { std::free(bytes); }
  LineAligned(const LineAligned&) = delete;
  LineAligned& operator=(const LineAligned&) = delete;
  char* bytes;
};

void RunPasses(benchmark::State& state, Passes passes) {
  size_t n = static_cast<size_t>(state.range(0));
  LineAligned src(n);
  LineAligned dst(n);
  std::memset(src.bytes, 'a', n);
  std::memset(dst.bytes, 0, n);
  Cells cells{dst.bytes, src.bytes, n, 'x'};
  while (state.KeepRunningBatch(kPassesPerBatch)) {
    passes(cells, kPassesPerBatch);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

struct PlacedRow {
  const char* name;
  int pad;
  Passes passes;
};

template <int kPad>
void AddPlacedRows(std::vector<PlacedRow>& rows) {
  rows.push_back({"memcpy_s", kPad, CopyPasses<true, kPad>});
  rows.push_back({"memcpy", kPad, CopyPasses<false, kPad>});
  rows.push_back({"memset_s", kPad, FillPasses<true, kPad>});
  rows.push_back({"memset", kPad, FillPasses<false, kPad>});
}

// The name a row is registered under, with its size as the argument.
std::string PlacedName(const std::string& name, int pad, int64_t size) {
  return name + "@" + std::to_string(pad) + "/" + std::to_string(size);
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

// A copy or fill row: the sum of each side's fastest times over the four
// placements, then the spread of the ratios placement by placement.
void PrintPlacedRatio(const MIVO::bench::RunCollector& r, const std::string& ours, const std::string& lib,
                      int64_t size, const char* goal) {
  double oursSum = 0;
  double libSum = 0;
  double low = 0;
  double high = 0;
  for (int pad : kPlacements) {
    const auto* a = r.Fastest(PlacedName(ours, pad, size), &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
    const auto* b = r.Fastest(PlacedName(lib, pad, size), &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
    if (a == nullptr || b == nullptr || a->GetAdjustedCPUTime() <= 0 || b->GetAdjustedCPUTime() <= 0) {
      return;  // filtered out
    }
    double ratio = a->GetAdjustedCPUTime() / b->GetAdjustedCPUTime();
    low = pad == kPlacements[0] || ratio < low ? ratio : low;
    high = pad == kPlacements[0] || ratio > high ? ratio : high;
    oursSum += a->GetAdjustedCPUTime();
    libSum += b->GetAdjustedCPUTime();
  }
  std::string name = ours + "/" + std::to_string(size);
  std::string peer = lib + "/" + std::to_string(size);
  std::printf("ratio %-28s / %-26s %6.3f  (%s; placements %.3f-%.3f)\n", name.c_str(), peer.c_str(),
              oursSum / libSum, goal, low, high);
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

BENCHMARK_TEMPLATE(StrCopy, true)->Name("strcpy_s")->Arg(8)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK_TEMPLATE(StrCopy, false)->Name("strcpy")->Arg(8)->Arg(32)->Arg(256)->Arg(4096);

int main(int argc, char** argv) {
  std::vector<PlacedRow> placed;
  AddPlacedRows<0>(placed);
  AddPlacedRows<16>(placed);
  AddPlacedRows<32>(placed);
  AddPlacedRows<48>(placed);
  for (const PlacedRow& row : placed) {
    for (int64_t n : kSizes) {
      benchmark::RegisterBenchmark((row.name + std::string("@") + std::to_string(row.pad)).c_str(), RunPasses,
                                   row.passes)
          ->Arg(n);
    }
  }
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
  for (const char* pair : {"memcpy", "memset"}) {
    for (int64_t n : kSizes) {
      PrintPlacedRatio(reporter, std::string(pair) + "_s", pair, n, n >= 64 ? "goal <= 1.05" : "reported");
    }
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
