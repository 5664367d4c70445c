// StreamSessionSendMsg against a raw send/recv loop on the same kind of
// socket pair, and ReadClientPackets per packet against its floor (one
// record allocated and freed, header and body copied by hand).
//
// The log switches live in a private parameter directory; by default the
// log drops info lines (persist.vulog.level 5). The "log on" variants keep
// every level and send to a socket that a thread drains.
//
// Built twice: sensor_stream_bench with the platform log, and
// sensor_stream_bench_free_log with a sink that costs nothing to ask
// (FREE_LOG_SINK), which shows the library's own cost.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>

#include "parameters.h"
#ifdef FREE_LOG_SINK
#include "free_log_sink.h"
#endif
#include "sensor_stream/stream_buffer.h"
#include "sensor_stream/stream_session.h"

namespace {

constexpr size_t kCapacity = 256;
constexpr size_t kHeader = 12;

void UseLogLevel(int level) {
  MIVO::system::SetParameter("persist.vulog.level", std::to_string(level));
#ifdef FREE_LOG_SINK
  FreeLogSinkSetLevel(level);
#endif
}

// The log daemon's place: a datagram socket drained by a thread.
class LogSink {
 public:
  explicit LogSink(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    timeval timeout{0, 100000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    reader_ = std::thread([this] {
      char record[8192];
      while (!stop_) {
        recv(fd_, record, sizeof(record), 0);
      }
    });
  }
  ~LogSink() {
    stop_ = true;
    reader_.join();
    close(fd_);
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// A socket pair as the sensor service makes it. Each benchmark iteration
// sends one message and drains it from the client end on the same thread,
// so the socket never fills and no retry pause is measured.
class SocketPair {
 public:
  SocketPair() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds_);
    int size = 32768;
    for (int fd : fds_) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
  }
  ~SocketPair() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int server() const { return fds_[0]; }
  bool Drain(size_t size) {
    return recv(fds_[1], sink_, size, MSG_WAITALL) == static_cast<ssize_t>(size);
  }

 private:
  int fds_[2] = {-1, -1};
  char sink_[512];
};

void Record(benchmark::State& state, const std::string& name) {
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(name);
}

void BM_RawSend(benchmark::State& state) {
  UseLogLevel(5);
  SocketPair pair;
  std::string message(static_cast<size_t>(state.range(0)), 'r');
  size_t failures = 0;
  for (auto _ : state) {
    size_t sent = 0;
    while (sent < message.size()) {
      ssize_t n = send(pair.server(), message.data() + sent, message.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      }
    }
    failures += pair.Drain(message.size()) ? 0 : 1;
  }
  if (failures != 0) {
    state.SkipWithError("a message was lost");
  }
  Record(state, "raw");
}

void BM_SessionSendMsg(benchmark::State& state) {
  bool logOn = state.range(1) != 0;
  UseLogLevel(logOn ? 3 : 5);
  SocketPair pair;
  StreamSession* session = StreamSessionCreate();
  StreamSessionSetFd(session, pair.server());
  std::string message(static_cast<size_t>(state.range(0)), 's');
  size_t failures = 0;
  for (auto _ : state) {
    failures += StreamSessionSendMsg(session, message.data(), message.size()) ? 0 : 1;
    failures += pair.Drain(message.size()) ? 0 : 1;
  }
  StreamSessionDelete(session);
  if (failures != 0) {
    state.SkipWithError("a message failed");
  }
  Record(state, logOn ? "session, log on" : "session");
}

// A peer that never reads: the whole bounded retry window per message.
void BM_SessionSendMsgStuckPeer(benchmark::State& state) {
  UseLogLevel(5);
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  std::vector<char> chunk(4096, 'f');
  for (size_t size = chunk.size(); size > 0;) {
    if (send(fds[0], chunk.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL) <= 0) {
      size /= 2;
    }
  }
  StreamSession* session = StreamSessionCreate();
  StreamSessionSetFd(session, fds[0]);
  std::string message(256, 's');
  for (auto _ : state) {
    benchmark::DoNotOptimize(StreamSessionSendMsg(session, message.data(), message.size()));
  }
  StreamSessionDelete(session);
  close(fds[0]);
  close(fds[1]);
}

std::string PacketStream(size_t bodySize, size_t* packets) {
  std::string one(kHeader + bodySize, 'b');
  int32_t msgId = 7;
  uint64_t size = bodySize;
  std::memcpy(&one[0], &msgId, 4);
  std::memcpy(&one[4], &size, 8);
  std::string stream;
  *packets = 0;
  while (stream.size() + one.size() <= kCapacity) {
    stream += one;
    ++*packets;
  }
  return stream;
}

int32_t FreeBody(const void*, const NetPacket* packet) {
  benchmark::DoNotOptimize(packet->msgId);
  StreamBufferDelete(packet->buffer);
  return 0;
}

void BM_ReadClientPackets(benchmark::State& state) {
  bool logOn = state.range(1) != 0;
  UseLogLevel(logOn ? 3 : 5);
  size_t packets = 0;
  std::string stream = PacketStream(static_cast<size_t>(state.range(0)), &packets);
  StreamBuffer* buf = StreamBufferCreate();
  for (auto _ : state) {
    StreamBufferWriteChar(buf, stream.data(), stream.size());
    ReadClientPackets(buf, nullptr, &FreeBody);
  }
  StreamBufferDelete(buf);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * packets));
  state.SetLabel(logOn ? "library, log on" : "library");
}

