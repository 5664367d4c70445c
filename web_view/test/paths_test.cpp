// Path-service answers, ICU data and time zone, and the script snapshot,
// each from the bundle directory or out of the application package.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/path_service.h"
#include "include/cef_command_line.h"
#include "port/base/base_paths_mivo.h"
#include "port/base/i18n/icu_util_mivo.h"
#include "port/gin/v8_initializer_mivo.h"
#include "support/kit_log.h"
#include "support/test_package.h"
#include "support/test_root.h"

namespace {

using Entry = web_view_test::PackageEntry;

// The package name is fixed, so a test that needs a file to be missing still writes a package,
// holding an unrelated entry instead.
void WritePackage(const std::vector<Entry>& entries) { web_view_test::WritePackage(entries, "entry.hap"); }

std::string ExeDir()
{
    char buf[4096];
    // readlink does not end the text with a zero byte, so the length must come from its return
    // value. A failure gives -1, which the next line turns into an empty string.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf));
    std::string exe(buf, n > 0 ? n : 0);
    // The cut drops the last slash as well: /a/b/tests gives /a/b. For an empty string rfind
    // returns npos, and the result is empty again.
    return exe.substr(0, exe.rfind('/'));
}

TEST(PathsTest, ProviderAnswersItsKeysOnly)
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf));
    // A negative n would become a huge length in std::string(buf, n) below, so a failed readlink
    // has to end the test here.
    ASSERT_GT(n, 0);
    struct Case {
        int key;
        bool answered;
        std::string path;
    } cases[] = {
        {base::FILE_EXE, true, std::string(buf, n)},
        {base::DIR_EXE, true, ExeDir()},
        {base::DIR_MODULE, true, ExeDir()},
        {base::DIR_CACHE_MIVO, true, "/data/storage/el2/base/cache/web"},
        {base::DIR_LOCAL_DATA_MIVO, true, "/data/local"},
        {base::DIR_TEMP, false, ""},
        {base::DIR_APP_BUNDLE_MIVO, false, ""},
        {777, false, ""},
    };
    for (const Case& c : cases) {
        base::FilePath path;
        EXPECT_EQ(base::PathProviderMivo(c.key, &path), c.answered) << c.key;
        // A path is compared just for the keys the provider claims. For the others the false
        // return is the whole answer, and what the path holds is left open.
        if (c.answered) EXPECT_EQ(path.value(), c.path) << c.key;
    }
}

TEST(PathsTest, AssetsDirectoryFollowsTheBundleSwitches)
{
    struct Case {
        std::vector<std::string> switches;
        std::string expected;
    } cases[] = {
        {{"--bundle-installation-dir=/b/d"}, "/b/d/pexa/entry/resources/rawfile"},
        {{"--bundle-installation-dir=/b/d", "--for-test"}, "/b/d/entry/resources/rawfile"},
        {{"--bundle-installation-dir="}, ExeDir()},
        {{}, ExeDir()},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"engine"};
        // The pointers borrow from the strings in cases, which outlive the InitFromArgv call. The
        // word "engine" fills argv[0], the place of the program name, so the switches start at
        // index 1.
        for (const std::string& s : c.switches) argv.push_back(s.c_str());
        CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
        command_line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
        base::FilePath path;
        EXPECT_TRUE(base::GetAssetsDirectory(command_line, &path));
        // A switch with an empty value counts as no switch: both give the executable's directory.
        // With --for-test the pexa step falls out of the path.
        EXPECT_EQ(path.value(), c.expected);
    }
    web_view_test::KitLog log;
    base::FilePath path;
    EXPECT_FALSE(base::GetAssetsDirectory(nullptr, &path));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "CommandLine not init"));
}

std::string IcuData()
{
    std::string bytes = web_view_test::ReadFile(ICU_TEST_DATA);
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // string, hence EXPECT. A failed read is reported here and the caller goes on.
    EXPECT_GT(bytes.size(), 100000u);
    return bytes;
}

