// StreamSessionSendMsg against a raw send/recv loop on the same kind of
// socket pair, and ReadClientPackets per packet against its floor (one
// record allocated and freed, header and body copied by hand).
//
// The log switches live in a private parameter directory; by default the
// log drops info lines (persist.vulog.level 5). The "/log_on" variants keep
// every level and send to a socket nobody reads.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "parameters.h"
#include "sensor_stream/stream_buffer.h"
#include "sensor_stream/stream_session.h"

namespace {

constexpr size_t kCapacity = 256;
constexpr size_t kHeader = 12;

std::map<std::string, double> g_rates;

void UseLogLevel(int level) {
  MIVO::system::SetParameter("persist.vulog.level", std::to_string(level));
}

// A socket pair as the sensor service makes it, with a reader that drains
// the client end until stopped.
class DrainedPair {
 public:
  DrainedPair() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds_);
    int size = 32768;
    for (int fd : fds_) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    reader_ = std::thread([this] {
      std::vector<char> sink(65536);
      while (recv(fds_[1], sink.data(), sink.size(), 0) > 0) {
      }
    });
  }
  ~DrainedPair() {
    shutdown(fds_[0], SHUT_WR);
    reader_.join();
    close(fds_[0]);
    close(fds_[1]);
  }
  int server() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  std::thread reader_;
};

void Record(benchmark::State& state, const std::string& name) {
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(name);
}

void BM_RawSend(benchmark::State& state) {
  UseLogLevel(5);
  DrainedPair pair;
  std::string message(static_cast<size_t>(state.range(0)), 'r');
  for (auto _ : state) {
    size_t sent = 0;
    while (sent < message.size()) {
      ssize_t n = send(pair.server(), message.data() + sent, message.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      }
    }
  }
  Record(state, "raw");
}

void BM_SessionSendMsg(benchmark::State& state) {
  bool logOn = state.range(1) != 0;
  UseLogLevel(logOn ? 3 : 5);
  DrainedPair pair;
  StreamSession* session = StreamSessionCreate();
  StreamSessionSetFd(session, pair.server());
  std::string message(static_cast<size_t>(state.range(0)), 's');
  size_t failures = 0;
  for (auto _ : state) {
    failures += StreamSessionSendMsg(session, message.data(), message.size()) ? 0 : 1;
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

void BM_ReadPacketsFloor(benchmark::State& state) {
  size_t packets = 0;
  std::string stream = PacketStream(static_cast<size_t>(state.range(0)), &packets);
  size_t bodySize = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    for (size_t offset = 0; offset < stream.size(); offset += kHeader + bodySize) {
      int32_t msgId;
      uint64_t size;
      std::memcpy(&msgId, stream.data() + offset, 4);
      std::memcpy(&size, stream.data() + offset + 4, 8);
      auto* record = static_cast<FloorRecord*>(std::calloc(1, sizeof(FloorRecord)));
      std::memcpy(record->storage, stream.data() + offset + kHeader, size);
      benchmark::DoNotOptimize(record);
      benchmark::DoNotOptimize(msgId);
      std::free(record);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * packets));
  state.SetLabel("floor");
}

BENCHMARK(BM_RawSend)->Arg(24)->Arg(256)->UseRealTime();
BENCHMARK(BM_SessionSendMsg)->Args({24, 0})->Args({256, 0})->Args({24, 1})->Args({256, 1})->UseRealTime();
BENCHMARK(BM_SessionSendMsgStuckPeer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadClientPackets)->Args({24, 0})->Args({244, 0})->Args({24, 1})->Args({244, 1});
BENCHMARK(BM_ReadPacketsFloor)->Arg(24)->Arg(244);

// Collects items per second by benchmark name and prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) {
        g_rates[run.benchmark_name()] = it->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

double Rate(const std::string& name) {
  auto it = g_rates.find(name);
  return it == g_rates.end() ? 0 : it->second;
}

void PrintRatio(const char* what, const std::string& ours, const std::string& peer, bool higherIsBetter) {
  double a = Rate(ours);
  double b = Rate(peer);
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
  // Log records go to a socket nobody reads.
  std::string sink = std::string(dir) + "/no-daemon";
  setenv("VULOG_SOCKET", sink.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios (target: send >= 0.9x raw, read cost <= 1.5x floor)\n");
  PrintRatio("send 24 B, session/raw messages per second", "BM_SessionSendMsg/24/0/real_time", "BM_RawSend/24/real_time",
             true);
  PrintRatio("send 256 B, session/raw messages per second", "BM_SessionSendMsg/256/0/real_time",
             "BM_RawSend/256/real_time", true);
  PrintRatio("send 24 B with logging on, session/raw", "BM_SessionSendMsg/24/1/real_time", "BM_RawSend/24/real_time",
             true);
  PrintRatio("send 256 B with logging on, session/raw", "BM_SessionSendMsg/256/1/real_time",
             "BM_RawSend/256/real_time", true);
  PrintRatio("read 24 B bodies, cost per packet library/floor", "BM_ReadClientPackets/24/0", "BM_ReadPacketsFloor/24",
             false);
  PrintRatio("read 244 B bodies, cost per packet library/floor", "BM_ReadClientPackets/244/0",
             "BM_ReadPacketsFloor/244", false);
  PrintRatio("read 24 B with logging on, library/floor", "BM_ReadClientPackets/24/1", "BM_ReadPacketsFloor/24", false);
  PrintRatio("read 244 B with logging on, library/floor", "BM_ReadClientPackets/244/1", "BM_ReadPacketsFloor/244",
             false);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