// The floor: per packet one record of the same size allocated and freed,
// header and body copied.
struct FloorRecord {
  int32_t status;
  uint64_t counts[4];
  char storage[kCapacity + 1];
};

// The floor: the bytes copied into storage as the library's write does,
// then per packet the header copied out, one record of the same size
// allocated, the body copied into it, and the record freed. The record
// comes from calloc, or (second argument 1) from malloc with its fields and
// the storage past the body zeroed, which is all a fresh body buffer needs
// and avoids glibc's calloc, which never takes from the per-thread cache.
void BM_ReadPacketsFloor(benchmark::State& state) {
  bool byMalloc = state.range(1) != 0;
  size_t packets = 0;
  std::string stream = PacketStream(static_cast<size_t>(state.range(0)), &packets);
  size_t bodySize = static_cast<size_t>(state.range(0));
  FloorRecord storage{};
  for (auto _ : state) {
    std::memcpy(storage.storage, stream.data(), stream.size());
    benchmark::ClobberMemory();
    for (size_t offset = 0; offset < stream.size(); offset += kHeader + bodySize) {
      int32_t msgId;
      uint64_t size;
      std::memcpy(&msgId, storage.storage + offset, 4);
      std::memcpy(&size, storage.storage + offset + 4, 8);
      FloorRecord* record;
      if (byMalloc) {
        record = static_cast<FloorRecord*>(std::malloc(sizeof(FloorRecord)));
        record->status = 0;
        std::memset(record->counts, 0, sizeof(record->counts));
        std::memset(record->storage + size, 0, sizeof(record->storage) - size);
      } else {
        record = static_cast<FloorRecord*>(std::calloc(1, sizeof(FloorRecord)));
      }
      std::memcpy(record->storage, storage.storage + offset + kHeader, size);
      benchmark::DoNotOptimize(record);
      benchmark::DoNotOptimize(msgId);
      std::free(record);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * packets));
  state.SetLabel(byMalloc ? "floor, malloc" : "floor");
}

// A loaded machine swings single runs widely: each figure is the median of
// five.
BENCHMARK(BM_RawSend)->Arg(24)->Arg(256)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_SessionSendMsg)
    ->ArgsProduct({{24, 256}, {0, 1}})
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_SessionSendMsgStuckPeer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Second argument: log on; for the floor, the record from malloc.
BENCHMARK(BM_ReadClientPackets)->ArgsProduct({{24, 244}, {0, 1}})->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ReadPacketsFloor)->ArgsProduct({{24, 244}, {0, 1}})->Repetitions(5)->ReportAggregatesOnly();

