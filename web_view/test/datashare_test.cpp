// Datashare URIs through the kit's file handling, and the platform name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <string>

#include "base/files/file_util.h"
#include "base/linux_util.h"
#include "include/cef_request.h"
#include "net/base/file_stream.h"
#include "port/base/datashare_uri_utils.h"
#include "support/kit_log.h"
#include "support/test_root.h"
#include "web_adapter_testing.h"

namespace {

TEST(DatashareTest, UriPrefixesIgnoreAsciiCase)
{
    struct Case {
        const char* path;
        bool datashare;
    } cases[] = {
        {"datashare:///media/a", true}, {"DATASHARE://x", true},  {"DataAbility://a/b", true},
        {"file://media/a.png", true},   {"FILE://DOCS/x", true},   {"file://media", false},
        {"file://doc/x", false},        {"/data/storage/a", false}, {"", false},
        {"datashare:/", false},         {" datashare://a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(base::FilePath(c.path).IsDatashareUri(), c.datashare) << c.path;
}

class DatashareFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = web_view_test::Root();
        mkdir((root_ + "/media").c_str(), 0700);
        std::ofstream(root_ + "/media/picture.png", std::ios::binary) << bytes_;
        // The temporary stream closes at the end of the statement, so the table is complete on
        // disk before the variable naming it is set.
        std::ofstream(root_ + "/datashare_table") << "media=" << root_ << "/media\n";
        setenv("MIVO_WEB_DATASHARE_TABLE", (root_ + "/datashare_table").c_str(), 1);
        base::InstallDatashareHooks();
        // AUriThatCannotBeOpenedIsAMissingFile injects a failure and does not undo it itself, so
        // each test begins with the adapter's test state reset.
        MIVO::Pexa::Testing::AdapterTestFace::Reset();
    }
    void TearDown() override
    {
        // The files go first because rmdir only removes an empty directory. Removing copy.png
        // simply fails in tests that never made it, and the result is ignored.
        std::remove((root_ + "/media/picture.png").c_str());
        std::remove((root_ + "/copy.png").c_str());
        std::remove((root_ + "/datashare_table").c_str());
        rmdir((root_ + "/media").c_str());
        unsetenv("MIVO_WEB_DATASHARE_TABLE");
    }
    std::string root_;
    // The length 8 is passed explicitly and 5000 filler bytes follow, giving 5008 bytes: well
    // under the 1 << 20 limit used below and well over the limit of 100.
    std::string bytes_ = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, '\x07');
    // The scheme is in capitals, so each use of uri_ also goes through the case-insensitive match.
    base::FilePath uri_{"DATASHARE:///media/picture.png"};
};

TEST_F(DatashareFileTest, AUriReadsCopiesAndExistsThroughTheAdaptersTable)
{
    EXPECT_TRUE(base::PathExists(uri_));
    std::string contents;
    EXPECT_TRUE(base::ReadFileToStringWithMaxSize(uri_, &contents, 1 << 20));
    EXPECT_EQ(contents, bytes_);
    // Exceeding the limit is reported as false, yet the string is still filled up to it: 100 of
    // the 5008 bytes. A caller must not take a non-empty string for success.
    EXPECT_FALSE(base::ReadFileToStringWithMaxSize(uri_, &contents, 100));
    EXPECT_EQ(contents, bytes_.substr(0, 100));
    base::FileInfo info;
    ASSERT_TRUE(base::GetFileInfo(uri_, &info));
    EXPECT_EQ(info.size, static_cast<int64_t>(bytes_.size()));
    base::FilePath copy(root_ + "/copy.png");
    ASSERT_TRUE(base::CopyFile(uri_, copy));
    EXPECT_EQ(web_view_test::ReadFile(copy.value()), bytes_);

    net::FileStream stream;
    ASSERT_EQ(stream.Open(uri_, O_RDWR), net::OK);  // read-only whatever was asked
    char head[8];
    EXPECT_EQ(stream.Read(head, 8), 8);
    // head has no terminating null, so the string is built with its length.
    EXPECT_EQ(std::string(head, 8), bytes_.substr(0, 8));
    EXPECT_TRUE(net::OpenFileForUpload(uri_).is_valid());
    EXPECT_EQ(base::GetDatashareDisplayName(uri_), u"picture.png");
}

TEST_F(DatashareFileTest, AUriThatCannotBeOpenedIsAMissingFile)
{
    // The log has to exist before the calls whose lines it is asked for.
    web_view_test::KitLog log;
    base::FilePath missing("datashare:///media/none.png");
    EXPECT_FALSE(base::PathExists(missing));
    std::string contents;
    EXPECT_FALSE(base::ReadFileToStringWithMaxSize(missing, &contents, 100));
    base::FileInfo info;
    EXPECT_FALSE(base::GetFileInfo(missing, &info));
    EXPECT_FALSE(base::CopyFile(missing, base::FilePath(root_ + "/copy.png")));
    net::FileStream stream;
    EXPECT_EQ(stream.Open(missing, O_RDONLY), net::ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, " open datashare uri for read, fd is invalid"));
    // The adapter refusing an existing file is the same.
    MIVO::Pexa::Testing::AdapterTestFace::InjectFailure("datashare.open");
    // This picture is on disk and in the table, so only the injected failure can make it look
    // missing.
    EXPECT_FALSE(base::PathExists(uri_));
    // No table line covers nowhere, and the result is an empty name rather than the last path
    // segment.
    EXPECT_EQ(base::GetDatashareDisplayName(base::FilePath("datashare:///nowhere/x")), u"");
}

