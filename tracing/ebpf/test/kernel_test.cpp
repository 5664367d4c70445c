// End-to-end runs of vuebpf against the running kernel.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bpf/libbpf.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data_file_reader.h"
#include "mivo_testing/temp_dir.h"
#include "mivo_testing/wait_until.h"
#include "vuebpf_types.h"

using vuebpf_check::DataFile;
using vuebpf_check::ReadDataFile;
using vuebpf_check::Record;

namespace {
std::string Env(const char* name)
{
    const char* v = getenv(name);
    return v == nullptr ? "" : v;
}

// A file that is missing or cannot be opened reads as empty, so WaitFor can poll an output file
// before the child has created it.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A child running argv with stdout and stderr in a file.
struct Proc {
    pid_t pid {-1};
    std::string out;
    // Polls every 50 ms. The result is the exit status, the negated signal number if a signal
    // ended the child (-11 for SIGSEGV), or -1000 if time ran out and the child was killed here.
    // It collects the child, so call it once per process.
    int Wait(int timeoutSec = 120)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    // Leaves the exit status for Wait to collect.
    bool Running() const
    {
        // The zeroed info matters: with WNOHANG, si_pid stays 0 while the child is still running.
        siginfo_t info {};
        return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    std::string Output() const { return ReadAll(out); }
};

// Returns without waiting. args[0] must be a path, as execv does not search PATH. The child
// inherits the environment, so VUEBPF_ROOT and VUEBPF_FEATURES_OFF have to be set before this
// call.
Proc Spawn(const std::vector<std::string>& args, const std::string& out)
{
    Proc p;
    p.out = out;
    p.pid = fork();
    if (p.pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both streams share one open file and so one write position, which keeps them from
        // overwriting each other's output.
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit ends the child without running the test program's
        // cleanup, and 127 is the shell's code for a command not found.
        _exit(127);
    }
    return p;
}

// Rereads the whole output at each poll, so text written before the call counts too. Gives false
// after 60 seconds.
bool WaitFor(const Proc& p, const std::string& text)
{
    return MIVO::testing::WaitUntil([&] { return p.Output().find(text) != std::string::npos; },
                                    std::chrono::seconds(60), std::chrono::milliseconds(50));
}

// Workload paused on its stdin until Release.
struct Workload {
    pid_t pid {-1};
    int goFd {-1};
    // Returns once the child has printed its pid, which must match the one from fork. The exec has
    // then worked and the program is held back, so a tracer can be given its pid before the file
    // activity begins.
    bool Launch(const std::string& dir)
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return false;
        }
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(Env("VUEBPF_WORKLOAD").c_str(), "vuebpf_workload", dir.c_str(), Env("VUEBPF_TESTLIB").c_str(),
                  nullptr);
            _exit(127);
        }
        close(in[0]);
        // With this end left open, the read below would block for good if the child died before
        // printing.
        close(out[1]);
        goFd = in[1];
        char buf[32] = {0};
        ssize_t n = read(out[0], buf, sizeof(buf) - 1);
        close(out[0]);
        return n > 0 && atoi(buf) == pid;
    }
    // Lets the workload run to its end and collects it. It closes goFd, so it can be called once
    // per launch. Death by a signal gives -1.
    int Release()
    {
        (void)!write(goFd, "go\n", 3);
        close(goFd);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

class KernelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The probe returns 1 when the program type can be loaded, 0 when it cannot and a negative
        // number on error, so anything but 1 skips. Skipping in SetUp also skips the test body.
        if (geteuid() != 0 || libbpf_probe_bpf_prog_type(BPF_PROG_TYPE_RAW_TRACEPOINT, nullptr) != 1) {
            GTEST_SKIP() << "BPF is refused here (needs root with BPF rights); kernel tests skipped";
        }
        temp_ = std::make_unique<MIVO::testing::TempDir>("vuebpf_k");
        root_ = temp_->path();
        for (const char* d : {"/data", "/data/local", "/data/local/tmp", "/dev", "/dev/unix", "/dev/unix/socket",
                              "/wd"}) {
            mkdir((root_ + d).c_str(), 0755);
        }
        // Set in this process so that spawned tracers inherit it; the server test then finds its
        // socket below this root.
        setenv("VUEBPF_ROOT", root_.c_str(), 1);
    }
    std::vector<std::string> Vuebpf(std::vector<std::string> args)
    {
        args.insert(args.begin(), Env("VUEBPF_BIN"));
        return args;
    }
    std::unique_ptr<MIVO::testing::TempDir> temp_;
    std::string root_;
};

