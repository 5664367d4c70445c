// The engine library's start-up against plain GStreamer, one run, ratios
// printed:
//  - a fresh process loading the library and running CreateEngineFactory
//    against one running bare gst_init with the same argument vector, each
//    on a copy of the same warmed registry (limit 1.2x);
//  - debug lines per second at *:T through the log bridge into a vulogd
//    reader against GStreamer's default log function writing a file
//    (reported).
// Children are this binary run with a --child-* option.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gst/gst.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "i_engine_factory.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"

// Acts as both parent and child. main first looks for a --child-* option and, if it finds one,
// runs that single measurement and exits; otherwise it prepares a scratch directory, the
// environment and a log reader, then runs the benchmarks. Each iteration goes through RunChild,
// which starts this binary again and hands back its output and exit code. Settings reach the
// children only through the inherited environment and the argument list, so they must be in place
// before the spawn. The collected runs are reduced to one best value per name before the ratios
// are printed.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 200000;

// Path of this executable, set by main before any benchmark runs; RunChild spawns it.
std::string g_self;
std::string g_scratch;
std::string g_warmRegistry;  // copied for every fresh process

const char* kArgv[] = {"mivo_media_service", "--gst-disable-registry-fork",
                       "--gst-plugin-path=/system/lib64/media/plugins"};