// ICU loads once per process: each way is tried in a child of its own.
void ExpectIcuFromPackage(bool deflated)
{
    std::string icu = IcuData();
    WritePackage({{"resources/rawfile/icudtl.dat", icu, deflated}});
    std::string link = web_view_test::Root() + "/etc/localtime";
    // The result is ignored because the directory may be there from the other ICU test. If it
    // could not be made at all, symlink below fails.
    mkdir((web_view_test::Root() + "/etc").c_str(), 0700);
    // symlink refuses a name that is taken, and this helper runs once for the stored and once for
    // the deflated entry, so an earlier link has to go first.
    std::remove(link.c_str());
    ASSERT_EQ(symlink("../usr/share/zoneinfo/Asia/Tokyo", link.c_str()), 0);
    // A failed EXPECT inside the child would not reach the parent, so the checks are gathered in
    // ok and handed over as the exit status. InitializeICU is called twice to show that a repeated
    // call succeeds too.
    EXPECT_EXIT(
        {
            web_view_test::KitLog log;
            bool ok = base::i18n::InitializeICU() && base::i18n::InitializeICU();
            const base::MemoryMappedFile* data = base::i18n::IcuDataFileForTesting();
            ok = ok && data && data->mapped_from_package() && data->length() == icu.size() &&
                 std::memcmp(data->data(), icu.data(), icu.size()) == 0;
            bool length_logged = false;
            for (const auto& line : log.Lines()) {
                if (line.severity == logging::LOGGING_INFO && line.text.rfind("icu data file length: ", 0) == 0) {
                    // A stored entry's length is the data's; a deflated one's is what the package holds.
                    length_logged = deflated || line.text == "icu data file length: " + std::to_string(icu.size());
                }
            }
            ok = ok && length_logged;
            std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
            icu::UnicodeString id;
            zone->getID(id);
            std::string utf8;
            id.toUTF8String(utf8);
            ok = ok && utf8 == "Asia/Tokyo" && log.Has(logging::LOGGING_DEBUG, "InitializeIcuTimeZone in MIVO.");
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PathsTest, IcuDataFromAStoredPackageEntry) { ExpectIcuFromPackage(false); }

// Deflated bytes cannot be used as they lie in the package, yet the helper asks the same of them:
// the full length, the same content and mapped_from_package().
TEST(PathsTest, IcuDataFromADeflatedPackageEntry) { ExpectIcuFromPackage(true); }

TEST(PathsTest, IcuDataMissingEverywhereFails)
{
    // The test also relies on there being no icudtl.dat beside the executable, since that is the
    // second place tried. Each failed place leaves its own error line.
    WritePackage({{"resources/rawfile/other.txt", "x", false}});
    EXPECT_EXIT(
        {
            web_view_test::KitLog log;
            bool ok = !base::i18n::InitializeICU() && base::i18n::IcuDataFileForTesting() == nullptr &&
                      log.Has(logging::LOGGING_ERROR,
                              "Couldn't mmap icu data file by vexa: resources/rawfile/icudtl.dat") &&
                      log.Has(logging::LOGGING_ERROR, ExeDir() + "/icudtl.dat not exists.");
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PathsTest, MissingSnapshotStopsTheProcess)
{
    WritePackage({{"resources/rawfile/other.txt", "x", false}});
    // The load runs in a child, so this process stays without a snapshot and the next test can
    // load its own. The text is matched as a regular expression against the child's stderr.
    EXPECT_DEATH(gin::LoadV8Snapshot(), "couldn't mmap snapshot_blob data file resources/rawfile/snapshot_blob.bin");
}

TEST(PathsTest, SnapshotFromThePackageIsHeld)
{
    std::string blob(70000, '\0');
    // Seven is odd, so the pattern runs through 256 different bytes before it repeats; index 37
    // gives 259, stored as 3. Data mapped from a slightly wrong offset would therefore fail the
    // memcmp.
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
    WritePackage({{"resources/rawfile/snapshot_blob.bin", blob, false}});
    web_view_test::KitLog log;
    gin::LoadV8Snapshot();
    gin::LoadV8Snapshot();  // mapped once
    const base::MemoryMappedFile* snapshot = gin::GetMappedSnapshot();
    ASSERT_NE(snapshot, nullptr);
    ASSERT_EQ(snapshot->length(), blob.size());
    EXPECT_EQ(std::memcmp(snapshot->data(), blob.data(), blob.size()), 0);
    // Two loads but one length line: this is how the test sees that the second call did no new
    // mapping.
    EXPECT_EQ(log.Count(logging::LOGGING_INFO, "snapshot_blob data file length: 70000"), 1);
}

}  // namespace
