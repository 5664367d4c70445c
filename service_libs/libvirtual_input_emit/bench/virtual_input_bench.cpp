// Events per second through EmitEvent and the injection thread into the
// uinput emulator, against a loop writing the same 24-byte records straight
// to the emulator's socket. Both keep at most kWindow events unread by the
// emulator, well inside its socket buffer, and wait for the last one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "emit_event_manager.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "uinput_emul/supervisor.h"

namespace {

using MIVO::ExternalDeviceManager::EmitEventManager;
using MIVO::UinputEmul::InProcessSupervisor;

constexpr int kBatch = 64;
constexpr uint64_t kWindow = 2048;

// Waits until no more than kWindow of the events sent so far are unread.
bool Pace(MIVO::UinputEmul::Supervisor& supervisor, uint64_t sent, uint64_t window = kWindow)
{
  return supervisor.WaitForEvents(sent > window ? sent - window : 0, std::chrono::seconds(10));
}

// Takes the log's datagrams and drops them, so that a loggable line costs
// what sending it costs.
class LogDrain {
 public:
  explicit LogDrain(const std::string& path)
  {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    thread_ = std::thread([this] {
      char buffer[4096];
      while (recv(fd_, buffer, sizeof(buffer), 0) >= 0 && !stop_.load()) {
      }
    });
  }
  ~LogDrain()
  {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void SetEventLines(bool on)
{
  MIVO::system::SetParameter("persist.vulog.level", on ? "3" : "4");
}

void BM_EmitEvent(benchmark::State& state)
{
  SetEventLines(state.range(0) != 0);
  auto& supervisor = InProcessSupervisor();
  auto& manager = EmitEventManager::GetInstance();
  uint32_t keys[] = {KEY_A};
  uint32_t types[] = {EV_KEY};
  Hid_Device device{"bench keyboard", 0x6006, 0x6008, 1, BUS_USB, nullptr, 0};
  Hid_EventProperties properties{};
  properties.eventTypes = types;
  properties.eventTypeCount = 1;
  properties.keys = keys;
  properties.keyCount = 1;
  int32_t id = manager.CreateDevice(&device, &properties);
  if (id < 0) {
    state.SkipWithError("CreateDevice failed");
    return;
  }
  std::vector<Hid_EmitItem> items(kBatch, Hid_EmitItem{EV_KEY, KEY_A, 1});
  uint64_t expected = supervisor.EventCount();
  for (auto _ : state) {
    manager.EmitEvent(id, items);
    expected += kBatch;
    if (!Pace(supervisor, expected)) {
      state.SkipWithError("events lost");
      break;
    }
  }
  Pace(supervisor, expected, 0);
  manager.DestroyDevice(id);
  state.SetItemsProcessed(state.iterations() * kBatch);
  SetEventLines(false);
}

void BM_DirectWrite(benchmark::State& state)
{
  auto& supervisor = InProcessSupervisor();
  int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
  uinput_user_dev setup{};
  strcpy(setup.name, "bench direct");
  setup.id = {BUS_USB, 0x6006, 0x6008, 1};
  if (fd < 0 || ioctl(fd, UI_SET_EVBIT, EV_KEY) != 0 || ioctl(fd, UI_SET_KEYBIT, KEY_A) != 0 ||
      write(fd, &setup, sizeof(setup)) != sizeof(setup) || ioctl(fd, UI_DEV_CREATE) != 0) {
    state.SkipWithError("uinput set-up failed");
    return;
  }
  input_event event{};
  event.type = EV_KEY;
  event.code = KEY_A;
  event.value = 1;
  uint64_t expected = supervisor.EventCount();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      if (write(fd, &event, sizeof(event)) != sizeof(event)) {
        state.SkipWithError("write failed");
        break;
      }
    }
    expected += kBatch;
    if (!Pace(supervisor, expected)) {
      state.SkipWithError("events lost");
      break;
    }
  }
  Pace(supervisor, expected, 0);
  ioctl(fd, UI_DEV_DESTROY);
  close(fd);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_EmitEvent)->Arg(0)->Arg(1)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_DirectWrite)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

double MedianRate(const MIVO::bench::RunCollector& runs, const std::string& name)
{
  return runs.Counter(name + "_median", "items_per_second");  // name as reported, with its repeats
}

}  // namespace

int main(int argc, char** argv)
{
  char dir[] = "/tmp/virtual_input_bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    return 1;
  }
  setenv("MIVO_PARAM_DIR", dir, 1);
  std::string sinkPath = std::string(dir) + "/vulogd";
  setenv("VULOG_SOCKET", sinkPath.c_str(), 1);
  LogDrain drain(sinkPath);
  MIVO::UinputEmul::SupervisorOptions options;
  options.keepEvents = false;
  InProcessSupervisor(options);  // filters this thread before any device exists

  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MIVO::bench::RunCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  double direct = MedianRate(reporter, "BM_DirectWrite/repeats:5/real_time");
  double quiet = MedianRate(reporter, "BM_EmitEvent/0/repeats:5/real_time");
  double loud = MedianRate(reporter, "BM_EmitEvent/1/repeats:5/real_time");
  if (direct > 0 && quiet > 0) {
    std::printf("\nevents per second, EmitEvent / direct writes (target >= 0.8)\n");
    std::printf("  event line not loggable: %.2f %s\n", quiet / direct, quiet / direct >= 0.8 ? "ok" : "UNDER");
  }
  if (direct > 0 && loud > 0) {
    std::printf("  event line loggable:     %.2f\n", loud / direct);
  }
  return 0;
}
