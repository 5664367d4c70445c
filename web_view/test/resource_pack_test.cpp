// Resource packs from the application package and the resource-bundle
// start-up.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/path_service.h"
#include "port/base/base_paths_mivo.h"
#include "port/ui/base/resource/data_pack_mivo.h"
#include "support/kit_log.h"
#include "support/test_package.h"
#include "support/test_root.h"

namespace {

using Entry = web_view_test::PackageEntry;

void WritePackage(const std::vector<Entry>& entries) { web_view_test::WritePackage(entries, "packs.hap"); }

// Compresses the whole input with a single deflate call, which works because the output buffer is
// sized for the worst case beforehand.
std::string Gzip(const std::string& in)
{
    z_stream z{};
    // Adding 16 to MAX_WBITS (15 + 16 = 31) makes zlib write a gzip header and trailer instead of
    // its own zlib wrapper.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound takes the initialised stream into account, so it has to come after
    // deflateInit2. If the buffer were too small, the one Z_FINISH call would stop before the end
    // of the stream.
    std::string out(deflateBound(&z, in.size()) + 32, '\0');
    // zlib declares next_in without const by default, but deflate only reads from it, so the cast
    // does not let the input change.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was allocated for the worst case, so it is cut to the bytes really written before
    // it goes into a package.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Builds a pack with one string in it. Tests give each pack its own id, or the same id with
// different text, so that a lookup tells which pack answered.
std::string Pack(uint16_t id, const std::string& text) { return ui::DataPack::Build({{id, text}}); }

TEST(ResourcePackTest, MissingPacksMapToTheirPackagePaths)
{
    // An empty package_path marks a path that has to be refused. The odd rows pin the matching:
    // the locale name may stand anywhere in the path, and zh-CN wins when en-US occurs as well,
    // whichever comes first. The empty path with scale 0 gives the main pack, while fr.pak with
    // scale 1 is refused, so the scale alone does not select the 100 percent pack.
    struct Case {
        std::string path;
        int scale;
        std::string package_path;
    } cases[] = {
        {"/any/where/zh-CN.pak", 1, "resources/rawfile/locales/zh-CN.pak"},
        {"/any/locales/en-US.pak", 1, "resources/rawfile/locales/en-US.pak"},
        {"/x/zh-CN.pak/en-US.pak", 1, "resources/rawfile/locales/zh-CN.pak"},
        {"/x/en-US.pak.zh-CN.pak", 1, "resources/rawfile/locales/zh-CN.pak"},
        {"", 0, "resources/rawfile/resources.pak"},
        {"/r/chrome_100_percent.pak", 1, "resources/rawfile/chrome_100_percent.pak"},
        {"/r/chrome_200_percent.pak", 2, "resources/rawfile/chrome_200_percent.pak"},
        {"/r/locales/fr.pak", 1, ""},
        {"/r/extra.pak", 3, ""},
    };
    for (const Case& c : cases) {
        // The log lives for one case, because the second message checked below carries no path and
        // could not otherwise be tied to the case at hand.
        web_view_test::KitLog log;
        EXPECT_EQ(ui::PackagePathForPack(c.path, c.scale), c.package_path) << c.path;
        bool refused = c.package_path.empty();
        // Both messages are compared with refused, so a path that does map must leave neither of
        // them behind.
        EXPECT_EQ(log.Has(logging::LOGGING_ERROR, "kPakFileNameVexaMap not find path: " + c.path), refused) << c.path;
        EXPECT_EQ(log.Has(logging::LOGGING_ERROR, "LoadFromPath failed file not exist"), refused) << c.path;
    }
    EXPECT_EQ(ui::kPakFileNameVexaMap.size(), 3u);
}

TEST(ResourcePackTest, StartUpLoadsPacksOnlyInThePackage)
{
    // Ids 1 to 4 each occur in one pack, so each lookup below proves that its own pack was loaded.
    // The 100 percent pack is gzipped as a whole before it goes into the package.
    WritePackage({{"resources/rawfile/resources.pak", Pack(1, "main"), false},
                  {"resources/rawfile/chrome_100_percent.pak", Gzip(Pack(2, "hundred")), false},
                  {"resources/rawfile/chrome_200_percent.pak", Pack(3, "two hundred"), true},
                  {"resources/rawfile/locales/zh-CN.pak", Pack(4, "chinese"), false}});
    std::vector<const char*> argv{"engine", "--bundle-installation-dir=/nowhere/bundle", "--lang=zh-CN"};
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
    web_view_test::KitLog log;
    ui::ResourceBundle bundle;
    // The return value is the locale that was loaded, and it is empty when the locale pack could
    // not be loaded, as the second start below shows.
    EXPECT_EQ(ui::InitializeResourceBundleMivo(command_line, &bundle), "zh-CN");
    EXPECT_EQ(bundle.GetRawDataResource(1), "main");
    EXPECT_EQ(bundle.GetRawDataResource(2), "hundred");  // a gzip pack parses
    EXPECT_EQ(bundle.GetRawDataResource(3), "two hundred");
    EXPECT_EQ(bundle.GetRawDataResource(4), "chinese");
    // The main pack is not gzipped here, so the logged length equals the size of the built pack.
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "DataPack::LoadFromPath resources/rawfile/resources.pak, data file length: " +
                                                   std::to_string(Pack(1, "main").size())));
    base::FilePath bundle_path;
    ASSERT_TRUE(base::PathService::Get(base::DIR_APP_BUNDLE_MIVO, &bundle_path));
    EXPECT_EQ(bundle_path.value(), "/nowhere/bundle");
    // The path service is shared by the whole process. Without this the directory set by the first
    // start would still be there for the second start and for later tests.
    base::PathService::RemoveOverrideForTests(base::DIR_APP_BUNDLE_MIVO);