// Truncates the target first, so whatever an earlier child wrote into its registry is gone and the
// next one starts from the same bytes.
void CopyRegistry(const std::string& to)
{
  std::ifstream in(g_warmRegistry, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
}

// Runs this binary with the arguments; its standard output comes back.
std::string RunChild(const std::vector<std::string>& args, int& status)
{
  // On failure the status stays -1, which the callers treat like a child that failed; a child's
  // own exit code is 0 or more.
  int fds[2];
  if (pipe(fds) != 0) {
    status = -1;
    return "";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end; its standard error is left as
  // inherited, so messages there don't mix with the number the parent parses.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(g_self.c_str()));
  for (const auto& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  // posix_spawn finds the end of the argument list by this null entry. The pointers before it
  // borrow from g_self and args, which both outlive the call.
  argv.push_back(nullptr);
  pid_t pid = -1;
  int ret = posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the read loop: while it is open, read
  // never reports end of file and the loop would hang. This also ends the loop at once when the
  // spawn failed and no child holds the other end.
  close(fds[1]);
  std::string out;
  char chunk[512];
  ssize_t n;
  // Drained before waitpid, since a child that fills the pipe blocks until somebody reads and
  // would never exit.
  while ((n = read(fds[0], chunk, sizeof(chunk))) > 0) {
    out.append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);
  status = -1;
  if (ret == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child killed by a signal has no exit code and is reported as -1.
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  return out;
}

// Times a whole child, from spawn to exit, as wall time. Copying the registry happens with the
// timer paused, so only the process itself counts.
void BM_FreshProcess(benchmark::State& state, const char* child)
{
  const std::string registry = g_scratch + "/registry.bin";
  for (auto _ : state) {
    state.PauseTiming();
    CopyRegistry(registry);
    // Set in the parent, because the child receives this process's environment.
    setenv("GST_REGISTRY_1_0", registry.c_str(), 1);
    state.ResumeTiming();
    int status = 0;
    RunChild({child}, status);
    if (status != 0) {
      state.SkipWithError("child failed");
      break;
    }
  }
}

// The child times its own loop and prints lines per second, so process start and library loading
// don't enter the figure. Empty or unparsable output becomes 0 through atof and is rejected along
// with a non-zero exit.
void BM_DebugLines(benchmark::State& state, const char* child)
{
  for (auto _ : state) {
    int status = 0;
    std::string out = RunChild({child, std::to_string(kLines)}, status);
    double perSecond = std::atof(out.c_str());
    if (status != 0 || perSecond <= 0) {
      state.SkipWithError("child failed");
      break;
    }
    state.counters["lines_per_s"] = perSecond;
  }
}

// Returns a rate, not a duration: 200000 lines in 0.5 s give 400000. The category's threshold must
// already let DEBUG through, otherwise the macro drops each line and the loop measures only that
// check.
double EmitLines(GstDebugCategory* category, int count)
{
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    GST_CAT_LEVEL_LOG(category, GST_LEVEL_DEBUG, nullptr, "debug line %d of the benchmark", i);
  }
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

int ChildFactory()
{
  // RTLD_NOW resolves the library's symbols during the load, so that cost is part of the measured
  // start-up rather than put off to later calls.
  void* library = dlopen(MIVO_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  auto create = library != nullptr ? reinterpret_cast<CreateEngineFactoryFunc>(dlsym(library, "CreateEngineFactory"))
                                   : nullptr;
  if (create == nullptr) {
    return 1;
  }
  MIVO::Media::IEngineFactory* factory = create();
  if (factory == nullptr) {
    return 1;
  }
  delete factory;
  return 0;
}

int ChildGstInit()
{
  int argc = 3;
  // gst_init may rewrite argc and the pointer array, so it gets local copies and kArgv stays as it
  // is.
  char* storage[3] = {const_cast<char*>(kArgv[0]), const_cast<char*>(kArgv[1]), const_cast<char*>(kArgv[2])};
  char** argv = storage;
  gst_init(&argc, &argv);
  return 0;
}

int ChildBridgeLines(int count)
{
  // Set before the library is loaded and the factory created, so the level is there when they
  // start.
  MIVO::system::SetParameter("sys.media.log.level", "*:T");
  void* library = dlopen(MIVO_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  auto create = library != nullptr ? reinterpret_cast<CreateEngineFactoryFunc>(dlsym(library, "CreateEngineFactory"))
                                   : nullptr;
  MIVO::Media::IEngineFactory* factory = create != nullptr ? create() : nullptr;
  if (factory == nullptr) {
    return 1;
  }
  GstDebugCategory* category = _gst_debug_category_new("mivobench", 0, "bench");
  (void)factory->CreateAVCodecListEngine();  // applies *:T to the new category
  printf("%f\n", EmitLines(category, count));
  delete factory;
  return 0;
}

int ChildDefaultLines(int count)
{
  // Initialises GStreamer first, which is also when it picks up the GST_DEBUG_FILE set by main and
  // directs the default log function to that file.
  ChildGstInit();
  GstDebugCategory* category = _gst_debug_category_new("mivobench", 0, "bench");
  gst_debug_set_default_threshold(GST_LEVEL_TRACE);
  gst_debug_category_set_threshold(category, GST_LEVEL_TRACE);
  printf("%f\n", EmitLines(category, count));
  return 0;
}

// Zero stands for "no valid run", as returned by best, and prints as missing. The limit is
// inclusive: 36 ms against 30 ms is 1.200 and still "ok" at 1.2.
void PrintRatio(const char* what, double subject, double peer, double limit)
{
  if (subject <= 0 || peer <= 0) {
    std::printf("ratio %s: missing runs\n", what);
    return;
  }
  double ratio = subject / peer;
  std::printf("ratio %s = %.3f (limit <=%.2f) %s\n", what, ratio, limit, ratio <= limit ? "ok" : "OUT");
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc >= 2 && std::strncmp(argv[1], "--child-", 8) == 0) {
    const std::string child = argv[1];
    const int count = argc >= 3 ? std::atoi(argv[2]) : 0;
    if (child == "--child-factory") {
      return ChildFactory();
    }
    if (child == "--child-gst-init") {
      return ChildGstInit();
    }
    if (child == "--child-bridge-lines") {
      return ChildBridgeLines(count);
    }
    if (child == "--child-default-lines") {
      return ChildDefaultLines(count);
    }
    return 2;
  }

  char self[4096];
  // readlink doesn't add a terminating null, hence the assignment by length below.
  ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) {
    return 1;
  }
  g_self.assign(self, static_cast<size_t>(length));
  char pattern[] = "/tmp/engine_factory_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    return 1;
  }
  g_scratch = pattern;
  // gst-env hands this process a copy of the warmed registry.
  const char* warm = std::getenv("MIVO_GST_WARM_REGISTRY");
  if (warm == nullptr) {
    warm = std::getenv("GST_REGISTRY_1_0");
  }
  if (warm == nullptr) {
    std::fprintf(stderr, "engine_factory_bench: run it through gst-env\n");
    return 1;
  }
  // A private copy, taken before BM_FreshProcess points GST_REGISTRY_1_0 elsewhere. The inner
  // block closes the stream, so the bytes are on file before CopyRegistry reads them.
  g_warmRegistry = (g_scratch + "/warm.bin");
  {
    std::ifstream in(warm, std::ios::binary);
    std::ofstream out(g_warmRegistry, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  setenv("MIVO_PARAM_DIR", (g_scratch + "/params").c_str(), 1);
  setenv("GST_DEBUG_FILE", (g_scratch + "/gst-debug.log").c_str(), 1);
  setenv("GST_DEBUG_NO_COLOR", "1", 1);

  // The bridge's reader: a vulogd storing every record.
  const std::string socket = g_scratch + "/vulog.sock";
  setenv("VULOG_SOCKET", socket.c_str(), 1);
  pid_t reader = -1;
  {
    std::string store = g_scratch + "/vulog.txt";
    char* readerArgv[] = {const_cast<char*>(MIVO_VULOGD), const_cast<char*>("--store"),
                          const_cast<char*>(store.c_str()), nullptr};
    if (posix_spawn(&reader, MIVO_VULOGD, nullptr, nullptr, readerArgv, environ) != 0) {
      reader = -1;
    }
    // Waits up to 100 times 10 ms, about a second, for the socket to appear, then goes on either
    // way.
    for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Subject and peer are registered in turn for three rounds of ten processes, so a slow spell of
  // the machine is less likely to hit one side alone; best then keeps the fastest round.
  for (int i = 0; i < 3; ++i) {
    benchmark::RegisterBenchmark("BM_FreshProcess/CreateEngineFactory", BM_FreshProcess, "--child-factory")
        ->Iterations(10)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FreshProcess/gst_init", BM_FreshProcess, "--child-gst-init")
        ->Iterations(10)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_DebugLines/bridge_vulogd", BM_DebugLines, "--child-bridge-lines")
      ->Iterations(1)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_DebugLines/gst_default_file", BM_DebugLines, "--child-default-lines")
      ->Iterations(1)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  // Returns the lowest or highest value among the runs of one name, 0 if there are none. The name
  // must be followed by '/' or end there, so "BM_FreshProcess/gst_init" matches
  // "BM_FreshProcess/gst_init/iterations:10/real_time" but no longer benchmark name that merely
  // starts alike.
  auto best = [&](const std::string& name, const std::string& counter, bool lowest) {
    double value = 0;
    for (const auto& run : collector.runs()) {
      // Names carry the run's options after a '/' ("/iterations:10/real_time").
      const std::string runName = run.benchmark_name();
      if (run.error_occurred || runName.compare(0, name.size(), name) != 0 ||
          (runName.size() > name.size() && runName[name.size()] != '/')) {
        continue;
      }
      double v = counter.empty() ? run.GetAdjustedRealTime() : run.counters.at(counter).value;
      if (value == 0 || (lowest ? v < value : v > value)) {
        value = v;
      }
    }
    return value;
  };
  PrintRatio("fresh process CreateEngineFactory / bare gst_init", best("BM_FreshProcess/CreateEngineFactory", "", true),
             best("BM_FreshProcess/gst_init", "", true), 1.2);
  const double bridge = best("BM_DebugLines/bridge_vulogd", "lines_per_s", false);
  const double file = best("BM_DebugLines/gst_default_file", "lines_per_s", false);
  std::printf("debug lines per second at *:T: bridge into vulogd %.0f, default log function into a file %.0f"
              " (ratio %.3f, reported)\n",
              bridge, file, file > 0 ? bridge / file : 0.0);

  // The reader is stopped and reaped before its socket and store are deleted with the scratch
  // directory.
  if (reader > 0) {
    kill(reader, SIGTERM);
    waitpid(reader, nullptr, 0);
  }
  std::string command = "rm -rf '" + g_scratch + "'";
  // The exit code tells whether the clean-up worked; a ratio marked OUT doesn't change it.
  return std::system(command.c_str()) == 0 ? 0 : 1;
}