// The pointers refer into df.records, so df must outlive the result and stay unchanged. File order
// is kept.
std::vector<const Record*> OfType(const DataFile& df, uint32_t type)
{
    std::vector<const Record*> out;
    for (const auto& r : df.records) {
        if (r.type == type) {
            out.push_back(&r);
        }
    }
    return out;
}

// Lowest executable PT_LOAD segment of a 64-bit ELF file.
bool TextSegment(const std::string& path, uint64_t& vaddr, uint64_t& offset)
{
    std::string bytes = ReadAll(path);
    if (bytes.size() < sizeof(Elf64_Ehdr)) {
        return false;
    }
    Elf64_Ehdr eh;
    memcpy(&eh, bytes.data(), sizeof(eh));
    vaddr = UINT64_MAX;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof(ph), sizeof(ph));
        // UINT64_MAX stands for "none found" and is also the start value for the search, so the
        // first executable segment is taken and later ones replace it only with a lower address.
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) && ph.p_vaddr < vaddr) {
            vaddr = ph.p_vaddr;
            offset = ph.p_offset;
        }
    }
    return vaddr != UINT64_MAX;
}
}  // namespace

// The kernel features the tracer's programs may use, turned off in turn so
// that the programs older kernels get run here too, and the line saying
// which programs were loaded.
struct KernelPrograms {
    // Comma-separated names handed to the tracer in VUEBPF_FEATURES_OFF; an empty string turns
    // nothing off.
    const char* featuresOff;
    // Text the tracer has to print about the programs it picked, or nullptr to leave that check
    // out.
    const char* chosen;
    bool stacks {true};
};

class FileSystemTrace : public KernelTest, public testing::WithParamInterface<KernelPrograms> {
protected:
    // Keeps the setting from reaching tracers that later tests spawn.
    void TearDown() override { unsetenv("VUEBPF_FEATURES_OFF"); }
};

// Indexed by the parameter's position, so order and number must match the Values list below.
const char* const kProgramsNames[] = {"AsTheKernelAllows", "WithoutTaskStorageAndTypedLoads", "WithoutTypedLoads",
                                      "AsTheKernelAllowsWithoutStacks", "WithoutTaskStorageAndTypedLoadsOrStacks"};

INSTANTIATE_TEST_SUITE_P(
    Programs, FileSystemTrace,
    testing::Values(KernelPrograms {"", nullptr},
                    KernelPrograms {"task_storage,typed_loads",
                                    "start records in start_event_map, closed files' paths by probe reads"},
                    KernelPrograms {"typed_loads",
                                    "start records in task storage, closed files' paths by probe reads"},
                    // records without a stack are shorter in the kernel's ring
                    KernelPrograms {"", nullptr, false},
                    KernelPrograms {"task_storage,typed_loads", nullptr, false}),
    [](const testing::TestParamInfo<KernelPrograms>& info) { return std::string(kProgramsNames[info.index]); });