    // Without the bundle switch the packs still load; another locale fails.
    std::vector<const char*> plain{"engine", "--lang=fr"};
    command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(static_cast<int>(plain.size()), plain.data());
    // A fresh bundle is needed, since ids 1 and 2 would otherwise still be found from the first
    // start.
    ui::ResourceBundle other;
    EXPECT_EQ(ui::InitializeResourceBundleMivo(command_line, &other), "");
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "Bundle installation dir is empty"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "Could not load locale pak for fr"));
    // The failed locale does not undo the other packs: the start returns an empty string, yet ids
    // 1 and 2 can be read.
    EXPECT_EQ(other.GetRawDataResource(1), "main");
    EXPECT_EQ(other.GetRawDataResource(2), "hundred");
}

TEST(ResourcePackTest, APackOnDiskIsNeverTakenFromThePackage)
{
    // The package and the disk both hold id 1 with different text, so the string read back names
    // its source.
    WritePackage({{"resources/rawfile/resources.pak", Pack(1, "from package"), false}});
    std::string dir = web_view_test::Root() + "/resources_on_disk";
    mkdir(dir.c_str(), 0700);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is loaded.
    std::ofstream(dir + "/resources.pak", std::ios::binary) << Pack(1, "from disk");
    // The route is installed first, so the package is a real alternative when the file on disk is
    // chosen.
    ui::InstallDataPackPackageRoute();
    ui::DataPack pack(0);
    ASSERT_TRUE(pack.LoadFromPath(dir + "/resources.pak"));
    std::string text;
    ASSERT_TRUE(pack.GetStringPiece(1, &text));
    EXPECT_EQ(text, "from disk");
    std::remove((dir + "/resources.pak").c_str());
    rmdir(dir.c_str());
}

// "resources-dir-path" moves the three packs, not the locales: those stay
// under the assets directory (here not on disk, so out of the package).
TEST(ResourcePackTest, TheResourcesDirectoryHoldsThePacksButNotTheLocales)
{
    // Id 4 is in the package and also under the resources directory, so its text shows which
    // locale was used. The package has no main pack, so id 1 can only come from the disk.
    WritePackage({{"resources/rawfile/locales/en-US.pak", Pack(4, "package locale"), false}});
    std::string dir = web_view_test::Root() + "/resources_dir";
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/locales").c_str(), 0700);
    std::ofstream(dir + "/resources.pak", std::ios::binary) << Pack(1, "disk main");
    std::ofstream(dir + "/locales/en-US.pak", std::ios::binary) << Pack(4, "disk locale");
    // argv keeps a bare pointer into this string, so it needs a name and must outlive
    // InitFromArgv.
    std::string resources_switch = "--resources-dir-path=" + dir;
    std::vector<const char*> argv{"engine", resources_switch.c_str(), "--lang=en-US"};
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
    ui::ResourceBundle bundle;
    EXPECT_EQ(ui::InitializeResourceBundleMivo(command_line, &bundle), "en-US");
    EXPECT_EQ(bundle.GetRawDataResource(1), "disk main");
    EXPECT_EQ(bundle.GetRawDataResource(4), "package locale");
    // rmdir removes only empty directories, so the files go first and the inner directory before
    // the outer one.
    std::remove((dir + "/locales/en-US.pak").c_str());
    std::remove((dir + "/resources.pak").c_str());
    rmdir((dir + "/locales").c_str());
    rmdir(dir.c_str());
}

TEST(ResourcePackTest, PackageFailuresAreReported)
{
    // The bytes 1f 8b are the gzip signature. They make the loader try to unzip the pack, and the
    // text after them then makes that fail.
    std::string bad_gzip = std::string("\x1f\x8b", 2) + "not a gzip stream";
    WritePackage({{"resources/rawfile/resources.pak", bad_gzip, false}});
    ui::InstallDataPackPackageRoute();
    web_view_test::KitLog log;
    ui::DataPack broken(0);
    EXPECT_FALSE(broken.LoadFromPath("/missing/resources.pak"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "Failed to unzip compressed datapack: resources/rawfile/resources.pak"));
    // The error is read through the class and not through an object, so it is checked before the
    // next load can replace it.
    EXPECT_EQ(ui::DataPack::last_load_error(), ui::DataPack::LoadError::kUnzipFailed);

    // This path does map to a package path, but the package holds no such entry, so the load fails
    // one step later than the unmapped path below.
    ui::DataPack absent(2);
    EXPECT_FALSE(absent.LoadFromPath("/missing/chrome_200_percent.pak"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR,
                        "DataPack::LoadFromPath couldn't data file: resources/rawfile/chrome_200_percent.pak"));
    ui::DataPack scale3(3);
    EXPECT_FALSE(scale3.LoadFromPath("/missing/extra.pak"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "kPakFileNameVexaMap not find path: /missing/extra.pak"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "LoadFromPath failed file not exist"));
}

}  // namespace
