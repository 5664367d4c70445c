// Parcel encode+decode against protobuf-lite and a memcpy floor, sptr
// against std::shared_ptr, and UTF-8 to UTF-16 against ICU. Prints the
// ratios after the table.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <unicode/ustring.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "parcel.h"
#include "record.pb.h"
#include "refbase.h"
#include "unicode_ex.h"

namespace {

// Times one fixed record through three encoders, reference copies through two pointer types and
// text through two UTF-8 decoders, then compares the times. The record benchmarks encode in and
// decode into out inside the timed loop, and Check compares the two after it. The macros register
// rows under names that main later rebuilds as strings, with thread and argument suffixes, while
// RunOf adds the repetition suffix. Those lookups go to the collector that main hands to the
// library, so a changed registration needs the same change there, and ratios can be printed only
// once the runs are over.
struct Record {
    int32_t i[4];
    int64_t l[2];
    bool flag;
    double real;
    std::string shortText;
    std::string longText;
    std::u16string wideText;
    std::vector<int32_t> values;
    std::vector<uint8_t> blob;
};

// The contents are fixed, so the three record benchmarks carry the same fields and sizes. The
// integers mix signs and widths: i[3] is the largest int32_t, and l[0] does not fit in 32 bits.
Record MakeRecord()
{
    Record r;
    r.i[0] = 1;
    r.i[1] = -2;
    r.i[2] = 300000;
    r.i[3] = 0x7FFFFFFF;
    r.l[0] = 1234567890123LL;
    r.l[1] = -5;
    r.flag = true;
    r.real = 3.25;
    r.shortText = std::string(16, 's');
    r.longText = std::string(64, 'l');
    r.wideText = std::u16string(16, u'\u4e2d');
    for (int k = 0; k < 32; ++k) {
        // Gives -7 for k = 0 up to 30993 for k = 31.
        r.values.push_back(k * 1000 - 7);
    }
    r.blob.assign(256, 0xA5);
    return r;
}

// Called after the timed loop, so the comparison is not measured. A difference marks the run as
// failed and lets the program go on. An exact != on real works because 3.25 has an exact binary
// form and no arithmetic touches it.
void Check(benchmark::State& state, const Record& in, const Record& out)
{
    if (out.values != in.values || out.longText != in.longText || out.wideText != in.wideText ||
        out.blob != in.blob || out.l[1] != in.l[1] || out.real != in.real) {
        state.SkipWithError("decoded record differs");
    }
}

void BM_RecordParcel(benchmark::State& state)
{
    const Record in = MakeRecord();
    // Starting out at full size gives its strings and vectors their capacity before the first
    // iteration.
    Record out = MakeRecord();
    MIVO::Parcel parcel;
    for (auto _ : state) {
        // Moves the write position back to the start, so that one parcel serves all iterations
        // instead of growing with each.
        parcel.RewindWrite(0);
        parcel.WriteInt32(in.i[0]);
        parcel.WriteInt32(in.i[1]);
        parcel.WriteInt32(in.i[2]);
        parcel.WriteInt32(in.i[3]);
        parcel.WriteInt64(in.l[0]);
        parcel.WriteInt64(in.l[1]);
        parcel.WriteBool(in.flag);
        parcel.WriteDouble(in.real);
        parcel.WriteString(in.shortText);
        parcel.WriteString(in.longText);
        parcel.WriteString16(in.wideText);
        parcel.WriteInt32Vector(in.values);
        parcel.WriteBuffer(in.blob.data(), in.blob.size());

        // The reads below must keep the order of the writes above: the calls name no field, so a
        // swapped pair would take the wrong bytes.
        parcel.RewindRead(0);
        parcel.ReadInt32(out.i[0]);
        parcel.ReadInt32(out.i[1]);
        parcel.ReadInt32(out.i[2]);
        parcel.ReadInt32(out.i[3]);
        parcel.ReadInt64(out.l[0]);
        parcel.ReadInt64(out.l[1]);
        parcel.ReadBool(out.flag);
        parcel.ReadDouble(out.real);
        parcel.ReadString(out.shortText);
        parcel.ReadString(out.longText);
        parcel.ReadString16(out.wideText);
        parcel.ReadInt32Vector(&out.values);
        // The blob's length is not read from the parcel; the caller supplies the 256 bytes from
        // in. The result is a bare pointer, so the next line copies the bytes into out, which then
        // owns them as in the other record rows.
        const uint8_t* blob = parcel.ReadUnpadBuffer(in.blob.size());
        out.blob.assign(blob, blob + in.blob.size());
        // Makes the compiler treat out as used, so that it cannot drop the decoding as dead work.
        benchmark::DoNotOptimize(out);
    }
    Check(state, in, out);
}

void BM_RecordProtobufLite(benchmark::State& state)
{
    const Record in = MakeRecord();
    Record out = MakeRecord();
    // Both messages and the wire string live outside the loop, so memory they gained in one pass
    // can be used again in the next.
    mivo::bench::Record message;
    mivo::bench::Record decoded;
    std::string wire;
    for (auto _ : state) {
        message.set_i0(in.i[0]);
        message.set_i1(in.i[1]);
        message.set_i2(in.i[2]);
        message.set_i3(in.i[3]);
        message.set_l0(in.l[0]);
        message.set_l1(in.l[1]);
        message.set_flag(in.flag);
        message.set_real(in.real);
        message.set_short_text(in.shortText);
        message.set_long_text(in.longText);
        // The UTF-16 units travel as raw bytes with no conversion: 16 units become 32 bytes here,
        // and the decode side divides by 2 to get 16 back.
        message.set_wide_text(reinterpret_cast<const char*>(in.wideText.data()), in.wideText.size() * 2);
        message.mutable_values()->Assign(in.values.begin(), in.values.end());
        message.set_blob(in.blob.data(), in.blob.size());
        message.SerializeToString(&wire);

        // Parsing clears decoded first, so the repeated field holds 32 values after each pass
        // rather than growing by 32.
        decoded.ParseFromString(wire);
        out.i[0] = decoded.i0();
        out.i[1] = decoded.i1();
        out.i[2] = decoded.i2();
        out.i[3] = decoded.i3();
        out.l[0] = decoded.l0();
        out.l[1] = decoded.l1();
        out.flag = decoded.flag();
        out.real = decoded.real();
        out.shortText = decoded.short_text();
        out.longText = decoded.long_text();
        const std::string& wide = decoded.wide_text();
        out.wideText.assign(reinterpret_cast<const char16_t*>(wide.data()), wide.size() / 2);
        out.values.assign(decoded.values().begin(), decoded.values().end());
        out.blob.assign(decoded.blob().begin(), decoded.blob().end());
        benchmark::DoNotOptimize(out);
    }
    Check(state, in, out);
}

// The same fields copied into and out of a preallocated array.
void BM_RecordMemcpyFloor(benchmark::State& state)
{
    const Record in = MakeRecord();
    Record out = MakeRecord();
    // One pass packs 537 bytes: 16 + 16 + 1 + 8 for the numbers and flag, 16 + 64 + 32 for the
    // texts, 128 for the values and 256 for the blob. put has no bounds check, so a larger record
    // must still fit in 4096.
    std::vector<uint8_t> storage(4096);
    for (auto _ : state) {
        uint8_t* w = storage.data();
        // Packs without padding, so real lands at offset 33. Going through memcpy is what makes
        // such an unaligned position legal on both sides.
        auto put = [&w](const void* p, size_t n) {
            memcpy(w, p, n);
            w += n;
        };
        put(in.i, sizeof(in.i));
        put(in.l, sizeof(in.l));
        put(&in.flag, sizeof(in.flag));
        put(&in.real, sizeof(in.real));
        put(in.shortText.data(), in.shortText.size());
        put(in.longText.data(), in.longText.size());
        put(in.wideText.data(), in.wideText.size() * 2);
        put(in.values.data(), in.values.size() * sizeof(int32_t));
        put(in.blob.data(), in.blob.size());
        // A compiler barrier between the encode and decode halves; it asks for pending memory
        // writes to be treated as observed.
        benchmark::ClobberMemory();

        const uint8_t* r = storage.data();
        auto get = [&r](void* p, size_t n) {
            memcpy(p, r, n);
            r += n;
        };
        get(out.i, sizeof(out.i));
        get(out.l, sizeof(out.l));
        get(&out.flag, sizeof(out.flag));
        get(&out.real, sizeof(out.real));
        // No lengths are stored, so the decode half takes them from in and must advance r by hand
        // where it does not go through get.
        out.shortText.assign(reinterpret_cast<const char*>(r), in.shortText.size());
        r += in.shortText.size();
        out.longText.assign(reinterpret_cast<const char*>(r), in.longText.size());
        r += in.longText.size();
        // get writes raw memory, so the elements have to exist first. With out already at 16 units
        // the resize changes nothing.
        out.wideText.resize(in.wideText.size());
        get(&out.wideText[0], in.wideText.size() * 2);
        out.values.resize(in.values.size());
        get(out.values.data(), in.values.size() * sizeof(int32_t));
        out.blob.assign(r, r + in.blob.size());
        benchmark::DoNotOptimize(out);
    }
    Check(state, in, out);
}

// Runs of about 30 ns a record swing by a third on a loaded machine: the
// record rows are compared by the fastest of ten repetitions, each
// side's, as load only ever adds time.
constexpr int kRecordRepetitions = 10;
// Repetitions(10) adds "/repeats:10" to the row name, which is the suffix RunOf builds from the
// same constant.
BENCHMARK(BM_RecordParcel)->Repetitions(kRecordRepetitions);
BENCHMARK(BM_RecordProtobufLite)->Repetitions(kRecordRepetitions);
BENCHMARK(BM_RecordMemcpyFloor)->Repetitions(kRecordRepetitions);

// ---- Strong references -------------------------------------------------

class Counted : public MIVO::RefBase {
public:
    int payload = 0;
};

// A Ptr to a new Counted, for either pointer type.
template <typename Ptr>
Ptr MakeCounted()
{
    // The choice is made per instantiation. make_shared puts the object and its control block in
    // one allocation, while the other branch hands a new object to the pointer's constructor.
    if constexpr (std::is_same_v<Ptr, std::shared_ptr<Counted>>) {
        return std::make_shared<Counted>();
    } else {
        return Ptr(new Counted());
    }
}

// The two overloads give both pointer types one spelling, so the copy templates need no branch on
// Ptr.
const Counted* Raw(const MIVO::sptr<Counted>& p) { return p.GetRefPtr(); }
const Counted* Raw(const std::shared_ptr<Counted>& p) { return p.get(); }

// Every thread copies the one process-wide object.
template <typename Ptr>
void BM_CopySharedObject(benchmark::State& state)
{
    // A function-local static exists once per instantiation, so Sptr and SharedPtr have separate
    // objects. Its initialisation is thread-safe, and after it all threads of a run change the
    // same count.
    static const Ptr source = MakeCounted<Ptr>();
    for (auto _ : state) {
        // The copy dies at the end of the body, so an iteration is one acquire and one release.
        // source keeps its own reference, so the object is never destroyed inside the loop.
        Ptr copy = source;
        benchmark::DoNotOptimize(Raw(copy));
    }
}

// Every thread copies an object of its own.
template <typename Ptr>
void BM_CopyOwnObject(benchmark::State& state)
{
    // The library calls the function once per thread, so this local gives each thread its own
    // object and count.
    const Ptr source = MakeCounted<Ptr>();
    for (auto _ : state) {
        Ptr copy = source;
        benchmark::DoNotOptimize(Raw(copy));
    }
}

using Sptr = MIVO::sptr<Counted>;
using SharedPtr = std::shared_ptr<Counted>;
// Name replaces the template's generated name; UseRealTime and Threads then append to it, as in
// "BM_SptrCopySharedObject/real_time/threads:8". main spells out that same form.
BENCHMARK_TEMPLATE(BM_CopySharedObject, Sptr)->Name("BM_SptrCopySharedObject")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CopySharedObject, SharedPtr)
    ->Name("BM_SharedPtrCopySharedObject")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_CopyOwnObject, Sptr)->Name("BM_SptrCopyOwnObject")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CopyOwnObject, SharedPtr)->Name("BM_SharedPtrCopyOwnObject")->Threads(1)->Threads(8)->UseRealTime();

