// Bounds-checked functions against the C library calls they replace. Each
// pair runs in the same process and the ratio (ours / library, by CPU
// time) is printed at the end. Sizes and formats pass through
// DoNotOptimize on both sides so neither call is specialised at compile
// time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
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
  for (auto _ : state) {
    size_t len = n;
    char* d = dst.data();
    const char* s = src.data();
    benchmark::DoNotOptimize(len);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(s);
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
  for (auto _ : state) {
    size_t len = n;
    int c = 'x';
    char* d = dst.data();
    benchmark::DoNotOptimize(len);
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(d);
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
  for (auto _ : state) {
    size_t room = n;
    char* d = dst.data();
    const char* s = src.c_str();
    benchmark::DoNotOptimize(room);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(s);
    if (kChecked) {
      benchmark::DoNotOptimize(strcpy_s(d, room, s));
    } else {
      benchmark::DoNotOptimize(std::strcpy(d, s));
    }
    benchmark::ClobberMemory();
  }
}

template <bool kChecked>
void Print(benchmark::State& state, const char* format) {
  char buf[256];
  for (auto _ : state) {
    const char* f = format;
    int v = -123456;
    const char* s = "a short string";
    unsigned x = 0xBEEFu;
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(x);
    int r;
    if (kChecked) {
      r = snprintf_s(buf, sizeof buf, sizeof buf - 1, f, v, s, x);
    } else {
      r = std::snprintf(buf, sizeof buf, f, v, s, x);
    }
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

// Each format consumes the same argument list (int, string, unsigned)
// from its start; later arguments are ignored.
template <bool kChecked>
void Scan(benchmark::State& state, const char* input, const char* format) {
  for (auto _ : state) {
    const char* in = input;
    const char* f = format;
    benchmark::DoNotOptimize(in);
    benchmark::DoNotOptimize(f);
    int a = 0;
    int b = 0;
    char word[32];
    int r;
    if (kChecked) {
      r = sscanf_s(in, f, &a, word, 32U, &b);
    } else {
      r = std::sscanf(in, f, &a, word, &b);
    }
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(word);
    benchmark::ClobberMemory();
  }
}

// Keeps each run's CPU time per iteration so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // The fastest repetition is the least disturbed by other load.
        double t = run.GetAdjustedCPUTime();
        std::string name = run.run_name.str();
        auto it = times_.find(name);
        if (it == times_.end() || t < it->second) {
          times_[name] = t;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

void PrintRatio(const RatioReporter& r, const std::string& ours, const std::string& lib, const char* goal) {
  double a = r.Time(ours);
  double b = r.Time(lib);
  if (a > 0 && b > 0) {
    std::printf("ratio %-28s / %-26s %6.3f  (%s)\n", ours.c_str(), lib.c_str(), a / b, goal);
  }
}

}  // namespace

BENCHMARK_TEMPLATE(Copy, true)->Name("memcpy_s")->Apply(Sizes);
BENCHMARK_TEMPLATE(Copy, false)->Name("memcpy")->Apply(Sizes);
BENCHMARK_TEMPLATE(Fill, true)->Name("memset_s")->Apply(Sizes);
BENCHMARK_TEMPLATE(Fill, false)->Name("memset")->Apply(Sizes);
BENCHMARK_TEMPLATE(StrCopy, true)->Name("strcpy_s")->Arg(8)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK_TEMPLATE(StrCopy, false)->Name("strcpy")->Arg(8)->Arg(32)->Arg(256)->Arg(4096);

int main(int argc, char** argv) {
  const char* const kPrintFormats[][2] = {
      {"%d", "%d"}, {"%s", "%.0d%s"}, {"%x", "%.0d%.0s%x"}, {"mixed", "id=%-8d name=%s mask=%#010x"}};
  for (const auto& f : kPrintFormats) {
    benchmark::RegisterBenchmark((std::string("snprintf_s/") + f[0]).c_str(), Print<true>, f[1]);
    benchmark::RegisterBenchmark((std::string("snprintf/") + f[0]).c_str(), Print<false>, f[1]);
  }
  const char* const kScanCases[][3] = {{"integer", "-1234567", "%d"},
                                       {"string", "word", "%*d%31s"},
                                       {"mixed", "id=42 name=value count=7", "id=%d name=%31s count=%d"}};
  for (const auto& c : kScanCases) {
    benchmark::RegisterBenchmark((std::string("sscanf_s/") + c[0]).c_str(), Scan<true>, c[1], c[2]);
    benchmark::RegisterBenchmark((std::string("sscanf/") + c[0]).c_str(), Scan<false>, c[1], c[2]);
  }
  // Repetitions by default (later flags win): ratios use the fastest one.
  std::vector<char*> args(argv, argv + argc);
  static char kRepetitions[] = "--benchmark_repetitions=5";
  static char kMinTime[] = "--benchmark_min_time=0.05";
  static char kNoAggregates[] = "--benchmark_report_aggregates_only=false";
  args.insert(args.begin() + 1, {kRepetitions, kMinTime, kNoAggregates});
  int count = static_cast<int>(args.size());
  char** list = args.data();
  benchmark::Initialize(&count, list);
  RatioReporter reporter;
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
