// The ordered run list of one program run.
#ifndef FENBENCH_BENCHMARK_COLLECTION_H_
#define FENBENCH_BENCHMARK_COLLECTION_H_

#include <string>
#include <vector>

#include "benchmark.h"

class BenchmarkCollection {
public:
    BenchmarkCollection() {}
    ~BenchmarkCollection();
    BenchmarkCollection(const BenchmarkCollection&) = delete;
    BenchmarkCollection& operator=(const BenchmarkCollection&) = delete;

    void add(const std::vector<std::string>& benchmarks);
    // Annotation, -b, -f, and the default list when no named scene came.
    void populate_from_options();
    void add_benchmarks_from_files();
    bool benchmarks_contain_normal_scenes();
    bool needs_decoration();
    std::vector<Benchmark*>& benchmarks() { return benchmarks_; }

private:
    std::vector<Benchmark*> benchmarks_;
};

class DefaultBenchmarks {
public:
    static const std::vector<std::string>& get();
};

#endif  // FENBENCH_BENCHMARK_COLLECTION_H_