// ---- UTF-8 to UTF-16 ---------------------------------------------------

std::string Repeat(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Any kind other than 0 and 1 selects emoji. The texts are built on first use and then shared, so
// returning a reference is valid for later calls.
const std::string& Text(int kind)
{
    static const std::string ascii = Repeat("The quick brown fox jumps over the lazy dog. ", 24);
    // The literal is split after \x9f because a hex escape takes in all hex digits that follow,
    // and the letter e is one.
    static const std::string mixed = Repeat("Stra\xc3\x9f" "e caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87\xe6\xb5\x8b\xe8\xaf\x95 ", 40);
    static const std::string emoji = Repeat("\xf0\x9f\x98\x80\xf0\x9f\x9a\x80 ok ", 80);
    return kind == 0 ? ascii : (kind == 1 ? mixed : emoji);
}

void BM_Utf8ToUtf16Ours(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(0)));
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so the byte count is enough,
    // plus one for a terminator.
    std::vector<char16_t> out(text.size() + 1);
    for (auto _ : state) {
        char16_t* end = MIVO::Utf8ToUtf16(text.data(), text.size(), out.data(), out.size());
        benchmark::DoNotOptimize(end);
    }
    // Both converters report input bytes, not units written, so their throughput columns can be
    // compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Utf8ToUtf16Icu(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(0)));
    std::vector<UChar> out(text.size() + 1);
    for (auto _ : state) {
        int32_t length = 0;
        // Reset for each call, since ICU functions return at once when the status passed in
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
            static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The argument is the kind given to Text and also becomes the name suffix, as in
// "BM_Utf8ToUtf16Ours/2".
BENCHMARK(BM_Utf8ToUtf16Ours)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Utf8ToUtf16Icu)->Arg(0)->Arg(1)->Arg(2);

