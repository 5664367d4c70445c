// Verify over a large writer-made file against zlib adler32 over the same
// mapped bytes (the floor: Verify computes that checksum too). The file is
// generated into a temporary directory at start and removed at the end.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "qexo/writer.h"
#include "qolma/verifier.h"

namespace {

// Together with the next constant this makes 1000 * 110 = 110,000 methods.
constexpr uint32_t NUM_CLASSES = 1000;
constexpr uint32_t METHODS_PER_CLASS = 110;
constexpr uint32_t POOL = 16000;        // shared callees, strings and literal arrays
constexpr uint32_t BLOCKS_PER_METHOD = 3;
// Each method also carries debug information (line-number programs), which
// the verifier does not read; real files hold such data beside the code.
constexpr uint32_t DEBUG_INFO_BYTES = 480;

// Benchmark functions receive only their State, so the path and size reach them through these
// globals. main must set both before it runs the benchmarks.
std::string g_path;
size_t g_size = 0;
size_t code_bytes = 0;

qexo::Image MakeLargeFile()
{
    qexo::Writer w;
    uint16_t proto = w.ProtoIndexSlot(w.AddBlob({0, 0, 0, 0}));
    std::vector<qexo::Ref> classes(NUM_CLASSES);
    std::vector<qexo::Ref> methods(NUM_CLASSES * METHODS_PER_CLASS);
    // References are created before anything is defined, because the contents point forward:
    // arrays name methods and other arrays, and code calls methods of classes not yet added.
    for (auto& ref : classes) {
        ref = w.NewRef();
    }
    for (auto& ref : methods) {
        ref = w.NewRef();
    }
    std::vector<qexo::Ref> strings(POOL);
    std::vector<qexo::Ref> arrays(POOL);
    for (uint32_t i = 0; i < POOL; ++i) {
        strings[i] = w.AddString("string_constant_" + std::to_string(i));
        arrays[i] = w.NewRef();
    }
    // Ids in a fixed order so the region list stays small.
    for (uint32_t i = 0; i < POOL; ++i) {
        // 7 shares no factor with 110,000, so the 16,000 values of i pick 16,000 different
        // methods, wrapping near the end: i = 15,999 gives 111,993 and thus method 1,993. The call
        // instruction below uses the same formula, so it names only methods registered here.
        w.MethodIndexSlot(methods[i * 7 % methods.size()]);
        w.MethodIndexSlot(strings[i]);
        w.MethodIndexSlot(arrays[i]);
    }
    for (uint32_t i = 0; i < POOL; ++i) {
        qexo::LiteralArraySpec spec;
        spec.ref = arrays[i];
        // Six rounds of three literals plus the two references below make 20 literals per array.
        for (uint32_t k = 0; k < 6; ++k) {
            spec.literals.push_back(qexo::LitU32(0x02, i + k));
            spec.literals.push_back(qexo::LitU8(0x01, 1));
            spec.literals.push_back(qexo::LitU64(0x04, k));
        }
        spec.literals.push_back(qexo::LitRef(0x06, methods[(i * 13) % methods.size()]));
        // Each array refers to the next and the last one back to the first, so the references form
        // a ring.
        spec.literals.push_back(qexo::LitRef(0x18, arrays[(i + 1) % POOL]));
        w.AddLiteralArray(spec);
    }
    for (uint32_t c = 0; c < NUM_CLASSES; ++c) {
        qexo::ClassSpec spec;
        spec.ref = classes[c];
        spec.name = "L_Class" + std::to_string(c) + ";";
        uint16_t class_idx = w.ClassIndexSlot(classes[c]);
        for (uint32_t m = 0; m < METHODS_PER_CLASS; ++m) {
            // Position of the method in the flat list: class 2, method 5 is 2 * 110 + 5 = 225.
            uint32_t n = c * METHODS_PER_CLASS + m;
            qexo::CodeBuilder code(&w);
            code.Label("top");
            for (uint32_t b = 0; b < BLOCKS_PER_METHOD; ++b) {
                // Spreads the blocks over the shared pool. For n = 600 and b = 1 this is (18,600 +
                // 17) % 16,000 = 2,617, which selects that array and string and, times 7, method
                // 18,319.
                uint32_t k = (n * 31 + b * 17) % POOL;
                code.Emit(0x06, {qexo::Imm(b), qexo::Id(arrays[k])})
                    .Emit(0x41, {qexo::Imm(b * 2), qexo::Id(strings[k])})
                    .Emit(0x33, {qexo::Imm(b), qexo::Id(methods[k * 7 % methods.size()]), qexo::Imm(1)})
                    .Emit(0x0A, {qexo::Imm(b), qexo::Reg(3)})
                    .Emit(0x2C, {qexo::Imm(b), qexo::Reg(0), qexo::Reg(1), qexo::Reg(2)})
                    .Emit(0x8F, {qexo::Reg(1), qexo::Reg(7)})
                    .Emit(0x62, {qexo::Imm(-12345)})
                    .Emit(0x4E, {qexo::Target("end")})
                    .Emit(0xA7, {qexo::Reg(2), qexo::Target("top")})
                    .Emit(0x64);
            }
            // Every block jumps forward to this label, so it has to be placed before Finish is
            // called. Three blocks of ten instructions and this last one make 31 per method.
            code.Label("end").Emit(0x64);
            qexo::CodeSpec code_spec;
            // Six registers plus two arguments make eight, numbered 0 to 7. The code above uses
            // Reg(7), so the sum must not shrink.
            code_spec.num_vregs = 6;
            code_spec.num_args = 2;
            code_spec.instructions = code.Finish();
            qexo::MethodSpec method;
            method.ref = methods[n];
            method.class_idx = class_idx;
            method.proto_idx = proto;
            method.name = w.AddString("method_" + std::to_string(m));
            method.code = w.AddCode(code_spec);
            std::vector<uint8_t> debug(DEBUG_INFO_BYTES);
            for (uint32_t k = 0; k < DEBUG_INFO_BYTES; ++k) {
                // Varies the bytes within a method and between neighbours: n + k = 7 gives 259,
                // stored as 3.
                debug[k] = static_cast<uint8_t>((n + k) * 37);
            }
            method.debug_info = w.AddBlob(debug);
            // Counts instructions only, so that main can print their share of the file.
            code_bytes += code_spec.instructions.size();
            spec.methods.push_back(method);
        }
        w.AddClass(spec);
    }
    qexo::Image image;
    if (!w.Build(&image)) {
        std::cerr << "writer: " << w.Errors().front() << std::endl;
        std::exit(1);
    }
    return image;
}

// Prints the verifier's messages when the file unexpectedly fails.
class StderrLogger : public qolma::Logger {
public:
    StderrLogger() : Logger(DEBUG, ALL_COMPONENTS, false) {}
    void WriteLine(Level, Component, const std::string& line) override { std::cerr << line << std::endl; }
};

void BM_Verify(benchmark::State& state)
{
    for (auto _ : state) {
        // The timed call runs without the logger. Only after a failure is the file verified again
        // with one installed, to show the reasons; it is uninstalled before the local object goes
        // away.
        bool ok = Verify(g_path);
        if (!ok) {
            StderrLogger logger;
            qolma::Logger::Install(&logger);
            Verify(g_path);
            qolma::Logger::Install(nullptr);
            state.SkipWithError("the large file failed verification");
            break;
        }
        benchmark::DoNotOptimize(ok);
    }
    // Source of the bytes_per_second counter that main reads. Both benchmarks count the full file
    // size, so their rates can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_size));
}
// UseRealTime also appends "/real_time" to the benchmark's name, and main looks the result up
// under that name.
BENCHMARK(BM_Verify)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Adler32(benchmark::State& state)
{
    int fd = ::open(g_path.c_str(), O_RDONLY);
    // The mapping stays valid after the descriptor is closed.
    void* map = ::mmap(nullptr, g_size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    const auto* bytes = static_cast<const Bytef*>(map);
    for (auto _ : state) {
        // 1 is the starting value of an Adler-32 sum. The pointer and the length move by the same
        // 12 bytes, so the sum ends exactly at the end of the file.
        uLong sum = adler32(1, bytes + 12, static_cast<uInt>(g_size - 12));
        benchmark::DoNotOptimize(sum);
    }
    ::munmap(map, g_size);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_size));
}
BENCHMARK(BM_Adler32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "qexo_bench_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so dir holds the real name only after this call.
    if (::mkdtemp(dir.data()) == nullptr) {
        return 1;
    }
    g_path = dir + "/large.qexo";
    qexo::Image image = MakeLargeFile();
    // Must be read before the image's bytes are dropped below.
    g_size = image.bytes.size();
    if (!image.WriteTo(g_path)) {
        return 1;
    }
    std::printf("file: %zu bytes, %u methods, %zu bytes of instructions (%.0f%%)\n", g_size,
                NUM_CLASSES * METHODS_PER_CLASS, code_bytes, 100.0 * static_cast<double>(code_bytes) / g_size);
    image.bytes.clear();
    // clear alone would keep the allocation; this asks for the memory back before anything is
    // measured.
    image.bytes.shrink_to_fit();

    MIVO::bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double verify = reporter.Counter("BM_Verify/real_time", "bytes_per_second");
    double floor = reporter.Counter("BM_Adler32/real_time", "bytes_per_second");
    // The ratio needs both rates, and the test also rules out a division by zero. With 1500 MB/s
    // against 3000 MB/s the ratio is 0.500, which just meets the target.
    if (verify > 0 && floor > 0) {
        std::printf("Verify %.1f MB/s, adler32 %.1f MB/s, ratio %.3f (target >= 0.5)\n", verify / 1e6, floor / 1e6,
                    verify / floor);
    }
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