// Items per second of the run called name, without its "/repeats:N": with
// repetitions the median stands for the benchmark. 0 if it did not run.
double Rate(const MIVO::bench::RunCollector& runs, const std::string& name) {
  double rate = 0;
  for (const auto& run : runs.runs()) {
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate && run.aggregate_name != "median") {
      continue;
    }
    auto it = run.counters.find("items_per_second");
    if (it == run.counters.end()) {
      continue;
    }
    std::string runName = run.run_name.str();
    size_t repeats = runName.find("/repeats:");
    if (repeats != std::string::npos) {
      size_t end = runName.find('/', repeats + 1);
      runName.erase(repeats, end == std::string::npos ? std::string::npos : end - repeats);
    }
    if (runName == name) {
      rate = it->second;
    }
  }
  return rate;
}

void PrintRatio(const MIVO::bench::RunCollector& runs, const char* what, const std::string& ours,
                const std::string& peer, bool higherIsBetter) {
  double a = Rate(runs, ours);
  double b = Rate(runs, peer);
  if (a <= 0 || b <= 0) {
    return;
  }
  // Rates are items per second; a cost ratio is their inverse.
  std::printf("%-52s %.2fx\n", what, higherIsBetter ? a / b : b / a);
}

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/sensor_stream_bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    return 1;
  }
  setenv("MIVO_PARAM_DIR", dir, 1);
  std::string sinkPath = std::string(dir) + "/vulogd";
  setenv("VULOG_SOCKET", sinkPath.c_str(), 1);
  LogSink sink(sinkPath);
  // Repetitions of the library and of its peers run interleaved, so that a
  // change of machine load hits both alike.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MIVO::bench::RunCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef FREE_LOG_SINK
  std::printf("\nratios with a log sink that costs nothing to ask\n");
#else
  std::printf("\nratios with the platform log\n");
#endif
  std::printf("(target: send >= 0.9x raw, read cost <= 1.5x floor)\n");
  PrintRatio(reporter, "send 24 B, session/raw messages per second", "BM_SessionSendMsg/24/0/real_time",
             "BM_RawSend/24/real_time", true);
  PrintRatio(reporter, "send 256 B, session/raw messages per second", "BM_SessionSendMsg/256/0/real_time",
             "BM_RawSend/256/real_time", true);
  PrintRatio(reporter, "send 24 B with logging on, session/raw", "BM_SessionSendMsg/24/1/real_time",
             "BM_RawSend/24/real_time", true);
  PrintRatio(reporter, "send 256 B with logging on, session/raw", "BM_SessionSendMsg/256/1/real_time",
             "BM_RawSend/256/real_time", true);
  PrintRatio(reporter, "read 24 B bodies, cost per packet library/floor", "BM_ReadClientPackets/24/0",
             "BM_ReadPacketsFloor/24/0", false);
  PrintRatio(reporter, "read 244 B bodies, cost per packet library/floor", "BM_ReadClientPackets/244/0",
             "BM_ReadPacketsFloor/244/0", false);
  PrintRatio(reporter, "read 24 B with logging on, library/floor", "BM_ReadClientPackets/24/1",
             "BM_ReadPacketsFloor/24/0", false);
  PrintRatio(reporter, "read 244 B with logging on, library/floor", "BM_ReadClientPackets/244/1",
             "BM_ReadPacketsFloor/244/0", false);
  PrintRatio(reporter, "read 24 B bodies, library/malloc floor", "BM_ReadClientPackets/24/0",
             "BM_ReadPacketsFloor/24/1", false);
  PrintRatio(reporter, "read 244 B bodies, library/malloc floor", "BM_ReadClientPackets/244/0",
             "BM_ReadPacketsFloor/244/1", false);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