// The run a ratio uses: the fastest repetition by real time when the row
// repeats, else its one run.
const benchmark::BenchmarkReporter::Run* RunOf(const MIVO::bench::RunCollector& runs, const std::string& name)
{
    // "BM_RecordParcel" is looked up as "BM_RecordParcel/repeats:10". The pointer and text rows
    // have no such name, so they fall through to the plain lookup.
    const auto* fastest = runs.Fastest(name + "/repeats:" + std::to_string(kRecordRepetitions),
                                       &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    return fastest != nullptr ? fastest : runs.Find(name);
}

// Prints the speed-up of ours over peer by real time per iteration.
void PrintRatio(const MIVO::bench::RunCollector& runs, const std::string& label, const std::string& ours,
                const std::string& peer)
{
    const auto* a = RunOf(runs, ours);
    const auto* b = RunOf(runs, peer);
    // A row left out by a benchmark filter has no run, and a time of zero cannot be a divisor; in
    // both cases the line is skipped.
    if (a == nullptr || b == nullptr || a->GetAdjustedRealTime() <= 0) {
        return;
    }
    // The peer's time is divided by ours: 30 ns against 20 ns prints 1.50x.
    printf("%-48s %6.2fx  (%s / %s)\n", label.c_str(), b->GetAdjustedRealTime() / a->GetAdjustedRealTime(),
           peer.c_str(), ours.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector reporter;
    // The collector has to see the runs before the calls below, which read their times from it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nSpeed-up of ours over the peer (above 1 = ours faster):\n");
    PrintRatio(reporter, "parcel vs protobuf-lite", "BM_RecordParcel", "BM_RecordProtobufLite");
    PrintRatio(reporter, "parcel vs memcpy floor", "BM_RecordParcel", "BM_RecordMemcpyFloor");
    // These strings must match the Threads(1) and Threads(8) registrations.
    for (const char* threads : {"1", "8"}) {
        const std::string suffix = std::string("/real_time/threads:") + threads;
        PrintRatio(reporter, std::string("sptr vs shared_ptr, one object, threads ") + threads,
            "BM_SptrCopySharedObject" + suffix, "BM_SharedPtrCopySharedObject" + suffix);
        PrintRatio(reporter, std::string("sptr vs shared_ptr, own object, threads ") + threads,
            "BM_SptrCopyOwnObject" + suffix, "BM_SharedPtrCopyOwnObject" + suffix);
    }
    const char* kinds[] = {"ASCII", "Latin/CJK", "emoji"};
    // The order of kinds has to follow the selection in Text, since the index serves both as label
    // and as name suffix.
    for (int kind = 0; kind < 3; ++kind) {
        PrintRatio(reporter, std::string("UTF-8 to UTF-16 vs ICU, ") + kinds[kind],
            "BM_Utf8ToUtf16Ours/" + std::to_string(kind), "BM_Utf8ToUtf16Icu/" + std::to_string(kind));
    }
    benchmark::Shutdown();
    return 0;
}
