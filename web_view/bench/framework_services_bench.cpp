// The framework services against their bare peers, ratios printed at the
// end: the web state of 50 entries written and read back through the
// serializer against the same items written and read with a bare pickle.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/pickle.h"
#include "mivo_bench/run_collector.h"
#include "port/cef/libcef/browser/navigation_state_serializer.h"

namespace {

constexpr int kEntries = 50;

struct Item {
    std::string url, referrer, page_state;
    std::u16string title;
};

std::vector<Item> Items()
{
    std::vector<Item> items;
    for (int i = 0; i < kEntries; ++i) {
        Item item;
        item.url = "https://bench.test.invalid/page/" + std::to_string(i) + "?q=" + std::string(20, 'x');
        item.referrer = "https://bench.test.invalid/page/" + std::to_string(i - 1);
        item.title = u"Page \u4e2d " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        content::FrameState top;
        top.url = item.url;
        top.referrer = {item.referrer, content::kReferrerPolicyStrictOriginWhenCrossOrigin};
        top.item_sequence_number = i + 1;
        item.page_state = content::PageState::CreateFromFrame(top).ToEncodedData();
        items.push_back(item);
    }
    return items;
}

void BM_WebStateWriteRead(benchmark::State& state)
{
    logging::SetLogSink([](logging::LogSeverity, const char*, int, const std::string&) {});
    content::NavigationController source(nullptr);
    std::vector<std::unique_ptr<content::NavigationEntry>> entries;
    for (const Item& item : Items()) {
        std::unique_ptr<content::NavigationEntry> e = content::NavigationEntry::Create();
        e->SetPageState(content::PageState::CreateFromEncodedData(item.page_state), nullptr);
        e->SetTitle(item.title);
        e->SetHttpStatusCode(200);
        entries.push_back(std::move(e));
    }
    source.Restore(kEntries - 1, content::RestoreType::kRestored, &entries);
    for (auto _ : state) {
        CefRefPtr<CefBinaryValue> record = NavigationStateSerializer::WriteNavigationEntries(source);
        content::NavigationController target(nullptr);
        if (!NavigationStateSerializer::RestoreNavigationEntries(target, record)) state.SkipWithError("restore");
        benchmark::DoNotOptimize(target.GetEntryCount());
    }
    logging::SetLogSink(nullptr);
}

// The same twelve items per entry with a bare pickle: written, copied into
// a binary value, copied out and read into strings.
void BM_RawPickleWriteRead(benchmark::State& state)
{
    std::vector<Item> items = Items();
    for (auto _ : state) {
        base::Pickle p;
        p.WriteInt(kEntries);
        p.WriteInt(kEntries - 1);
        for (const Item& item : items) {
            p.WriteString(item.url);
            p.WriteString(item.url);
            p.WriteString(item.referrer);
            p.WriteInt(6);
            p.WriteString16(item.title);
            p.WriteString(item.page_state);
            p.WriteBool(false);
            p.WriteString(item.url);
            p.WriteString("");
            p.WriteBool(false);
            p.WriteInt64(13300000000000000);
            p.WriteInt(200);
        }
        CefRefPtr<CefBinaryValue> record = CefBinaryValue::Create(p.data(), p.size());
        std::vector<uint8_t> bytes(record->GetSize());
        record->GetData(bytes.data(), bytes.size(), 0);
        base::Pickle read(bytes.data(), bytes.size());
        base::PickleIterator it(read);
        int count = 0, index = 0;
        it.ReadInt(&count);
        it.ReadInt(&index);
        std::vector<Item> out(static_cast<size_t>(count));
        for (Item& item : out) {
            std::string skip;
            int n = 0;
            bool flag = false;
            int64_t time = 0;
            it.ReadString(&item.url);
            it.ReadString(&skip);
            it.ReadString(&item.referrer);
            it.ReadInt(&n);
            it.ReadString16(&item.title);
            it.ReadString(&item.page_state);
            it.ReadBool(&flag);
            it.ReadString(&skip);
            it.ReadString(&skip);
            it.ReadBool(&flag);
            it.ReadInt64(&time);
            it.ReadInt(&n);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void PrintRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer, double limit)
{
    const auto* s = c.Find(subject);
    const auto* p = c.Find(peer);
    if (!s || !p) {
        std::printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    double ratio = s->GetAdjustedRealTime() / p->GetAdjustedRealTime();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

BENCHMARK(BM_WebStateWriteRead)->UseRealTime()->Iterations(2000)->Repetitions(3);
BENCHMARK(BM_RawPickleWriteRead)->UseRealTime()->Iterations(2000)->Repetitions(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintRatio(collector, "BM_WebStateWriteRead/iterations:2000/repeats:3/real_time_median",
               "BM_RawPickleWriteRead/iterations:2000/repeats:3/real_time_median", 1.2);
    return 0;
}
