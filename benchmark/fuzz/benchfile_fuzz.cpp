// Benchmark-file bytes through BenchmarkCollection.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "benchmark-collection.h"
#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (freopen("/dev/null", "w", stdout) != nullptr);
    (void)quiet;
    const char* tmp = getenv("TMPDIR");
    // The process id in the name keeps fuzzers running side by side from overwriting each other's
    // file.
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fenbench-benchfile-" + std::to_string(getpid());
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, fp);
    // Closing flushes the buffered bytes, so the collection reads the whole input.
    fclose(fp);
    Options::reset();
    Options::benchmark_files.push_back(path);
    {
        // The inner scope destroys the collection before the options are reset and the file is
        // removed.
        BenchmarkCollection collection;
        collection.add_benchmarks_from_files();
        collection.benchmarks_contain_normal_scenes();
        collection.needs_decoration();
    }
    Options::reset();
    unlink(path.c_str());
    return 0;
}
