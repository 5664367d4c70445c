// User-data and cache paths, the disk-cache backend choice, Web SQL
// locations and the platform-name strings.
#include <gtest/gtest.h>

#include "base/path_service.h"
#include "include/cef_command_line.h"
#include "port/base/base_paths_mivo.h"
#include "port/cef/libcef/common/alloy/alloy_main_delegate_mivo.h"
#include "port/components/platform_name/platform_name_mivo.h"
#include "port/net/disk_cache/disk_cache_mivo.h"
#include "port/storage/browser/database/database_tracker_mivo.h"

namespace {

// Checks how the user-data directory is chosen, then that overriding it moves both the cache key
// and the local data key.
TEST(StoragePathsTest, UserDataDirectoryAndItsKeys)
{
    base::RegisterPathProviderMivo();
    CefRefPtr<CefCommandLine> with_switch = CefCommandLine::CreateCommandLine();
    const char* argv[] = {"engine", "--user-data-dir=/data/switch"};
    // The count covers the program name and the one switch.
    with_switch->InitFromArgv(2, argv);
    CefRefPtr<CefCommandLine> plain = CefCommandLine::CreateCommandLine();
    // One call of ResolveUserDataDir: root path, cache path, mode and command line, with the
    // directory it must give.
    struct Case {
        const char* root;
        const char* cache;
        int mode;
        CefRefPtr<CefCommandLine> line;
        const char* expected;
    };
    // The rows walk down the order of precedence: the root path in mode 2, then the cache path,
    // then the switch, then the fixed default. In the second row mode 1 skips "/data/root" and
    // gives "/data/cache" even though the switch is set. A null command line counts as one without
    // the switch.
    const Case cases[] = {
        {"/data/root", "/data/cache", 2, with_switch, "/data/root"},
        {"/data/root", "/data/cache", 1, with_switch, "/data/cache"},  // the root path counts only in mode 2
        {"", "/data/cache", 2, with_switch, "/data/cache"},
        {"", "", 0, with_switch, "/data/switch"},
        {"", "", 0, plain, "/data/local/cef/cef_user_data"},
        {"", "", 0, nullptr, "/data/local/cef/cef_user_data"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alloy::ResolveUserDataDir(c.root, c.cache, c.mode, c.line).value(), c.expected) << c.expected;
    }
    // Both keys derive from this one directory: the local data key is the directory itself and the
    // cache key adds "/cache/web".
    alloy::OverrideUserDataPaths(base::FilePath("/data/local/cef/cef_user_data"));
    base::FilePath cache, local;
    ASSERT_TRUE(base::PathService::Get(base::DIR_CACHE_MIVO, &cache));
    ASSERT_TRUE(base::PathService::Get(base::DIR_LOCAL_DATA_MIVO, &local));
    EXPECT_EQ(cache.value(), "/data/local/cef/cef_user_data/cache/web");
    EXPECT_EQ(local.value(), "/data/local/cef/cef_user_data");
    // Overrides belong to the process, so they are removed before other tests of the binary ask
    // for these keys.
    base::PathService::RemoveOverrideForTests(base::DIR_CACHE_MIVO);
    base::PathService::RemoveOverrideForTests(base::DIR_LOCAL_DATA_MIVO);
}

// Runs two sequences of creations, since the result of a step depends on the first one made after
// a reset.
TEST(StoragePathsTest, DiskCacheBackendChoice)
{
    using disk_cache::Backend;
    using disk_cache::BackendType;
    // One creation: the requested type and device type, then the return code and the backend
    // expected from it.
    struct Step {
        BackendType requested;
        int32_t device_type;
        int code;
        Backend made;
    };
    // The first creation's device type fixes the default for the process.
    const std::vector<std::vector<Step>> runs = {
        {{BackendType::CACHE_BACKEND_DEFAULT, 0, disk_cache::kOk, Backend::kSimple},
         {BackendType::CACHE_BACKEND_BLOCKFILE, 0, disk_cache::kFailed, Backend::kNone},
         {BackendType::CACHE_BACKEND_SIMPLE, 0, disk_cache::kOk, Backend::kSimple},
         {BackendType::CACHE_BACKEND_DEFAULT, 2, disk_cache::kOk, Backend::kSimple}},
        {{BackendType::CACHE_BACKEND_DEFAULT, 2, disk_cache::kOk, Backend::kBlockFile},
         {BackendType::CACHE_BACKEND_BLOCKFILE, 1, disk_cache::kOk, Backend::kBlockFile},
         {BackendType::CACHE_BACKEND_SIMPLE, 2, disk_cache::kOk, Backend::kSimple},
         {BackendType::CACHE_BACKEND_DEFAULT, 0, disk_cache::kFailed, Backend::kNone}},
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        // Without this the second run would inherit the first run's default. Starting with device
        // type 0 makes simple the default, and type 2 in the fourth step does not change it.
        // Starting with type 2 makes it block file, after which a default request with type 0
        // fails.
        disk_cache::ResetForTesting();
        for (size_t i = 0; i < runs[r].size(); ++i) {
            const Step& s = runs[r][i];
            // Starts as kNone, the value a failed step is expected to show.
            Backend made = Backend::kNone;
            // The message gives run and step from zero, so "1/3" is the last step of the second
            // run.
            EXPECT_EQ(disk_cache::CreateCacheBackend(s.requested, s.device_type, &made), s.code) << r << "/" << i;
            EXPECT_EQ(made, s.made) << r << "/" << i;
        }
    }
    // Leaves no default fixed for tests that run later in this process.
    disk_cache::ResetForTesting();
}

// Normal mode names the directory after the origin identifier. The path for the size query carries
// ".db", while the database path itself does not.
TEST(StoragePathsTest, WebSqlLocations)
{
    storage::DatabaseTrackerMivo normal(false);
    EXPECT_EQ(normal.OriginDirectory("https_a.test_0"), "/data/storage/el2/base/https_a.test_0");
    EXPECT_EQ(normal.DatabasePath("https_a.test_0", "notes"), "/data/storage/el2/base/https_a.test_0/notes");
    EXPECT_EQ(normal.SizeQueryPath("https_a.test_0", "notes"), "/data/storage/el2/base/https_a.test_0/notes.db");
    // Names that would leave the directory are refused.
    EXPECT_EQ(normal.DatabasePath("https_a.test_0", "../x"), "");
    EXPECT_EQ(normal.OriginDirectory(".."), "");

    // Incognito directories are numbered in order of first use, so the origin's name never shows
    // in the path. The first origin gets 0, the second 1, and asking for the first again must
    // return 0 rather than 2.
    storage::DatabaseTrackerMivo incognito(true);
    EXPECT_EQ(incognito.OriginDirectory("https_a.test_0"), "/data/storage/el2/base/0");
    EXPECT_EQ(incognito.OriginDirectory("https_b.test_0"), "/data/storage/el2/base/1");
    EXPECT_EQ(incognito.OriginDirectory("https_a.test_0"), "/data/storage/el2/base/0");
}

// These strings are compared whole because their exact spelling is the result under test.
TEST(StoragePathsTest, PlatformNames)
{
    EXPECT_EQ(platform_name::WebRtcUploadProduct(), "Chrome_Mivo");
    EXPECT_EQ(platform_name::WebRtcAudioManagerLine(true), "Audio manager: MIVO");
    EXPECT_EQ(platform_name::WebRtcAudioManagerLine(false), "Audio manager: Out of process");
    EXPECT_EQ(platform_name::AudioOutputStreamCtorTrace("default", "rate 48000"),
              "Ctor({audio_manager_name=MIVO}, {device_id=default}, {params=[rate 48000]})");
    // The os_arch value is the argument, while arch stays arm64 whatever is passed. The extra text
    // goes in unchanged between prod and acceptformat, so it has to bring its own leading "&".
    EXPECT_EQ(platform_name::UpdateQueryParams(0, "x86_64", "&extra=1"),
              "os=mivo&arch=arm64&os_arch=x86_64&nacl_arch=arm&prod=chrome&extra=1&acceptformat=crx3");
    // An id with no product name gives "unknown"; the "&" in the search makes sure the value ends
    // there.
    EXPECT_NE(platform_name::UpdateQueryParams(7, "x86_64", "").find("prod=unknown&"), std::string::npos);
    // An empty override falls back to the platform's name, and any other text is returned as
    // given.
    EXPECT_EQ(platform_name::VariationsOsName(""), "mivo");
    EXPECT_EQ(platform_name::VariationsOsName("custom"), "custom");
}

}  // namespace
