// The framework's start-up in CefInitialize on this platform: ICU's data,
// the script snapshot and the resource packs out of the application
// package. Each case runs in a child: all three load once per process.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/path_service.h"
#include "include/cef_app.h"
#include "kit/kit.h"
#include "pexa_engine.h"
#include "port/base/base_paths_mivo.h"
#include "port/base/i18n/icu_util_mivo.h"
#include "port/cef/libcef/common/alloy/alloy_main_delegate_mivo.h"
#include "port/gin/v8_initializer_mivo.h"
#include "support/kit_log.h"
#include "support/test_package.h"
#include "support/test_root.h"
#include "ui/base/resource/data_pack.h"

namespace {

using Entry = web_view_test::PackageEntry;

// Fixes one package name for the fixture's tests. Each test writes its own set of entries before
// its child statement, so what is left out of that set is what the start-up finds missing.
void WritePackage(const std::vector<Entry>& entries) { web_view_test::WritePackage(entries, "startup.hap"); }

// Deterministic on purpose: the child calls this again to get the bytes it compares the mapped
// snapshot with, so the result must not vary between calls.
std::string Snapshot()
{
    std::string blob(50000, '\0');
    // The cast keeps the low eight bits, so index 20 gives 260 and is stored as 4. As 13 is odd,
    // the pattern runs through all 256 byte values before it repeats, and a mapping that starts a
    // few bytes off does not compare equal.
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 13);
    return blob;
}

// Every pack holds one resource under an id of its own, 1 to 4. A lookup by id therefore shows
// which pack answered, and a pack that was not loaded cannot be hidden by another.
std::vector<Entry> Packs()
{
    // The last field is true for one pack and false for the others, so a single start-up reads
    // both kinds of entry.
    return {{"resources/rawfile/resources.pak", ui::DataPack::Build({{1, "main"}}), false},
            {"resources/rawfile/chrome_100_percent.pak", ui::DataPack::Build({{2, "hundred"}}), false},
            {"resources/rawfile/chrome_200_percent.pak", ui::DataPack::Build({{3, "two hundred"}}), true},
            {"resources/rawfile/locales/zh-CN.pak", ui::DataPack::Build({{4, "chinese"}}), false}};
}

// The engine's start-up as InitializeWebEngine makes it, with these
// switches after the program name.
bool StartEngine(std::vector<std::string> switches)
{
    // The path provider and the delegate's start-up hooks are put in place before CefInitialize,
    // which is the call under test.
    base::RegisterPathProviderMivo();
    alloy::InstallMainDelegateStartupMivo();
    // The program name must go in before any pointer is taken, because inserting at the front
    // moves the strings that argv will point into.
    switches.insert(switches.begin(), "engine");
    std::vector<char*> argv;
    // The pointers refer to the by-value parameter, which lives until CefInitialize has returned.
    for (std::string& s : switches) argv.push_back(&s[0]);
    // The closing null is not counted in argc, which comes from switches.size(). With one switch,
    // argc is 2 while argv has 3 elements.
    argv.push_back(nullptr);
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.windowless_rendering_enabled = 1;
    return CefInitialize(CefMainArgs(static_cast<int>(switches.size()), argv.data()), settings, nullptr, nullptr);
}

// Other tests of the binary load a snapshot in its own process: every child
// here is a fresh run of the binary, not a fork of it.
class StartupTest : public ::testing::Test {
protected:
    // The style flag is global to the process, so it is saved here and put back in TearDown. In
    // the "threadsafe" style the child runs the test again from its beginning up to the death
    // statement, so lines above that statement, WritePackage included, run in parent and child
    // alike.
    void SetUp() override
    {
        style_ = ::testing::FLAGS_gtest_death_test_style;
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    }
    void TearDown() override { ::testing::FLAGS_gtest_death_test_style = style_; }
    std::string style_;
};

