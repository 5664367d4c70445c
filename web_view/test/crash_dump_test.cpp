// Crash dumps of a killed renderer stub: where they go, their names, the
// minidump's records and what the crash information carries.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "base/linux_util.h"
#include "base/path_service.h"
#include "port/components/crash/crash_dump_mivo.h"
#include "support/kit_log.h"
#include "support/test_root.h"

extern char** environ;

namespace {

// Reads a 32-bit field at a byte offset. memcpy is used because the offset may be unaligned; the
// caller must ensure that at + 4 does not pass the end.
uint32_t U32(const std::string& d, size_t at)
{
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}

// Builds the little-endian UTF-16 bytes that minidump strings use, by adding a zero after each
// character: "ab" becomes 61 00 62 00. This holds only for ASCII input.
std::string Utf16(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

TEST(CrashDumpTest, NamesAndTexts)
{
    // The id is padded to sixteen hex digits: 0x1234abcd has eight, so eight zeros go in front,
    // while ~0 fills the whole width.
    EXPECT_EQ(crash::ChildDumpPath("/d", "renderer", 0x1234abcdull), "/d/pexa-renderer-minidump-000000001234abcd.dmp");
    EXPECT_EQ(crash::ChildDumpPath("/d", "gpu", ~0ull), "/d/pexa-gpu-minidump-ffffffffffffffff.dmp");
    EXPECT_TRUE(std::regex_match(crash::BrowserDumpPath("/d"),
                                 std::regex("/d/pexa-browser-minidump-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{8}-[0-9a-f]{8}\\.dmp")));
    // Two calls must differ, so one browser dump does not overwrite another.
    EXPECT_NE(crash::BrowserDumpPath("/d"), crash::BrowserDumpPath("/d"));
    EXPECT_EQ(crash::DebugBuildString(), "crashpad.arm64,0.8.0,mivo");
    EXPECT_STREQ(crash::kExceptionCodeHistogram, "Crashpad.ExceptionCode.Mivo");
    EXPECT_STREQ(crash::kHandlerCrashExceptionCodeHistogram, "Crashpad.HandlerCrash.ExceptionCode.Mivo");
    crash::CrashInfo browser = crash::BrowserCrashInfo();
    EXPECT_EQ(browser.process_type, "browser");
    EXPECT_EQ(browser.distribution, base::GetLinuxDistro());
    EXPECT_EQ(browser.annotations["lsb-release"], browser.distribution);
}

class CrashStubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        temp_ = web_view_test::Root() + "/crash_temp";
        mkdir(temp_.c_str(), 0700);
        // Redirects the temp directory before dump writing is installed, so dumps land in
        // temp_/crashdmps and not in the system's own.
        base::PathService::Override(base::DIR_TEMP, base::FilePath(temp_));
        crash::InstallCrashDumpWriting();
    }
    void TearDown() override
    {
        base::PathService::RemoveOverrideForTests(base::DIR_TEMP);
        std::string dumps = temp_ + "/crashdmps";
        // Files go before directories, because rmdir removes only an empty one. A test must
        // therefore record each dump it leaves in written_.
        for (const std::string& file : written_) std::remove(file.c_str());
        rmdir(dumps.c_str());
        std::remove(temp_.c_str());
        rmdir(temp_.c_str());
    }
    // Starts the stub on the host's socket, waits for it, kills it.
    int KillStub(crash::CrashHandlerHost& host, int signo)
    {
        int out[2];
        if (pipe(out) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The stub's standard output becomes the pipe, which serves as its ready signal. The
        // socket's descriptor number goes to it as text in the first argument.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string fd = std::to_string(host.child_fd());
        char* argv[] = {const_cast<char*>(KIT_RENDERER_STUB), const_cast<char*>(fd.c_str()), nullptr};
        pid_t pid = -1;
        int rc = posix_spawn(&pid, KIT_RENDERER_STUB, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end; otherwise the read below would never see
        // end of file if the stub died without writing.
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            return -1;
        }
        // Blocks until the stub writes or closes its output, so the signal is not sent while it is
        // still starting.
        char ready[8] = {};
        (void)!read(out[0], ready, sizeof(ready) - 1);
        close(out[0]);
        kill(pid, signo);
        int status = 0;
        waitpid(pid, &status, 0);
        // Returns the signal that ended the stub, or -1 if it exited by itself, so callers can
        // compare the result with the signal they sent.
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    std::string temp_;
    std::vector<std::string> written_;
};

TEST_F(CrashStubTest, AKilledRendererLeavesANamedMinidump)
{
    crash::CrashHandlerHost host("renderer");
    // The histogram outlives a single test, so the count is taken before the crash and compared as
    // before + 1.
    int before = crash::SparseSamples("Crashpad.ExceptionCode.Mivo")[SIGSEGV];
    ASSERT_EQ(KillStub(host, SIGSEGV), SIGSEGV);  // the signal still ends it
    ASSERT_TRUE(host.WaitForCrashes(1, 5000));
    crash::CrashInfo info = host.Crashes()[0];
    written_.push_back(info.dump_path);
    // Dots in the temp path are escaped, since they would otherwise match any character in the
    // pattern.
    EXPECT_TRUE(std::regex_match(info.dump_path,
                                 std::regex(std::regex_replace(temp_, std::regex("[.]"), "\\.") +
                                            "/crashdmps/pexa-renderer-minidump-[0-9a-f]{16}\\.dmp")))
        << info.dump_path;
    EXPECT_EQ(info.process_type, "renderer");
    EXPECT_EQ(info.distribution, base::GetLinuxDistro());
    EXPECT_EQ(info.annotations["lsb-release"], info.distribution);
    EXPECT_EQ(crash::SparseSamples("Crashpad.ExceptionCode.Mivo")[SIGSEGV], before + 1);

    std::string dump = web_view_test::ReadFile(info.dump_path);
    // A minidump header is 32 bytes long; the stream count is at offset 8 and the directory's
    // offset at 12.
    ASSERT_GT(dump.size(), 32u);
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    uint32_t streams = U32(dump, 8);
    uint32_t directory = U32(dump, 12);
    // Each directory entry takes 12 bytes: type, size, then offset. With five streams and a
    // directory at 32, it ends at 32 + 60 = 92, which must lie within the file before any entry is
    // read.
    ASSERT_LE(directory + 12 * streams, dump.size());
    std::set<uint32_t> types;
    uint32_t misc = 0, modules = 0, threads = 0;
    for (uint32_t i = 0; i < streams; ++i) {
        uint32_t type = U32(dump, directory + 12 * i);
        uint32_t rva = U32(dump, directory + 12 * i + 8);
        ASSERT_LE(rva + U32(dump, directory + 12 * i + 4), dump.size());
        types.insert(type);
        // In the minidump format 15 is the misc info stream, 4 the module list and 3 the thread
        // list. The set checked below adds 6, the exception, and 7, the system info.
        if (type == 15) misc = rva;
        if (type == 4) modules = rva;
        if (type == 3) threads = rva;
    }
    EXPECT_EQ(types, (std::set<uint32_t>{3, 4, 6, 7, 15}));
    // The misc info stream begins with its own size, which tells its version.
    EXPECT_EQ(U32(dump, misc), 832u);  // version 4
    EXPECT_NE(dump.find(Utf16("crashpad.arm64,0.8.0,mivo")), std::string::npos);
    // Both lists begin with their entry count, so these read one thread and at least one module.
    EXPECT_EQ(U32(dump, threads), 1u);
    EXPECT_GT(U32(dump, modules), 0u);
    EXPECT_NE(dump.find(Utf16("kit_renderer_stub")), std::string::npos);
}

TEST_F(CrashStubTest, ADumpThatCannotBeWrittenIsLogged)
{
    web_view_test::KitLog log;
    std::string blocker = temp_ + "/not_a_dir";
    // A regular file stands where the temp directory should be, so no crashdmps directory can be
    // made beneath it and writing the dump must fail.
    std::ofstream(blocker) << "x";
    base::PathService::Override(base::DIR_TEMP, base::FilePath(blocker));
    crash::CrashHandlerHost host("renderer");
    ASSERT_EQ(KillStub(host, SIGSEGV), SIGSEGV);
    ASSERT_TRUE(host.WaitForCrashes(1, 5000));
    crash::CrashInfo info = host.Crashes()[0];
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "Failed to write crash dump for pid " + std::to_string(info.pid)));
    EXPECT_NE(info.dump_path.find("/not_a_dir/crashdmps/pexa-renderer-minidump-"), std::string::npos);  // reported on
    // Removed here because TearDown can delete temp_ only once it is empty.
    std::remove(blocker.c_str());
}

}  // namespace
