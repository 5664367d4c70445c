// The framework services against their bare peers, ratios printed at the
// end: the platform certificate verifier against a bare OpenSSL loop that
// rebuilds its store from the same bundle per call; the web state of 50
// entries written and read back through the serializer against the same
// record (checked byte for byte) written and read in place with a bare
// pickle; the in-process client key's
// RSA-PSS signature against a bare EVP_DigestSign of the same input.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/pickle.h"
#include "mivo_bench/run_collector.h"
#include "port/cef/libcef/browser/navigation_state_serializer.h"
#include "net/base/net_errors.h"
#include "port/cef/libcef/browser/alloy/alloy_ssl_platform_key.h"
#include "port/net/cert/cert_verify_proc_mivo.h"

namespace {

// WriteRaw also records kEntries - 1 = 49 as the current index, the same value Restore gets, so
// count and index change together on both sides.
constexpr int kEntries = 50;
// The same value goes into each entry through SetTimestamp and into the bare record through
// WriteInt64. If they differed, the byte check would end the benchmark.
constexpr int64_t kTimestamp = 13300000000000000;
// Rounds of each side, alternating: the heap-heavy restore is the side a
// busy machine slows most, and each round is short.
constexpr int kWebStateRounds = 9;

// Plain values for one entry. They are the input of both writers, and the bare reader fills the
// same struct, so it has real strings to allocate.
struct Item {
    std::string url, referrer, page_state;
    std::u16string title;
};

// Takes nothing from outside, so each call yields equal entries. The byte check relies on this,
// since it calls Items() a second time instead of sharing the first list.
std::vector<Item> Items()
{
    std::vector<Item> items;
    for (int i = 0; i < kEntries; ++i) {
        Item item;
        item.url = "https://bench.test.invalid/page/" + std::to_string(i) + "?q=" + std::string(20, 'x');
        item.referrer = "https://bench.test.invalid/page/" + std::to_string(i - 1);
        // The letter cycles through A to Z, so i = 27 gives B. Each title is 8 UTF-16 units long.
        item.title = u"Page \u4e2d " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        content::FrameState top;
        top.url = item.url;
        top.referrer = {item.referrer, content::kReferrerPolicyStrictOriginWhenCrossOrigin};
        top.item_sequence_number = i + 1;
        // The referrer reaches the navigation entry only inside this encoded page state;
        // BM_WebStateWriteRead makes no separate call for it.
        item.page_state = content::PageState::CreateFromFrame(top).ToEncodedData();
        items.push_back(item);
    }
    return items;
}

// Size of one string in the pickle: a 4-byte length, then the bytes rounded up to a multiple of 4.
// Length 5 takes 4 + 8 = 12 and length 0 takes 4.
size_t StringBytes(size_t length) { return 4 + ((length + 3) & ~static_cast<size_t>(3)); }

// The same twelve items per entry with a bare pickle, sized once as the
// serializer sizes its own.
void WriteRaw(const std::vector<Item>& items, base::Pickle* p)
{
    // The two leading ints, count and current index, take 4 bytes each.
    size_t bytes = 8;
    for (const Item& item : items) {
        // StringBytes wants bytes, and title.size() counts 2-byte units, hence the doubling: an
        // 8-unit title is 16 bytes, or 20 with its length.
        bytes += 3 * StringBytes(item.url.size()) + StringBytes(item.referrer.size()) +
                 StringBytes(item.title.size() * 2) + StringBytes(item.page_state.size()) + StringBytes(0) + 5 * 4 + 8;
    }
    // One allocation up front keeps regrowth and copying out of the timed loop, where it would be
    // charged to the peer.
    p->Reserve(bytes);
    p->WriteInt(kEntries);
    p->WriteInt(kEntries - 1);
    for (const Item& item : items) {
        // The order of these writes is the record format. The byte check compares it with the
        // serializer's output, and the reads in BM_RawPickleWriteRead must follow it item by item.
        p->WriteString(item.url);
        p->WriteString(item.url);
        p->WriteString(item.referrer);
        p->WriteInt(content::kReferrerPolicyStrictOriginWhenCrossOrigin);
        p->WriteString16(item.title);
        p->WriteString(item.page_state);
        p->WriteBool(false);
        p->WriteString(item.url);
        p->WriteString("");
        p->WriteBool(false);
        p->WriteInt64(kTimestamp);
        p->WriteInt(200);
    }
}

std::string RawRecord(const std::vector<Item>& items)
{
    base::Pickle p;
    WriteRaw(items, &p);
    // Built from pointer and size, so zero bytes inside the record do not cut it short and the
    // comparison covers its full length.
    return std::string(static_cast<const char*>(p.data()), p.size());
}

void BM_WebStateWriteRead(benchmark::State& state)
{
    // An empty sink drops log messages, so the loop is not charged for printing them.
    logging::SetLogSink([](logging::LogSeverity, const char*, int, const std::string&) {});
    content::NavigationController source(nullptr);
    std::vector<std::unique_ptr<content::NavigationEntry>> entries;
    for (const Item& item : Items()) {
        std::unique_ptr<content::NavigationEntry> e = content::NavigationEntry::Create();
        e->SetPageState(content::PageState::CreateFromEncodedData(item.page_state), nullptr);
        e->SetTitle(item.title);
        e->SetOriginalRequestURL(item.url);
        e->SetTimestamp(kTimestamp);
        e->SetHttpStatusCode(200);
        entries.push_back(std::move(e));
    }
    // The list is handed over by pointer after all entries are filled in. The index 49 selects the
    // last one.
    source.Restore(kEntries - 1, content::RestoreType::kRestored, &entries);
    // Both sides must write the same bytes, or the peer would measure
    // something else.
    CefRefPtr<CefBinaryValue> mine = NavigationStateSerializer::WriteNavigationEntries(source);
    if (!mine || RawRecord(Items()) != std::string(static_cast<const char*>(mine->GetRawData()), mine->GetSize())) {
        state.SkipWithError("the two records differ");
        return;
    }
    for (auto _ : state) {
        CefRefPtr<CefBinaryValue> record = NavigationStateSerializer::WriteNavigationEntries(source);
        // A fresh controller per iteration makes each restore start empty. Its construction and
        // destruction, with all 50 entries, are part of the measured time.
        content::NavigationController target(nullptr);
        if (!NavigationStateSerializer::RestoreNavigationEntries(target, record)) state.SkipWithError("restore");
        benchmark::DoNotOptimize(target.GetEntryCount());
    }
    logging::SetLogSink(nullptr);
}

// Written into a binary value, then read in place from it into strings,
// as the serializer reads; the items it drops are read without a copy.
void BM_RawPickleWriteRead(benchmark::State& state)
{
    // Built once outside the loop, so only writing and reading are timed, as on the other side
    // where the source controller is ready beforehand.
    std::vector<Item> items = Items();
    for (auto _ : state) {
        base::Pickle p;
        WriteRaw(items, &p);
        CefRefPtr<CefBinaryValue> record = CefBinaryValue::Create(p.data(), p.size());
        base::PickleIterator it;
        int count = 0, index = 0;
        // The chain stops at the first failure, so count is used as a size only after the record
        // was accepted and the count read.
        if (!base::PickleIterator::OverRecord(record->GetRawData(), record->GetSize(), &it) || !it.ReadInt(&count) ||
            !it.ReadInt(&index)) {
            state.SkipWithError("read");
            break;
        }
        std::vector<Item> out(static_cast<size_t>(count));
        for (Item& item : out) {
            // Scratch targets for items that Item has no field for. n takes both the referrer
            // policy and the status, and flag takes both bools, because their values are not used.
            const char* skip = nullptr;
            size_t length = 0;
            std::string original_url, base_url;
            int n = 0;
            bool flag = false;
            int64_t time = 0;
            it.ReadString(&item.url);
            // This is the second copy of the url. ReadData yields only a pointer and a length, so
            // passing over it costs no string.
            it.ReadData(&skip, &length);
            it.ReadString(&item.referrer);
            it.ReadInt(&n);
            it.ReadString16(&item.title);
            it.ReadString(&item.page_state);
            it.ReadBool(&flag);
            it.ReadString(&original_url);
            it.ReadString(&base_url);
            it.ReadBool(&flag);
            it.ReadInt64(&time);
            it.ReadInt(&n);
            benchmark::DoNotOptimize(original_url.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// Set by MakeChain, read by both certificate benchmarks, and deleted from disk at the end of main.
std::string g_dir;

// A file that cannot be opened gives an empty string, not an error; the caller notices only when
// no certificate comes out of it.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A root, an intermediate and a leaf made with the openssl tool; the
// bundle is the system's with the root added.
bool MakeChain()
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/framework_services_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    g_dir = tmpl;
    // std::system starts a new shell each time, so each command has to change directory itself
    // before using the relative file names.
    const std::string d = "cd " + g_dir + " && ";
    // -nodes leaves the private keys unencrypted; otherwise openssl would stop and ask for a
    // passphrase.
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // step reads it. CA:TRUE is what lets the intermediate act as issuer of the leaf.
    std::ofstream(g_dir + "/ca.ext") << "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n";
    // The DNS name has to match the host name passed to Verify in BM_CertVerifyProcMIVO.
    std::ofstream(g_dir + "/leaf.ext") << "basicConstraints=CA:FALSE\nsubjectAltName=DNS:www.test.invalid\n";
    // The order matters: the root signs the intermediate, the intermediate signs the leaf, and the
    // bundle needs root.pem to exist.
    const char* steps[] = {
        "openssl req -x509 -keyout root.key -out root.pem -subj /CN=Bench-Root -days 30 "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign",
        "openssl req -keyout inter.key -out inter.csr -subj /CN=Bench-Intermediate",
        "openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -days 30 -extfile ca.ext -out inter.pem",
        "openssl req -keyout leaf.key -out leaf.csr -subj /CN=www.test.invalid",
        "openssl x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key -days 30 -extfile leaf.ext -out leaf.pem",
        "mkdir -p etc/ssl/certs && cat /etc/ssl/certs/ca-certificates.crt root.pem > etc/ssl/certs/cacert.pem",
    };
    for (const char* step : steps) {
        // The parentheses make the later redirect apply to the whole step. Without them, the last
        // step's cat would send its output to /dev/null and leave cacert.pem empty.
        std::string command = d + "(" + step + ")";
        // "openssl req" is 11 characters, so the key options land right after it: "openssl req
        // -keyout leaf.key" becomes "openssl req -newkey ec ... -nodes -keyout leaf.key". The
        // "openssl x509 -req" steps do not match and stay as they are.
        if (command.find("openssl req") != std::string::npos) command.insert(command.find("openssl req") + 11, " " + key);
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return false;
    }
    setenv("MIVO_WEB_ADAPTER_ROOT", g_dir.c_str(), 1);
    return true;
}

void BM_CertVerifyProcMIVO(benchmark::State& state)
{
    std::vector<std::string> der;
    // Leaf first, then its issuer. The root is left out of the chain, so it has to come from the
    // bundle.
    for (const char* f : {"leaf.pem", "inter.pem"}) {
        for (const std::string& one : net::X509Certificate::DERChainFromPEM(ReadAll(g_dir + "/" + f))) der.push_back(one);
    }
    std::shared_ptr<net::X509Certificate> chain = net::X509Certificate::CreateFromDERCertChain(der);
    // Built once outside the loop, so whatever it keeps between calls counts in its favour, while
    // the peer starts from nothing each time.
    net::CertVerifyProcMIVO proc(nullptr);
    logging::SetLogSink([](logging::LogSeverity, const char*, int, const std::string&) {});
    for (auto _ : state) {
        net::CertVerifyResult result;
        if (!chain || proc.Verify(*chain, "www.test.invalid", 0, &result) != 0) state.SkipWithError("verify");
    }
    logging::SetLogSink(nullptr);
}

void BM_OpenSSLStoreAndVerify(benchmark::State& state)
{
    std::string bundle = g_dir + "/etc/ssl/certs/cacert.pem";
    // Returns null when the file cannot be opened or parsed. The caller owns the certificate.
    auto load = [](const std::string& path) {
        FILE* f = fopen(path.c_str(), "r");
        X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
        if (f) fclose(f);
        return x;
    };
    X509* leaf = load(g_dir + "/leaf.pem");
    X509* inter = load(g_dir + "/inter.pem");
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    // The push takes no reference. That is why sk_X509_free below releases only the stack and
    // inter gets its own X509_free.
    sk_X509_push(untrusted, inter);
    for (auto _ : state) {
        X509_STORE* store = X509_STORE_new();
        // Set before X509_STORE_CTX_init, which takes over the store's parameters at that moment.
        X509_VERIFY_PARAM_set_flags(X509_STORE_get0_param(store), X509_V_FLAG_PARTIAL_CHAIN);
        // The lookup belongs to the store and goes away with X509_STORE_free.
        X509_LOOKUP* file = X509_STORE_add_lookup(store, X509_LOOKUP_file());
        // Parses the full system bundle again in each iteration; this is the work the benchmark is
        // meant to include.
        X509_load_cert_file(file, bundle.c_str(), X509_FILETYPE_PEM);
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, store, leaf, untrusted);
        if (X509_verify_cert(ctx) != 1) state.SkipWithError("verify");
        // The context points to the store without holding a reference, so it is freed first.
        X509_STORE_CTX_free(ctx);
        X509_STORE_free(store);
    }
    sk_X509_free(untrusted);
    X509_free(inter);
    X509_free(leaf);
}

// The handshake's CertificateVerify input is a 64-byte pad, a context
// string and a transcript hash: about 130 bytes.
EVP_PKEY* g_rsa = nullptr;
// Only the length matters for the time. SHA-256 pads 130 bytes to 192, which is three 64-byte
// blocks.
const std::vector<uint8_t> kSignInput(130, 0x20);

void BM_EvpPlatformKeySign(benchmark::State& state)
{
    // The extra reference is for the key object; main keeps its own and drops it after the runs.
    EVP_PKEY_up_ref(g_rsa);
    net::EvpPlatformKey key(g_rsa);
    std::vector<uint8_t> sig;
    for (auto _ : state) {
        if (key.Sign(net::SSL_SIGN_RSA_PSS_RSAE_SHA256, kSignInput, &sig) != net::OK) state.SkipWithError("sign");
        benchmark::DoNotOptimize(sig.data());
    }
}

void BM_EvpDigestSign(benchmark::State& state)
{
    // The largest signature for the key: 2048 bits make 256 bytes. Allocated once, outside the
    // loop.
    std::vector<uint8_t> sig(EVP_PKEY_get_size(g_rsa));
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_PKEY_CTX* pctx = nullptr;
        // Goes in as the capacity and comes out as the written length, so it is set anew in each
        // iteration.
        size_t len = sig.size();
        // PSS padding, SHA-256 and a salt as long as the digest match the scheme the platform key
        // is asked for. The padding comes before the salt length, which OpenSSL accepts only in
        // PSS mode. pctx belongs to ctx and is not freed separately.
        bool ok = EVP_DigestSignInit(ctx, &pctx, EVP_sha256(), nullptr, g_rsa) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
                  EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) == 1 &&
                  EVP_DigestSign(ctx, sig.data(), &len, kSignInput.data(), kSignInput.size()) == 1;
        EVP_MD_CTX_free(ctx);
        if (!ok) state.SkipWithError("sign");
        benchmark::DoNotOptimize(sig.data());
    }
}

// Both names must be full run names with their suffixes, such as "/iterations:200/real_time". A
// name that matches no run ends in "not measured".
void PrintFastestRatio(const MIVO::bench::RunCollector& collector, const char* subject, const char* peer,
                       const char* what, double limit)
{
    const auto* a = collector.Fastest(subject, &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    const auto* b = collector.Fastest(peer, &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    if (a && b && b->GetAdjustedRealTime() > 0) {
        double ratio = a->GetAdjustedRealTime() / b->GetAdjustedRealTime();
        // The 5 in this text is fixed and has to follow the number of signing rounds registered in
        // main.
        std::printf("ratio %s (fastest of 5 alternating rounds) = %.3f (limit %.2f) %s\n", what, ratio, limit,
                    ratio <= limit ? "ok" : "OVER");
    } else {
        std::printf("ratio %s: not measured\n", what);
    }
}

}  // namespace

// Three repetitions make the library compute the median that main looks up. The iteration and
// repetition counts are part of that run name, so changing them here means changing the strings in
// main.
BENCHMARK(BM_CertVerifyProcMIVO)->UseRealTime()->Iterations(30)->Repetitions(3);
BENCHMARK(BM_OpenSSLStoreAndVerify)->UseRealTime()->Iterations(30)->Repetitions(3);

using MIVO::bench::PrintRatioByRealTime;

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!MakeChain()) {
        std::fprintf(stderr, "framework_services_bench: cannot make the certificates\n");
        return 1;
    }
    // Made before any benchmark runs, because both signing functions use g_rsa without a check.
    g_rsa = EVP_RSA_gen(2048);
    if (g_rsa == nullptr) {
        std::fprintf(stderr, "framework_services_bench: cannot make the RSA key\n");
        return 1;
    }
    // The web state and its peer run in alternating rounds; each side's
    // fastest round counts (the machine's load only adds time).
    for (int round = 0; round < kWebStateRounds; ++round) {
        // The same name is registered once per round, so the runs alternate in registration order
        // and Fastest has nine runs per name to choose from.
        benchmark::RegisterBenchmark("BM_WebStateWriteRead", BM_WebStateWriteRead)->UseRealTime()->Iterations(2000);
        benchmark::RegisterBenchmark("BM_RawPickleWriteRead", BM_RawPickleWriteRead)->UseRealTime()->Iterations(2000);
    }
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("BM_EvpPlatformKeySign", BM_EvpPlatformKeySign)->UseRealTime()->Iterations(200);
        benchmark::RegisterBenchmark("BM_EvpDigestSign", BM_EvpDigestSign)->UseRealTime()->Iterations(200);
    }
    // Acts as the reporter, so the finished runs are still at hand for the ratios below.
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintRatioByRealTime(collector, "BM_CertVerifyProcMIVO/iterations:30/repeats:3/real_time_median",
                         "BM_OpenSSLStoreAndVerify/iterations:30/repeats:3/real_time_median", 1.3);
    const auto* state = collector.Fastest("BM_WebStateWriteRead/iterations:2000/real_time",
                                          &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    const auto* pickle = collector.Fastest("BM_RawPickleWriteRead/iterations:2000/real_time",
                                           &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    // Either pointer is null when its benchmark did not run, for example under a filter. The zero
    // test protects the division.
    if (state && pickle && pickle->GetAdjustedRealTime() > 0) {
        double ratio = state->GetAdjustedRealTime() / pickle->GetAdjustedRealTime();
        // The limit stands twice, in the text and in the comparison, so change both.
        std::printf("ratio web state write+read of %d entries / bare pickle (fastest of %d alternating rounds) = %.3f "
                    "(limit 1.20) %s\n",
                    kEntries, kWebStateRounds, ratio, ratio <= 1.2 ? "ok" : "OVER");
    } else {
        std::printf("ratio web state write+read / bare pickle: not measured\n");
    }
    PrintFastestRatio(collector, "BM_EvpPlatformKeySign/iterations:200/real_time",
                      "BM_EvpDigestSign/iterations:200/real_time", "EvpPlatformKey RSA-PSS sign / EVP_DigestSign", 1.2);
    EVP_PKEY_free(g_rsa);
    // rfind with position 0 is a starts-with test, so the recursive delete runs only for a
    // directory made from the template.
    if (g_dir.rfind("/tmp/framework_services_bench.", 0) == 0) std::system(("rm -rf '" + g_dir + "'").c_str());
    // A ratio over its limit changes only the printed word; the exit status stays 0.
    return 0;
}
