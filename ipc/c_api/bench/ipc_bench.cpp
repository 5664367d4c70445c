// Synchronous round trips between two processes: the IPC C interface and
// the platform library's own SendRequest against a raw SOCK_SEQPACKET
// ping-pong of the same sizes. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "c_process.h"
#include "c_remote_object.h"
#include "c_holders.h"
#include "ipc_runtime.h"

namespace {

const int SIZES[] = {64, 4096, 65536};

// ---- raw floor ---------------------------------------------------------

int g_rawFd = -1;
pid_t g_rawChild = -1;

void StartRawPeer()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        perror("socketpair");
        exit(1);
    }
    int sndbuf = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof(sndbuf));
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof(sndbuf));
    g_rawChild = fork();
    if (g_rawChild == 0) {
        close(fds[0]);
        std::vector<char> buffer(1 << 17);
        for (;;) {
            ssize_t n = recv(fds[1], buffer.data(), buffer.size(), 0);
            if (n <= 0 || send(fds[1], buffer.data(), static_cast<size_t>(n), 0) != n) {
                _exit(0);
            }
        }
    }
    close(fds[1]);
    g_rawFd = fds[0];
}

void BM_RawSeqpacket(benchmark::State& state)
{
    size_t size = static_cast<size_t>(state.range(0));
    std::vector<char> out(size, 'x');
    std::vector<char> in(size + 64);
    for (auto _ : state) {
        if (send(g_rawFd, out.data(), size, 0) != static_cast<ssize_t>(size) ||
            recv(g_rawFd, in.data(), in.size(), 0) != static_cast<ssize_t>(size)) {
            state.SkipWithError("raw peer failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// ---- IPC ---------------------------------------------------------------

pid_t g_ipcChild = -1;
CRemoteObject* g_remote = nullptr;

int32_t EchoBuffer(const void*, int, const CParcel* data, CParcel* reply)
{
    uint32_t size = 0;
    int32_t len = 0;
    if (!CParcelReadInt32(data, &len) || len < 0) {
        return -1;
    }
    size = static_cast<uint32_t>(len);
    const uint8_t* bytes = data->msgParcel_->ReadUnpadBuffer(size);
    if (bytes == nullptr) {
        return -1;
    }
    return CParcelWriteInt32(reply, len) && CParcelWriteBuffer(reply, bytes, size) ? 0 : -1;
}

void StartIpcPeer()
{
    char pattern[] = "/tmp/ipc_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    setenv("MIVO_IPC_DIR", dir, 1);
    int ready[2];
    if (pipe(ready) != 0) {
        exit(1);
    }
    g_ipcChild = fork();
    if (g_ipcChild == 0) {
        close(ready[0]);
        CRemoteObject* stub = CreateRemoteStub("mivo.bench.IEcho", EchoBuffer, [](const void*) {}, nullptr, nullptr);
        auto& runtime = MIVO::ipc::Runtime::Get();
        // The peer is found as the runtime directory's root object.
        runtime.SetContextObject(static_cast<MIVO::IRemoteObject*>(GetCIRemoteObject(stub)));
        if (!runtime.ListenAt(MIVO::ipc::REGISTRY_SOCKET)) {
            _exit(1);
        }
        char c = 1;
        if (write(ready[1], &c, 1) != 1) {
            _exit(1);
        }
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    if (read(ready[0], &c, 1) != 1) {
        fprintf(stderr, "ipc peer did not start\n");
        exit(1);
    }
    close(ready[0]);
    g_remote = GetContextManager();
    if (g_remote == nullptr) {
        fprintf(stderr, "ipc peer not reachable\n");
        exit(1);
    }
}

void BM_CRemoteObjectSendRequest(benchmark::State& state)
{
    int32_t size = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> payload(static_cast<size_t>(size), 'y');
    CParcel* data = CParcelObtain();
    CParcelWriteInt32(data, size);
    CParcelWriteBuffer(data, payload.data(), static_cast<uint32_t>(size));
    for (auto _ : state) {
        CParcel* reply = CParcelObtain();
        CParcelRewindRead(data, 0);
        if (RemoteObjectSendRequest(g_remote, 1, data, reply, false) != 0 ||
            CParcelGetDataSize(reply) < static_cast<uint32_t>(size)) {
            state.SkipWithError("request failed");
            CParcelDecStrongRef(reply);
            break;
        }
        CParcelDecStrongRef(reply);
    }
    CParcelDecStrongRef(data);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_CppSendRequest(benchmark::State& state)
{
    int32_t size = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> payload(static_cast<size_t>(size), 'y');
    auto* remote = static_cast<MIVO::IRemoteObject*>(GetCIRemoteObject(g_remote));
    MIVO::MessageParcel data;
    data.WriteInt32(size);
    data.WriteBuffer(payload.data(), payload.size());
    for (auto _ : state) {
        MIVO::MessageParcel reply;
        MIVO::MessageOption option(MIVO::MessageOption::TF_SYNC, MIVO::MessageOption::TF_WAIT_TIME);
        data.RewindRead(0);
        if (remote->SendRequest(1, data, reply, option) != 0 || reply.GetDataSize() < static_cast<size_t>(size)) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

class RatioReporter : public MIVO::bench::RunCollector {
public:
    void PrintRatios() const
    {
        printf("\n");
        for (int size : SIZES) {
            std::string s = "/" + std::to_string(size) + "/repeats:5";
            double raw = FastestTime("BM_RawSeqpacket" + s);
            double capi = FastestTime("BM_CRemoteObjectSendRequest" + s);
            double cpp = FastestTime("BM_CppSendRequest" + s);
            if (raw > 0 && capi > 0 && cpp > 0) {
                printf("size %6d B: RemoteObjectSendRequest / raw socketpair = %.2fx (limit %s), "
                       "RemoteObjectSendRequest / SendRequest = %.3fx (limit 1.05)\n",
                       size, capi / raw, size == 64 ? "1.5" : "none", capi / cpp);
            }
        }
    }

private:
    double FastestTime(const std::string& name) const
    {
        const Run* run = Fastest(name, &Run::GetAdjustedRealTime);
        return run != nullptr ? run->GetAdjustedRealTime() : 0;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    StartRawPeer();
    StartIpcPeer();
    for (int size : SIZES) {
        // Interleaved repetitions share the machine's load alike.
        benchmark::RegisterBenchmark("BM_RawSeqpacket", BM_RawSeqpacket)->Arg(size)->Repetitions(5);
        benchmark::RegisterBenchmark("BM_CRemoteObjectSendRequest", BM_CRemoteObjectSendRequest)
            ->Arg(size)
            ->Repetitions(5);
        benchmark::RegisterBenchmark("BM_CppSendRequest", BM_CppSendRequest)->Arg(size)->Repetitions(5);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    RemoteObjectDecStrongRef(g_remote);
    kill(g_ipcChild, SIGKILL);
    kill(g_rawChild, SIGKILL);
    waitpid(g_ipcChild, nullptr, 0);
    waitpid(g_rawChild, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(getenv("MIVO_IPC_DIR"), ignored);
    return 0;
}