TEST_P(FileSystemTrace, OfOneProcess)
{
    setenv("VUEBPF_FEATURES_OFF", GetParam().featuresOff, 1);
    std::string dir = root_ + "/wd";
    std::string data = root_ + "/out.data";
    Workload wl;
    // The workload starts first because the tracer needs its pid on the command line.
    ASSERT_TRUE(wl.Launch(dir));
    Proc tracer = Spawn(Vuebpf({"--events", "fs", "--pids", std::to_string(wl.pid), "--duration", "5",
                                "--unwind_stack", GetParam().stacks ? "true" : "false", "--output_file", data,
                                "--vvlog_level", "INFO", "--vvlog_file", "stdout"}),
                        root_ + "/tracer.out");
    ASSERT_TRUE(WaitFor(tracer, "target pid = " + std::to_string(wl.pid))) << tracer.Output();
    // File activity before this line could go unrecorded, so the workload is held until it
    // appears. The INFO level and the stdout log options above are what bring the line into the
    // output.
    ASSERT_TRUE(WaitFor(tracer, "BPF events activated")) << tracer.Output();
    if (GetParam().chosen != nullptr) {
        EXPECT_NE(tracer.Output().find(GetParam().chosen), std::string::npos) << tracer.Output();
    }
    ASSERT_EQ(wl.Release(), 0);
    ASSERT_EQ(tracer.Wait(), 0) << tracer.Output();
    EXPECT_NE(tracer.Output().find("timeout(5s), vuebpf exit"), std::string::npos);

    DataFile df = ReadDataFile(data);
    ASSERT_EQ(df.error, "") << "the file ends exactly at its last record";
    EXPECT_EQ(df.magic, "EBPFFILE");
    EXPECT_EQ(df.headerSize, 1024u);
    EXPECT_EQ(df.version, 1u);
    EXPECT_EQ(df.cmdline.rfind(Env("VUEBPF_BIN") + " --events fs --pids ", 0), 0u);

    const uint32_t pid = static_cast<uint32_t>(wl.pid);
    std::set<uint16_t> fsTypes;
    bool sawWrite = false;
    bool sawRead = false;
    std::vector<std::pair<uint64_t, uint64_t>> maps;
    // The record count serves as "not found" for both positions, and the comparisons after the
    // loop rely on that.
    std::size_t firstEvent = df.records.size();
    std::size_t libMapAt = df.records.size();
    std::size_t mapsBatches = 0;
    bool prevWasMaps = false;
    const std::string lib = Env("VUEBPF_TESTLIB");
    for (std::size_t i = 0; i < df.records.size(); ++i) {
        const Record& r = df.records[i];
        bool isMaps = r.type == MAPSTRACE;
        if (isMaps) {
            EXPECT_EQ(r.At<uint32_t>(28), pid);
            // Collected in file order, so an event's address is checked only against mappings
            // recorded before it.
            maps.emplace_back(r.At<uint64_t>(8), r.At<uint64_t>(16));
            if (r.Text(36, 4096) == lib && libMapAt == df.records.size()) {
                libMapAt = i;
            }
            // A batch is a run of map records, and symbol records inside it do not end it: maps,
            // symbols, maps counts as one, while maps, file event, maps counts as two.
            if (!prevWasMaps) {
                mapsBatches++;
            }
        }
        if (r.type != SYMBOLTRACE) {
            prevWasMaps = isMaps;
        }
        if (r.type == FSTRACE || r.type == STRTRACE) {
            EXPECT_EQ(r.At<uint32_t>(8), pid) << "only the traced process";
        }
        if (r.type == FSTRACE) {
            firstEvent = std::min(firstEvent, i);
        }
        if (r.type == FSTRACE) {
            EXPECT_EQ(r.At<uint32_t>(12), pid) << "single-threaded workload";
            uint16_t type = r.At<uint16_t>(62);
            fsTypes.insert(type);
            // The write has 100 at both offsets, while the read below has 4096 at offset 80 and
            // 100 at 56, a large request that got 100 bytes. The read therefore shows that the two
            // fields are not mixed up.
            if (type == 3 && r.At<uint64_t>(80) == 100 && r.At<int32_t>(56) == 100) {
                sawWrite = true;
            }
            if (type == 2 && r.At<uint64_t>(80) == 4096 && r.At<int32_t>(56) == 100) {
                sawRead = true;
            }
            // The name is read by a helper or by plain loads, as the kernel allows.
            EXPECT_EQ(r.Text(96, 16), "vuebpf_workload");
            if (!GetParam().stacks) {
                EXPECT_EQ(r.At<uint16_t>(60), 0u) << "no stack asked for";
                // 112 bytes is the fixed part; with stacks on, the first address follows at offset
                // 112.
                EXPECT_EQ(r.bytes.size(), 112u) << "the item holds no stack";
                continue;
            }
            ASSERT_GT(r.At<uint16_t>(60), 0u) << "user stack collected";
            uint64_t ip = r.At<uint64_t>(112);
            bool inside = false;
            for (const auto& m : maps) {
                inside = inside || (ip >= m.first && ip < m.second);
            }
            EXPECT_TRUE(inside) << std::hex << ip;
        }
    }
    std::size_t firstMaps = 0;
    while (firstMaps < df.records.size() && df.records[firstMaps].type != MAPSTRACE) {
        firstMaps++;
    }
    EXPECT_LT(firstMaps, firstEvent) << "maps come before the first event";
    // 1 is open and 10 is close, as the path checks below show; 2 and 3 are the read and the write
    // matched above.
    EXPECT_EQ(fsTypes, (std::set<uint16_t> {1, 2, 3, 10}));
    EXPECT_TRUE(sawWrite);
    EXPECT_TRUE(sawRead);
    EXPECT_GE(mapsBatches, 2u) << "maps again after the dlopen";
    ASSERT_LT(libMapAt, df.records.size()) << "the test library is mapped";

    std::set<std::string> openPaths;
    std::set<std::string> closePaths;
    for (const Record* r : OfType(df, STRTRACE)) {
        if (r->At<uint32_t>(28) == 1) {
            openPaths.insert(r->Text(40, 512));
        } else if (r->At<uint32_t>(28) == 10) {
            closePaths.insert(r->Text(40, 512));
        }
    }
    // An open reports the path as the program passed it, here a relative one, while a close
    // reports the full path. Hence f1 in one set and the directory plus f1 in the other.
    EXPECT_EQ(openPaths.count("f1"), 1u);
    EXPECT_EQ(openPaths.count("f2"), 1u);
    EXPECT_EQ(openPaths.count(lib), 1u);
    EXPECT_EQ(closePaths.count(dir + "/f1"), 1u);
    EXPECT_EQ(closePaths.count(dir + "/f2"), 1u);

    bool libSymbols = false;
    uint64_t vaddr = 0;
    uint64_t offset = 0;
    ASSERT_TRUE(TextSegment(lib, vaddr, offset));
    for (const Record* r : OfType(df, SYMBOLTRACE)) {
        uint32_t strLen = r->At<uint32_t>(20);
        uint32_t symLen = r->At<uint32_t>(24);
        // Past the 36 fixed bytes come the string table, the symbol table and then the file name,
        // so its offset is found by adding both lengths.
        std::string name = r->Text(36 + strLen + symLen, 4096);
        if (name != lib) {
            continue;
        }
        libSymbols = true;
        std::string strtab(reinterpret_cast<const char*>(r->bytes.data()) + 36, strLen);
        // The added zero makes the match end where the name ends, so a longer symbol that merely
        // starts the same way does not count.
        EXPECT_NE(strtab.find(std::string("vuebpf_test_symbol") + '\0'), std::string::npos);
        EXPECT_EQ(r->At<uint64_t>(8), vaddr);
        EXPECT_EQ(r->At<uint32_t>(16), offset);
        // 24 is the size of one Elf64_Sym.
        EXPECT_EQ(r->At<uint32_t>(32), 24u);
    }
    EXPECT_TRUE(libSymbols);

    Proc check = Spawn({Env("VUEBPF_DATA_CHECK"), data}, root_ + "/check.out");
    EXPECT_EQ(check.Wait(), 0) << check.Output();
}