TEST_F(DatashareFileTest, UploadFileElementsOpenTheRealPath)
{
    web_view_test::KitLog log;
    CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
    element->SetToFile("datashare:///media/picture.png");
    // A fatal check, because the pread below needs a valid descriptor.
    ASSERT_GE(element->GetFileDescriptor(), 0);
    char first = 0;
    // pread takes its offset as an argument and leaves the descriptor's file position where it
    // was.
    EXPECT_EQ(pread(element->GetFileDescriptor(), &first, 1, 0), 1);
    EXPECT_EQ(first, '\x89');
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "scheme_handler file path: datashare:///media/picture.png real path: " +
                                                   root_ + "/media/picture.png"));
    // A plain path is its own real path.
    element->SetToFile(root_ + "/media/picture.png");
    EXPECT_GE(element->GetFileDescriptor(), 0);
    // The same element is reused, so a failed open must replace the earlier valid descriptor with
    // -1 and not keep it.
    element->SetToFile(root_ + "/media/none.png");
    EXPECT_EQ(element->GetFileDescriptor(), -1);
}

TEST_F(DatashareFileTest, ChosenUrisGiveTheRealPathAndTheDisplayName)
{
    std::string real, name;
    // True means that both outputs were filled in. False covers two cases, a path that is no
    // datashare URI and a URI without a real path; the log below is created after the plain path
    // was tried, so its error line belongs to the second.
    ASSERT_TRUE(base::ResolveChosenFile(uri_.value(), &real, &name));
    EXPECT_EQ(real, root_ + "/media/picture.png");
    EXPECT_EQ(name, "picture.png");
    EXPECT_FALSE(base::ResolveChosenFile(root_ + "/media/picture.png", &real, &name));  // a plain path stays
    web_view_test::KitLog log;
    EXPECT_FALSE(base::ResolveChosenFile("datashare:///media/none.png", &real, &name));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "chosen datashare uri has no real path"));
}

// The candidate files are tried in order and the first non-empty PRETTY_NAME wins; with none, the
// answer is the fixed name MIVO.
TEST(PlatformNameTest, PrettyNameOfTheOsReleaseFileElseMivo)
{
    std::string dir = web_view_test::Root();
    std::string etc = dir + "/os-release-etc";
    std::string lib = dir + "/os-release-lib";
    base::SetOsReleasePathsForTesting({dir + "/absent-1", dir + "/absent-2"});
    EXPECT_EQ(base::GetLinuxDistro(), "MIVO");

    std::ofstream(etc) << "NAME=Thing\nPRETTY_NAME=\"\"\n";
    std::ofstream(lib) << "ID=mivo\nPRETTY_NAME='Mivo OS 1.0'\n";
    base::SetOsReleasePathsForTesting({etc, lib});
    EXPECT_EQ(base::GetLinuxDistro(), "Mivo OS 1.0");  // the first empty, the second names it

    // Opening the stream again truncates the file, so the empty name from before is gone. A name
    // of 300 characters is cut to 128.
    std::ofstream(etc) << "PRETTY_NAME=\"" << std::string(300, 'x') << "\"\n";
    base::SetOsReleasePathsForTesting({etc});
    EXPECT_EQ(base::GetLinuxDistro(), std::string(128, 'x'));
    std::remove(etc.c_str());
    std::remove(lib.c_str());
    // The path list outlives this test, so it is pointed back at the standard locations.
    base::SetOsReleasePathsForTesting({"/etc/os-release", "/usr/lib/os-release"});
}

TEST(PlatformNameTest, PrettyNameParsing)
{
    // The rows show the quoting rules: a backslash stays as it is within single quotes but escapes
    // a quote within double ones, and a missing closing quote is tolerated. Leading blanks are
    // skipped, the key must match in full (PRETTY_NAMES does not), and the last of several
    // assignments wins.
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME=Plain\n", "Plain"},
        {"  PRETTY_NAME='single \\ quoted'", "single \\ quoted"},
        {"PRETTY_NAME=\"say \\\"hi\\\"\"", "say \"hi\""},
        {"# PRETTY_NAME=comment\nNAME=x\n", ""},
        {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"", "second"},
        {"PRETTY_NAMES=no\n", ""},
        {"PRETTY_NAME=\"unterminated", "unterminated"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(base::ParseOsReleasePrettyName(c.text), c.name) << c.text;
}

}  // namespace