// A child's checks: each failure is a line on stderr and one in the exit code.
struct ChildChecks {
    // Becomes the child's exit code, so 0 is the one value the parent accepts. A failed EXPECT
    // inside the child would not reach the parent's test result.
    int failures = 0;
    void Expect(bool ok, const char* what)
    {
        if (ok) return;
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
};

// The full path: data, snapshot and packs all come from the package, although an installation
// directory is given. That directory does not exist, so ICU's lookup there logs an error before
// the package is used. The second start asks for en-US, and the locale staying zh-CN with still
// four packs shows that nothing was loaded again.
TEST_F(StartupTest, TheEngineStartsOnThePackagesData)
{
    std::string icu = web_view_test::ReadFile(ICU_TEST_DATA);
    std::vector<Entry> entries = Packs();
    // The flag is true here and false in the other tests that pack this file. The child compares
    // length and bytes with the plain file, so what is mapped must be the unpacked content.
    entries.push_back({"resources/rawfile/icudtl.dat", icu, true});
    entries.push_back({"resources/rawfile/snapshot_blob.bin", Snapshot(), false});
    WritePackage(entries);
    // The child ends through _exit, which skips static destructors and exit handlers, so the check
    // count alone decides the status.
    EXPECT_EXIT(
        {
            ChildChecks check;
            web_view_test::KitLog log;
            check.Expect(StartEngine({"--lang=zh-CN", "--bundle-installation-dir=/nowhere/bundle"}), "started");
            const base::MemoryMappedFile* data = base::i18n::IcuDataFileForTesting();
            check.Expect(data && data->mapped_from_package() && data->length() == icu.size() &&
                             std::memcmp(data->data(), icu.data(), icu.size()) == 0,
                         "ICU has the package's data, inflated");
            const base::MemoryMappedFile* snapshot = gin::GetMappedSnapshot();
            std::string blob = Snapshot();
            check.Expect(snapshot && snapshot->mapped_from_package() && snapshot->length() == blob.size() &&
                             std::memcmp(snapshot->data(), blob.data(), blob.size()) == 0,
                         "the package's snapshot is held");
            ui::ResourceBundle& bundle = ui::ResourceBundle::GetSharedInstance();
            check.Expect(bundle.pack_count() == 4, "four packs");
            check.Expect(bundle.GetRawDataResource(1) == "main" && bundle.GetRawDataResource(2) == "hundred" &&
                             bundle.GetRawDataResource(3) == "two hundred" && bundle.GetRawDataResource(4) == "chinese",
                         "the packs answer");
            check.Expect(cef_kit::ApplicationLocale() == "zh-CN", "the locale");
            base::FilePath bundle_dir;
            check.Expect(base::PathService::Get(base::DIR_APP_BUNDLE_MIVO, &bundle_dir) &&
                             bundle_dir.value() == "/nowhere/bundle",
                         "key 503");
            check.Expect(log.Has(logging::LOGGING_ERROR,
                                 "/nowhere/bundle/pexa/entry/resources/rawfile/icudtl.dat not exists."),
                         "ICU looked in the assets directory first");
            // A second engine in the process loads nothing again.
            CefShutdown();
            check.Expect(StartEngine({"--lang=en-US"}) && bundle.pack_count() == 4 &&
                             cef_kit::ApplicationLocale() == "zh-CN",
                         "start-up runs once");
            CefShutdown();
            _exit(check.failures);
        },
        ::testing::ExitedWithCode(0), "");
}

// The package has everything except icudtl.dat. Missing ICU data is logged twice, once for the
// package lookup and once for the start-up step, and the snapshot and packs must still load after
// it.
TEST_F(StartupTest, WithoutIcuDataTheEngineStillStarts)
{
    std::vector<Entry> entries = Packs();
    entries.push_back({"resources/rawfile/snapshot_blob.bin", Snapshot(), false});
    WritePackage(entries);
    EXPECT_EXIT(
        {
            ChildChecks check;
            web_view_test::KitLog log;
            check.Expect(StartEngine({"--lang=zh-CN"}), "started");
            check.Expect(base::i18n::IcuDataFileForTesting() == nullptr, "no ICU data kept");
            check.Expect(log.Has(logging::LOGGING_ERROR,
                                 "Couldn't mmap icu data file by vexa: resources/rawfile/icudtl.dat"),
                         "the package line");
            check.Expect(log.Has(logging::LOGGING_ERROR, "ICU initialization failed"), "the start-up line");
            check.Expect(gin::GetMappedSnapshot() != nullptr, "the snapshot");
            check.Expect(ui::ResourceBundle::GetSharedInstance().pack_count() == 4, "the packs");
            CefShutdown();
            _exit(check.failures);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupTest, WithoutASnapshotTheEngineStops)
{
    std::vector<Entry> entries = Packs();
    // ICU data is present so that the snapshot is the one thing missing from this package.
    entries.push_back({"resources/rawfile/icudtl.dat", web_view_test::ReadFile(ICU_TEST_DATA), false});
    WritePackage(entries);
    // Passes when the child dies with a failing status and its stderr matches the text.
    // StartEngine returning, with either result, fails the test.
    EXPECT_DEATH(StartEngine({}), "couldn't mmap snapshot_blob data file resources/rawfile/snapshot_blob.bin");
}

// Calls the ICU entry point directly with default arguments and no CefInitialize, so the data has
// to be found in the package without the engine's start-up having run.
TEST_F(StartupTest, IcuBeforeTheEngineComesFromThePackage)
{
    std::string icu = web_view_test::ReadFile(ICU_TEST_DATA);
    WritePackage({{"resources/rawfile/icudtl.dat", icu, false}});
    EXPECT_EXIT(
        {
            ChildChecks check;
            check.Expect(InitializeICUStatic(MIVO::Pexa::PexaInitArgs()), "initialised");
            const base::MemoryMappedFile* data = base::i18n::IcuDataFileForTesting();
            check.Expect(data && data->mapped_from_package() && data->length() == icu.size(), "the package's data");
            _exit(check.failures);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