// Records reuse the kernel ring's memory once it has wrapped, and only the
// bytes a path needs are written: a short path after many long ones must
// still end where it ends.
TEST_F(KernelTest, ShortPathsAfterTheRingHasWrappedEndAtTheirEnd)
{
    std::string dir = root_ + "/wd";
    std::string longName = dir + "/" + std::string(100, 'l');
    std::string shortName = dir + "/sh";
    // A closed file's path keeps 15 bytes of each name.
    std::string longClosed = dir + "/" + std::string(15, 'l');
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // Forked without exec, so no program start or library loading adds file records to those of
    // the two loops. The child waits on the pipe until the tracer is attached.
    pid_t child = fork();
    if (child == 0) {
        char c;
        close(go[1]);
        if (read(go[0], &c, 1) != 1) {
            _exit(1);
        }
        // About 2.4 KB of records a round: 10,000 rounds wrap the 16 MiB ring.
        // Paced (about 48 KB a millisecond at most), so that a reader slowed
        // by a loaded machine still empties the ring before it fills: every
        // record is to be counted.
        for (int i = 0; i < 10000; ++i) {
            close(open(longName.c_str(), O_CREAT | O_WRONLY, 0644));
            if (i % 20 == 19) {
                usleep(1000);
            }
        }
        for (int i = 0; i < 200; ++i) {
            close(open(shortName.c_str(), O_CREAT | O_WRONLY, 0644));
        }
        // The child is a copy of the test program and must not go on into the rest of the test or
        // its cleanup.
        _exit(0);
    }
    close(go[0]);
    std::string data = root_ + "/wrap.data";
    Proc tracer = Spawn(Vuebpf({"--events", "fs", "--pids", std::to_string(child), "--duration", "6",
                                "--unwind_stack", "false", "--output_file", data, "--vvlog_level", "INFO",
                                "--vvlog_file", "stdout"}),
                        root_ + "/wrap.out");
    ASSERT_TRUE(WaitFor(tracer, "BPF events activated")) << tracer.Output();
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(tracer.Wait(), 0) << tracer.Output();

    DataFile df = ReadDataFile(data);
    ASSERT_EQ(df.error, "");
    std::size_t longCloses = 0;
    std::size_t shortCloses = 0;
    std::size_t shortOpens = 0;
    for (const Record* r : OfType(df, STRTRACE)) {
        std::string path = r->Text(40, 512);
        uint32_t type = r->At<uint32_t>(28);
        uint32_t strLen = r->At<uint32_t>(32);
        EXPECT_EQ(strLen, path.size() + 1) << "length counts the path and its zero: " << path;
        if (type == 10 && path == longClosed) {
            longCloses++;
        } else if (type == 10) {
            // A close that is not the long path has to be exactly the short one, so a tail left
            // over from an earlier record fails here.
            EXPECT_EQ(path, shortName);
            shortCloses++;
        } else if (type == 1 && path != longName) {
            EXPECT_EQ(path, shortName);
            shortOpens++;
        }
    }
    EXPECT_EQ(longCloses, 10000u);
    EXPECT_EQ(shortCloses, 200u);
    EXPECT_EQ(shortOpens, 200u);
}

