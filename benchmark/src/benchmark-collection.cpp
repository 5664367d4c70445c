/*
 * Builds and owns the ordered list of benchmarks for one run, turning description strings from the
 * options, from text files and from a built-in list into Benchmark objects on the heap.
 * populate_from_options() drives the work, and the other methods append to or query the same
 * vector, so entries stand in the order in which they were added. Each Benchmark looks up its
 * scene while it is constructed, so the scenes have to be registered before the list is filled.
 */
#include "benchmark-collection.h"

#include <fstream>

#include "log.h"
#include "options.h"
#include "util.h"

BenchmarkCollection::~BenchmarkCollection()
{
    // The vector holds raw pointers made with new in add() and add_benchmarks_from_files(), so
    // pointers taken from benchmarks() must not be used after this.
    Util::dispose_pointer_vector(benchmarks_);
}

void BenchmarkCollection::add(const std::vector<std::string>& benchmarks)
{
    for (const std::string& description : benchmarks) {
        benchmarks_.push_back(new Benchmark(description));
    }
}

void BenchmarkCollection::populate_from_options()
{
    if (Options::annotate) {
        std::vector<std::string> annotate;
        // Nothing stands before the first colon, so this entry names no scene and carries options
        // only.
        annotate.push_back(":show-fps=true:title=#info#");
        add(annotate);
    }
    if (!Options::benchmarks.empty()) {
        add(Options::benchmarks);
    }
    if (!Options::benchmark_files.empty()) {
        add_benchmarks_from_files();
    }
    // This check comes last because it looks at what the steps above added. Entries whose scene
    // has an empty name do not count, so a list made up of those still gets the defaults.
    if (!benchmarks_contain_normal_scenes()) {
        add(DefaultBenchmarks::get());
    }
}

void BenchmarkCollection::add_benchmarks_from_files()
{
    for (const std::string& file : Options::benchmark_files) {
        std::ifstream ifs(file.c_str());
        // A file that cannot be opened is logged and skipped, and the remaining files are still
        // read.
        if (!ifs.fail()) {
            std::string line;
            while (std::getline(ifs, line)) {
                if (!line.empty()) {
                    benchmarks_.push_back(new Benchmark(line));
                }
            }
        } else {
            Log::error("Cannot open benchmark file %s\n", file.c_str());
        }
    }
}

bool BenchmarkCollection::benchmarks_contain_normal_scenes()
{
    for (Benchmark* bench : benchmarks_) {
        if (!bench->scene().name().empty()) {
            return true;
        }
    }
    return false;
}

bool BenchmarkCollection::needs_decoration()
{
    for (Benchmark* bench : benchmarks_) {
        if (bench->needs_decoration()) {
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& DefaultBenchmarks::get()
{
    // Built on the first call and kept for the rest of the program, which keeps the returned
    // reference valid.
    static const std::vector<std::string> defaults = {
        "build:use-vbo=false",
        "build:use-vbo=true",
        "texture:texture-filter=nearest",
        "texture:texture-filter=linear",
        "texture:texture-filter=mipmap",
        "shading:shading=gouraud",
        "shading:shading=blinn-phong-inf",
        "shading:shading=phong",
        "shading:shading=cel",
        "bump:bump-render=high-poly",
        "bump:bump-render=normals",
        "bump:bump-render=height",
        "effect2d:kernel=0,1,0;1,-4,1;0,1,0;",
        "effect2d:kernel=1,1,1,1,1;1,1,1,1,1;1,1,1,1,1;",
        "pulsar:quads=5:texture=false:light=false",
        "desktop:windows=4:effect=blur:blur-radius=5:passes=1:separable=true",
        "desktop:windows=4:effect=shadow",
        "buffer:update-fraction=0.5:update-dispersion=0.9:columns=200:update-method=map:interleave=false",
        "buffer:update-fraction=0.5:update-dispersion=0.9:columns=200:update-method=subdata:interleave=false",
        "buffer:update-fraction=0.5:update-dispersion=0.9:columns=200:update-method=map:interleave=true",
        "ideas:speed=duration",
        "jellyfish",
        "terrain",
        "shadow",
        "refract",
        "conditionals:vertex-steps=0:fragment-steps=0",
        "conditionals:vertex-steps=0:fragment-steps=5",
        "conditionals:vertex-steps=5:fragment-steps=0",
        "function:fragment-steps=5:fragment-complexity=low",
        "function:fragment-steps=5:fragment-complexity=medium",
        "loop:vertex-steps=5:fragment-steps=5:fragment-loop=false",
        "loop:vertex-steps=5:fragment-steps=5:fragment-uniform=false",
        "loop:vertex-steps=5:fragment-steps=5:fragment-uniform=true",
    };
    return defaults;
}
