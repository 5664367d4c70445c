// Trace file writer throughput against OpenSSL SHA-256 over the same bytes
// in memory: the writer hashes everything it writes, so the hash is its
// limit. Prints writer/sha256 for each record size.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "trace_file_writer.h"

namespace {
// Both benchmarks process this much per iteration: 16384 records of 4096 bytes, or 64 records of 1
// MiB.
constexpr size_t BYTES_PER_ROUND = 64 * 1024 * 1024;

// The process id keeps benchmark processes that run side by side off each other's file.
std::string TempPath()
{
    return "/tmp/profiler_writer_bench_" + std::to_string(getpid()) + ".bin";
}

void BM_TraceFileWriter(benchmark::State& state)
{
    std::vector<uint8_t> record(static_cast<size_t>(state.range(0)), 0x5a);
    size_t perRound = BYTES_PER_ROUND / record.size();
    std::string path = TempPath();
    for (auto _ : state) {
        // The writer is built, finished and destroyed inside the timed loop, so opening and
        // finishing the file count toward its time.
        TraceFileWriter writer(path);
        for (size_t i = 0; i < perRound; i++) {
            benchmark::DoNotOptimize(writer.Write(record.data(), record.size()));
        }
        writer.Finish();
    }
    unlink(path.c_str());
    // Counts record bytes only, without the 4-byte length prefixes. The hash benchmark counts the
    // same way, so the two rates can be divided.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * perRound * record.size()));
}

void BM_Sha256InMemory(benchmark::State& state)
{
    std::vector<uint8_t> record(static_cast<size_t>(state.range(0)), 0x5a);
    size_t perRound = BYTES_PER_ROUND / record.size();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
        for (size_t i = 0; i < perRound; i++) {
            // The writer puts a 4-byte length before each record, so the length is hashed here too
            // to keep the work comparable.
            uint32_t length = static_cast<uint32_t>(record.size());
            EVP_DigestUpdate(ctx, &length, sizeof(length));
            EVP_DigestUpdate(ctx, record.data(), record.size());
        }
        EVP_DigestFinal_ex(ctx, digest, &size);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * perRound * record.size()));
}

}  // namespace

// main looks the results up by function name and size, so these arguments must match the sizes in
// its loop.
BENCHMARK(BM_TraceFileWriter)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256InMemory)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (long long size : {4096LL, 1LL << 20}) {
        double rate = reporter.Counter("BM_TraceFileWriter/" + std::to_string(size), "bytes_per_second");
        double sha = reporter.Counter("BM_Sha256InMemory/" + std::to_string(size), "bytes_per_second");
        // Requiring both rates also rules out a division by zero. A writer at 1.6 GB/s against a
        // hash at 2.0 GB/s prints 0.80.
        if (rate > 0 && sha > 0) {
            printf("record %lld bytes: writer/sha256 = %.2f (target >= 0.80)\n", size, rate / sha);
        }
    }
    benchmark::Shutdown();
    return 0;
}