TEST_F(KernelTest, BlockIoWithKernelSymbolsAndDump)
{
    std::string data = root_ + "/bio.data";
    std::string target = root_ + "/wd/dd.out";
    Proc tracer = Spawn(Vuebpf({"--events", "bio", "--duration", "4", "--output_file", data}), root_ + "/t.out");
    // The tracer says nothing once attached and attaching takes long on a busy machine, so the
    // writes go on until it has stopped.
    auto writeUntilExit = [&](const Proc& watched) {
        while (watched.Running()) {
            // conv=fsync forces the 16 x 64k = 1 MiB out of the page cache; without it the data
            // could stay in memory and cause no block request during the trace.
            Proc dd = Spawn({"/bin/dd", "if=/dev/zero", "of=" + target, "bs=64k", "count=16", "conv=fsync"},
                            root_ + "/dd.out");
            ASSERT_EQ(dd.Wait(), 0) << dd.Output();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
    writeUntilExit(tracer);
    ASSERT_EQ(tracer.Wait(), 0) << tracer.Output();
    DataFile df = ReadDataFile(data);
    ASSERT_EQ(df.error, "");
    ASSERT_FALSE(df.records.empty());
    // The kernel symbols have to come first and just once, so a reader has them before the first
    // kernel stack that needs them.
    EXPECT_EQ(df.records[0].type, static_cast<uint32_t>(KERNEL_SYM));
    EXPECT_GT(df.records[0].bytes.size(), 1000u);
    EXPECT_EQ(OfType(df, KERNEL_SYM).size(), 1u);
    bool dataWrite = false;
    for (const Record* r : OfType(df, BIOTRACE)) {
        // One record has to meet all three conditions: type 2 at offset 68, a non-zero value at 64
        // and a non-zero first stack word at 88.
        if (r->At<uint32_t>(68) == 2 && r->At<uint32_t>(64) > 0 && r->At<uint64_t>(88) != 0) {
            dataWrite = true;
        }
    }
    EXPECT_TRUE(dataWrite) << "a DATA_WRITE with a kernel stack";

    Proc dump = Spawn(Vuebpf({"--dump_events", "5", "--events", "bio", "--duration", "3", "--output_file",
                              root_ + "/dump.data"}),
                      root_ + "/dump.out");
    writeUntilExit(dump);
    ASSERT_EQ(dump.Wait(), 0) << dump.Output();
    std::string out = dump.Output();
    std::size_t blocks = 0;
    for (std::size_t pos = out.find("\ncounter = "); pos != std::string::npos; pos = out.find("\ncounter = ", pos + 1)) {
        blocks++;
    }
    EXPECT_EQ(blocks, 5u) << out;
    EXPECT_NE(out.find("\ncounter = 1"), std::string::npos);
    // Library loads of any process use up dump slots too.
    std::size_t printed = 0;
    // Summed over the three kinds, since which events fill the five slots depends on what the
    // machine is doing.
    for (const char* kind : {"BIOTrace Event:", "STRTrace Event:", "DumpEvent ERROR: bad tracer type = 6"}) {
        for (std::size_t pos = out.find(kind); pos != std::string::npos; pos = out.find(kind, pos + 1)) {
            printed++;
        }
    }
    EXPECT_EQ(printed, 5u) << out;
}

TEST_F(KernelTest, ServerStartsAndStops)
{
    std::string data = root_ + "/srv.data";
    Proc start = Spawn(Vuebpf({"--start", "true", "--events", "fs", "--duration", "60", "--output_file", data}),
                       root_ + "/start.out");
    // The command returns while the server runs on in the background. The 60 seconds also bound
    // the server's life if the test ends early.
    ASSERT_EQ(start.Wait(), 0) << start.Output();
    EXPECT_EQ(start.Output(), "vuebpf server has started.\n");
    std::string sock = root_ + "/dev/unix/socket/vuebpf";
    struct stat st;
    ASSERT_EQ(stat(sock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Proc again = Spawn(Vuebpf({"--start", "true", "--events", "fs", "--duration", "60", "--output_file",
                               root_ + "/second.data"}),
                       root_ + "/again.out");
    // Refused while the first server is up. An exit status is 8 bits wide, so a code of -1 arrives
    // as 255.
    EXPECT_EQ(again.Wait(), 255);
    EXPECT_EQ(again.Output(), "vuebpf server start failed\n");

    Proc stop = Spawn(Vuebpf({"--stop", "true"}), root_ + "/stop.out");
    ASSERT_EQ(stop.Wait(), 0) << stop.Output();
    std::string out = stop.Output();
    EXPECT_EQ(out.rfind("send STOP command to vuebpf server sucess", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
    // There is no waiting here: by the time the stop command returns, the socket must be gone and
    // the data file complete.
    EXPECT_NE(stat(sock.c_str(), &st), 0) << "socket file removed";
    DataFile df = ReadDataFile(data);
    EXPECT_EQ(df.error, "");
    EXPECT_EQ(df.magic, "EBPFFILE");

    Proc stopNone = Spawn(Vuebpf({"--stop", "true"}), root_ + "/stop2.out");
    EXPECT_EQ(stopNone.Wait(), 255);
    EXPECT_EQ(stopNone.Output(), "ipc client connect failed\n");
}

TEST_F(KernelTest, RefusedConfigurations)
{
    std::string log = root_ + "/vv.txt";
    Proc longRun = Spawn(Vuebpf({"--events", "fs", "--duration", "3601", "--vvlog_level", "INFO", "--vvlog_file", log}),
                         root_ + "/long.out");
    EXPECT_EQ(longRun.Wait(), 255);
    std::string text = ReadAll(log);
    // The inner check logs first and the caller that sees its result logs after it, so the two
    // positions show the failure passing upwards.
    std::size_t inner = text.find("CHECK_TRUE(duration <= BPFController::TRACE_DURATION_LIMIT)");
    std::size_t outer = text.find("CHECK_TRUE(VerifyTraceDuration(config_.traceDuration_) == 0)");
    ASSERT_NE(inner, std::string::npos) << text;
    ASSERT_NE(outer, std::string::npos) << text;
    EXPECT_LT(inner, outer);
    EXPECT_NE(text.find("VerifyTraceDuration() failed: duration = 3601"), std::string::npos);
    EXPECT_NE(longRun.Output().find("failed to init BPFController"), std::string::npos);

    // Runs just where the kernel has no kprobe event source, as the message can be expected only
    // there.
    if (access("/sys/bus/event_source/devices/kprobe/type", F_OK) != 0) {
        Proc ptrace = Spawn(Vuebpf({"--events", "ptrace", "--duration", "1"}), root_ + "/pt.out");
        EXPECT_EQ(ptrace.Wait(), 255);
        EXPECT_NE(ptrace.Output().find("vuebpf: event group ptrace unavailable on this kernel: no kprobes\n"),
                  std::string::npos)
            << ptrace.Output();
    }

    Proc help = Spawn(Vuebpf({"--help", "help"}), root_ + "/help.out");
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_EQ(help.Output().rfind("command usage: vuebpf [--<arg> <val>]\nsupported arguments:\n", 0), 0u);
}

TEST_F(KernelTest, PidListIsCutAtThirtyTwo)
{
    std::string pids;
    for (int i = 1; i <= 33; ++i) {
        // Gives 100001 to 100033, one more than the limit. The first 32 are kept, so 100032 is the
        // last to appear.
        pids += (i > 1 ? "," : "") + std::to_string(100000 + i);
    }
    std::string log = root_ + "/pids.txt";
    Proc run = Spawn(Vuebpf({"--events", "fs", "--pids", pids, "--duration", "0", "--output_file",
                             root_ + "/pids.data", "--vvlog_level", "DEBUG", "--vvlog_file", log}),
                     root_ + "/pids.out");
    ASSERT_EQ(run.Wait(), 0) << run.Output();
    std::string out = run.Output();
    std::size_t lines = 0;
    for (std::size_t pos = out.find("target pid = "); pos != std::string::npos; pos = out.find("target pid = ", pos + 1)) {
        lines++;
    }
    EXPECT_EQ(lines, 32u);
    EXPECT_NE(out.find("target pid = 100032\n"), std::string::npos);
    EXPECT_EQ(out.find("target pid = 100033"), std::string::npos);
    EXPECT_NE(out.find("timeout(0s), vuebpf exit\n"), std::string::npos);
    EXPECT_NE(ReadAll(log).find("BPFController WARN: number of target pids exceeds the maximum limit"),
              std::string::npos);
}

TEST_F(KernelTest, BpfLogIsCopiedFromTracefsAndTracingIsRestored)
{
    if (access("/usr/bin/unshare", X_OK) != 0) {
        GTEST_SKIP() << "unshare not available";
    }
    // The script turns tracing off, runs the tracer, prints the setting found afterwards and then
    // puts back the machine's own value. That last step matters because tracing_on belongs to the
    // kernel, not to the mount namespace. set -e stops the script if the set-up fails; set +e
    // before the tracer lets a failing run still reach the restore. The stream is a temporary
    // closed at the end of its statement, so the script is written out before sh reads it.
    std::string script = root_ + "/bpflog.sh";
    // Where tracefs is mounted already, the private namespace has it too.
    std::ofstream(script) << "set -e\n"
                             "grep -q ' /sys/kernel/tracing tracefs ' /proc/mounts || "
                             "mount -t tracefs nodev /sys/kernel/tracing\n"
                             "before=$(cat /sys/kernel/tracing/tracing_on)\n"
                             "echo 0 > /sys/kernel/tracing/tracing_on\n"
                             "set +e\n"
                             // File activity while the tracer runs, so its programs have lines to log.
                             "(sleep 0.5; for i in $(seq 1 100); do cat /etc/hostname /proc/self/stat >/dev/null; "
                             "sleep 0.01; done) &\n"
                             "\"$1\" --events fs --duration 2 --bpf_log_level DEBUG --bpf_log_file \"$2/bpf.txt\" "
                             "--output_file \"$2/bpflog.data\" > \"$2/bpflog.out\"\n"
                             "echo rc=$?\n"
                             "wait\n"
                             "echo after=$(cat /sys/kernel/tracing/tracing_on)\n"
                             "echo $before > /sys/kernel/tracing/tracing_on\n";
    // -m gives the script a private mount namespace, so a tracefs mounted there goes away with it.
    // The binary arrives as $1 and the root directory as $2.
    Proc run = Spawn({"/usr/bin/unshare", "-m", "/bin/sh", script, Env("VUEBPF_BIN"), root_}, root_ + "/ns.out");
    int rc = run.Wait();
    std::string out = run.Output();
    // Checked before the status, because set -e makes a failed mount end the script with an error
    // too.
    if (out.find("mount:") != std::string::npos) {
        GTEST_SKIP() << "tracefs cannot be mounted here: " << out;
    }
    ASSERT_EQ(rc, 0) << out;
    // rc above is the script's own status; the tracer's is in the line the script prints.
    EXPECT_NE(out.find("rc=0\n"), std::string::npos) << out << ReadAll(root_ + "/bpflog.out");
    // 0 is what the script had set, so the tracer has to bring back the value it found.
    EXPECT_NE(out.find("after=0\n"), std::string::npos) << out;
    EXPECT_FALSE(ReadAll(root_ + "/bpf.txt").empty()) << "the trace pipe's lines reach the BPF log";
}
