/*
 * Checks three things about the BPF controller: which programs PlanPrograms leaves out for given
 * event groups and kernel features, which configurations MakeUnique refuses, and what text
 * DumpEvent prints for raw event records. The plan tests read the disabled set, so a count of 0
 * means that the plan keeps the program. The dump tests fill records by hand, pass them through
 * the fixture with stdout captured and compare the text. Each dump uses up one of the controller's
 * dumpEvents_, so that number has to suit the calls a test makes.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "bpf_controller.h"

namespace {
const std::set<std::string> FS_KPROBES = {
    "do_sys_openat2_entry", "do_sys_openat2_exit", "ksys_read_entry", "ksys_read_exit",
    "ksys_write_entry", "ksys_write_exit", "ksys_pread64_entry", "ksys_pread64_exit",
    "ksys_pwrite64_entry", "ksys_pwrite64_exit", "do_readv_entry", "do_readv_exit",
    "do_writev_entry", "do_writev_exit", "do_preadv_entry", "do_preadv_exit",
    "__arm64_sys_pwritev_entry", "__arm64_sys_pwritev_exit", "__arm64_sys_pwritev2_entry",
    "__arm64_sys_pwritev2_exit", "__arm64_compat_sys_pwritev_entry", "__arm64_compat_sys_pwritev_exit",
    "__arm64_compat_sys_pwritev2_entry", "__arm64_compat_sys_pwritev2_exit", "__close_fd_entry", "__close_fd_exit"};
// Must stay a subset of FS_KPROBES: the test walks that larger set and looks names up here, so a
// name found only here would never be checked.
const std::set<std::string> READ_KPROBES = {"ksys_read_entry", "ksys_read_exit", "ksys_pread64_entry",
                                            "ksys_pread64_exit", "do_readv_entry", "do_readv_exit",
                                            "do_preadv_entry", "do_preadv_exit"};
const std::set<std::string> PF_PROGS = {"__do_fault_entry", "__do_fault_exit", "do_swap_page_entry",
                                        "do_swap_page_exit", "do_wp_page_entry", "do_wp_page_exit"};
}  // namespace

TEST(ProgramPlanTest, ReadOnlyWithKprobes)
{
    KernelFeatures kprobes;
    kprobes.kprobes = true;
    ProgramPlan plan = PlanPrograms({FS_GROUP_READ}, kprobes);
    for (const auto& name : FS_KPROBES) {
        // Tests both directions at once: ksys_read_entry must be kept, and ksys_write_entry, which
        // is not in READ_KPROBES, must be disabled.
        EXPECT_EQ(plan.disabled.count(name) == 0, READ_KPROBES.count(name) != 0) << name;
    }
    for (const auto& name : PF_PROGS) {
        EXPECT_EQ(plan.disabled.count(name), 1u) << name;
    }
    // With kprobes the read group is served by the probes above, so the syscall programs are off
    // too; the block programs belong to a group that was not chosen.
    for (const char* name : {"block_issue", "blk_update_request", "sys_enter_fs", "sys_exit_fs", "block_complete"}) {
        EXPECT_EQ(plan.disabled.count(name), 1u) << name;
    }
    EXPECT_EQ(plan.disabled.count("uretprobe_dlopen"), 0u);
    EXPECT_TRUE(plan.unavailable.empty());
}

TEST(ProgramPlanTest, WithoutKprobes)
{
    // A default KernelFeatures stands for a kernel without kprobes, where the two syscall programs
    // take over from the whole FS_KPROBES set.
    KernelFeatures none;
    ProgramPlan read = PlanPrograms({FS_GROUP_READ}, none);
    EXPECT_EQ(read.fsMask, FS_GROUP_MASK_READ);
    EXPECT_EQ(read.disabled.count("sys_enter_fs"), 0u);
    EXPECT_EQ(read.disabled.count("sys_exit_fs"), 0u);
    for (const auto& name : FS_KPROBES) {
        EXPECT_EQ(read.disabled.count(name), 1u) << name;
    }
    EXPECT_EQ(read.disabled.count("block_issue"), 1u);
    EXPECT_EQ(read.disabled.count("uretprobe_dlopen"), 0u);
    EXPECT_TRUE(read.anyTraceable);

    // With three groups at once the four low bits of the mask are set, block_complete is kept and
    // blk_update_request is left out. The memory group has no route here, so it shows up in
    // unavailable as "ptrace" without stopping the others.
    ProgramPlan mixed = PlanPrograms({FS_GROUP_ALL, MEM_GROUP_ALL, BIO_GROUP_ALL}, none);
    EXPECT_EQ(mixed.fsMask, 0xfu);
    EXPECT_EQ(mixed.disabled.count("block_issue"), 0u);
    EXPECT_EQ(mixed.disabled.count("block_complete"), 0u);
    EXPECT_EQ(mixed.disabled.count("blk_update_request"), 1u);
    ASSERT_EQ(mixed.unavailable.size(), 1u);
    EXPECT_EQ(mixed.unavailable[0].first, "ptrace");

    // With the memory group alone nothing is left to trace, and anyTraceable is how a caller can
    // tell.
    ProgramPlan ptrace = PlanPrograms({MEM_GROUP_ALL}, none);
    EXPECT_FALSE(ptrace.anyTraceable);
    EXPECT_EQ(ptrace.disabled.count("sys_enter_fs"), 1u);
}

// One of the two syscall entry programs is loaded: the typed one only where
// the kernel can type kernel addresses, neither on the kprobe route or
// without file-system groups.
TEST(ProgramPlanTest, SyscallEntryByKernelFeatures)
{
    struct Case {
        bool kprobes;
        bool typedLoads;
        VuebpfEventGroup group;
        bool plain;
        bool typed;
    };
    // Columns are kprobes, typedLoads, group, then whether the plain and the typed entry program
    // are expected. The third and fourth rows differ only in the group: file-system events without
    // kprobes get the typed program, block events get neither.
    const Case cases[] = {
        {false, true, FS_GROUP_CLOSE, false, true},  {false, false, FS_GROUP_CLOSE, true, false},
        {false, true, FS_GROUP_ALL, false, true},    {false, true, BIO_GROUP_ALL, false, false},
        {true, true, FS_GROUP_ALL, false, false},    {true, false, FS_GROUP_ALL, false, false},
    };
    for (const Case& c : cases) {
        KernelFeatures features;
        features.kprobes = c.kprobes;
        features.typedLoads = c.typedLoads;
        ProgramPlan plan = PlanPrograms({c.group}, features);
        std::string what = "kprobes " + std::to_string(c.kprobes) + ", typed loads " + std::to_string(c.typedLoads) +
                           ", group " + std::to_string(c.group);
        EXPECT_EQ(plan.disabled.count("sys_enter_fs") == 0, c.plain) << what;
        EXPECT_EQ(plan.disabled.count("sys_enter_fs_typed") == 0, c.typed) << what;
        // The exit program goes with either entry program, so it is expected whenever one of them
        // is.
        EXPECT_EQ(plan.disabled.count("sys_exit_fs") == 0, c.plain || c.typed) << what;
    }
}

TEST(ControllerConfigTest, LimitsAreRefusedBeforeTheKernelIsTouched)
{
    // Each row departs from {0, 0, 1, true} in one field, so a refusal can be put down to that
    // field: 10001 dumps, a duration of 3601, a depth of 65, or no event group.
    struct Case {
        uint32_t dump;
        uint32_t duration;
        uint32_t depth;
        bool groups;
    } cases[] = {{10001, 0, 1, true}, {0, 3601, 1, true}, {0, 0, 65, true}, {0, 0, 1, false}};
    for (const auto& c : cases) {
        BPFConfig config;
        config.dumpEvents_ = c.dump;
        config.traceDuration_ = c.duration;
        config.maxStackDepth_ = c.depth;
        if (c.groups) {
            config.selectEventGroups_ = {FS_GROUP_ALL};
        }
        EXPECT_EQ(BPFController::MakeUnique(config), nullptr);
    }
}

class DumpTest : public testing::Test {
protected:
    std::string Dump(BPFController* controller, void* data, size_t size, int expected = 0)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(BPFController::DumpEvent(controller, data, size), expected);
        return testing::internal::GetCapturedStdout();
    }
    // The record's text without its counter line (the counter is process-wide).
    std::string DumpRecord(BPFController* controller, void* data, size_t size)
    {
        std::string out = Dump(controller, data, size);
        const std::string counter = "\ncounter = ";
        // The record text follows the counter's digits directly, so "counter = 12PFTrace Event:"
        // is cut to "PFTrace Event:". A missing counter is reported through the returned text,
        // which makes the caller's comparison fail and shows what was printed.
        if (out.compare(0, counter.size(), counter) != 0) {
            return "no counter line: " + out;
        }
        return out.substr(out.find_first_not_of("0123456789", counter.size()));
    }
};

TEST_F(DumpTest, CountsDownAndPrintsTheRecordFormats)
{
    BPFConfig config;
    // Exactly the number of dumps below that should be counted; refused and unsupported records
    // use one up as well. The eighth call, at the end, must print nothing and still return 0.
    config.dumpEvents_ = 7;
    auto controller = BPFController::MakeForTest(config);
    fstrace_cmplt_event_t fs;
    // Zeroing matters: comm gets only three bytes below and takes its terminator from here.
    memset(&fs, 0, sizeof(fs));
    fs.tracer = FSTRACE;
    fs.start_event.type = SYS_READ;
    fs.start_event.args.read_args = {3, 0, 0x10, 4096};
    fs.retval = 100;
    fs.pid = 5;
    fs.tgid = 4;
    memcpy(fs.comm, "cat", 3);
    fs.nips = 2;
    fs.ips[0] = 0xabc;
    fs.ips[1] = 0x7f0000001234;
    std::string out = Dump(controller.get(), &fs, sizeof(fs));
    EXPECT_NE(out.find("\nFSTrace Event:\ndata size:      624\nevent type:     read\nArgs:\n    fd = 3"
                       "\n    buf = 0x10\n    count = 4096\nretval:         100"),
              std::string::npos)
        << out;
    // Addresses are printed in hex, right-aligned to 20 columns and without 0x: abc has 17 spaces
    // in front and 7f0000001234 has 8.
    EXPECT_NE(out.find("\nips:            2\nips:\n                 abc\n        7f0000001234\n"), std::string::npos)
        << out;

    pftrace_cmplt_event_t pf;
    memset(&pf, 0, sizeof(pf));
    pf.tracer = PFTRACE;
    // 9 has no event name, so the number itself is expected in the text.
    pf.start_event.type = 9;
    out = Dump(controller.get(), &pf, sizeof(pf));
    EXPECT_NE(out.find("PFTrace Event:\ndata size:      592\nevent type:     9\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nips:            0\n"), std::string::npos) << out;

    dlopen_trace_start_event_t dl = {DLOPEN_TRACE, 1};
    out = Dump(controller.get(), &dl, sizeof(dl));
    // A tracer without a dump format is reported in the text, but the call still returns 0.
    EXPECT_NE(out.find("DumpEvent ERROR: bad tracer type = 6\n"), std::string::npos) << out;

    // Records without a stack end where it would begin; one shorter than
    // that, or too short for its stack, is refused.
    constexpr size_t fixed = offsetof(fstrace_cmplt_event_t, ips);
    // fixed is 112, as the expected messages show: 12 less gives 100 bytes, too short for the
    // fixed part, and 8 more gives 120, room for one address although nips asks for two. With nips
    // 0 the 112 bytes are enough.
    out = Dump(controller.get(), &fs, fixed - 12, -1);
    EXPECT_NE(out.find("DumpFSTraceEvent ERROR: size dismatch: data size = 100 fstrace event size = 624\n"),
              std::string::npos)
        << out;
    out = Dump(controller.get(), &fs, fixed + 8, -1);
    EXPECT_NE(out.find("DumpFSTraceEvent ERROR: 2 stack addresses in 120 bytes\n"), std::string::npos) << out;
    fs.nips = 0;
    out = Dump(controller.get(), &fs, fixed);
    // The printed size is still 624, that of the whole struct, not the 112 bytes passed.
    EXPECT_NE(out.find("\nFSTrace Event:\ndata size:      624\nevent type:     read\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nips:            0\n"), std::string::npos) << out;

    strtrace_cmplt_event_t str;
    memset(&str, 0, sizeof(str));
    str.tracer = STRTRACE;
    str.len = 4;
    memcpy(str.filename, "/ab", 3);
    out = Dump(controller.get(), &str, sizeof(str));
    EXPECT_NE(out.find("STRTrace Event:\ndata size:      560\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nfilename len:   4\nfilename:       /ab\n"), std::string::npos) << out;
    EXPECT_EQ(controller->RemainingDumps(), 0u);
    EXPECT_EQ(Dump(controller.get(), &fs, sizeof(fs)), "");
}

TEST_F(DumpTest, PrintsEachCallsArgumentsAndWholeRecords)
{
    BPFConfig config;
    config.dumpEvents_ = 100;
    auto controller = BPFController::MakeForTest(config);
    struct Case {
        // set fills the arguments of one kind of call. text runs from the event type up to
        // "retval:", so an extra or missing argument line breaks the match.
        uint32_t type;
        void (*set)(fstrace_args_t&);
        const char* text;
    };
    // The zeros that stand in the initialisers but not in the text are members the dump leaves
    // out. Type 11 has no name and expects a blank one, with no Args block at all.
    const Case cases[] = {
        {SYS_OPENAT2, [](fstrace_args_t& a) { a.openat2_args = {-100, 0, 0x20, 0x30}; },
         "\nevent type:     openat2\nArgs:\n    dfd = -100\n    filename = 0x20\n    how = 0x30\nretval:"},
        {SYS_WRITE, [](fstrace_args_t& a) { a.write_args = {4, 0, 0x40, 7}; },
         "\nevent type:     write\nArgs:\n    fd = 4\n    buf = 0x40\n    count = 7\nretval:"},
        {SYS_PWRITE64, [](fstrace_args_t& a) { a.pwrite64_args = {5, 0, 0x50, 8, -2}; },
         "\nevent type:     pwrite64\nArgs:\n    fd = 5\n    buf = 0x50\n    count = 8\n    pos = -2\nretval:"},
        {SYS_READV, [](fstrace_args_t& a) { a.readv_args = {6, 0x60, 2, -1, 0}; },
         "\nevent type:     readv\nArgs:\n    fd = 6\n    vec = 0x60\n    vlen = 2\n    flags = -1\nretval:"},
        {SYS_PWRITEV, [](fstrace_args_t& a) { a.pwritev_args = {7, 0x70, 3, 4096, 9, 0}; },
         "\nevent type:     pwritev\nArgs:\n    fd = 7\n    vec = 0x70\n    vlen = 3\n    pos = 4096\n    flags = 9"
         "\nretval:"},
        {SYS_CLOSE, [](fstrace_args_t& a) { a.close_args = {0x80, 9, 0}; },
         "\nevent type:     close\nArgs:\n    files = 0x80\n    fd = 9\nretval:"},
        {11, [](fstrace_args_t&) {}, "\nevent type:     \nretval:"},
    };
    for (const auto& c : cases) {
        fstrace_cmplt_event_t fs;
        memset(&fs, 0, sizeof(fs));
        fs.tracer = FSTRACE;
        fs.start_event.type = c.type;
        c.set(fs.start_event.args);
        std::string out = Dump(controller.get(), &fs, sizeof(fs));
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
    }

    fstrace_cmplt_event_t fs;
    memset(&fs, 0, sizeof(fs));
    fs.tracer = FSTRACE;
    fs.start_event.type = SYS_READ;
    fs.start_event.stime = 11;
    fs.ctime = 12;
    fs.retval = -9;
    fs.pid = 5;
    fs.tgid = 4;
    memcpy(fs.comm, "cat", 3);
    fs.nips = 1;
    fs.ips[0] = 0xbeef;
    EXPECT_NE(Dump(controller.get(), &fs, sizeof(fs))
                  .find("\nretval:         -9\nstart time:     11\nexit time:      12\npid:            5"
                        "\ntgid:           4\ncomm:           cat\nips:            1\nips:\n                beef\n"),
              std::string::npos);

    pftrace_cmplt_event_t pf;
    memset(&pf, 0, sizeof(pf));
    pf.tracer = PFTRACE;
    pf.start_event.type = PF_COPY_ON_WRITE;
    pf.start_event.addr = 4096;
    pf.start_event.stime = 21;
    pf.ctime = 22;
    pf.size = 1;
    pf.pid = 7;
    pf.tgid = 6;
    memcpy(pf.comm, "sh", 2);
    pf.nips = 1;
    pf.ips[0] = 0x1f;
    // The complete text is compared, so field order, spacing and the double space in "Copy On
    // Write" are all fixed here.
    EXPECT_EQ(DumpRecord(controller.get(), &pf, sizeof(pf)),
              "PFTrace Event:\ndata size:      592\nevent type:     Copy On  Write"
              "\naddress:        4096\nsize:           1\nstart time:     21\nexit time:      22\npid:            7"
              "\ntgid:           6\ncomm:           sh\nips:            1\n                  1f\n");

    biotrace_cmplt_event_t bio;
    memset(&bio, 0, sizeof(bio));
    bio.tracer = BIOTRACE;
    bio.start_event.type = BIO_PAGE_OUT;
    bio.start_event.pid = 3;
    bio.start_event.tgid = 2;
    bio.start_event.stime = 31;
    bio.start_event.size = 4096;
    memcpy(bio.start_event.comm, "kworker", 7);
    bio.ctime = 32;
    bio.prio = 4;
    bio.blkcnt = 800;
    bio.nips = 2;
    // This address uses all 16 hex digits, which checks that nothing is cut to 32 bits or printed
    // as negative.
    bio.ips[0] = 0xffffffff81000000;
    bio.ips[1] = 0x10;
    EXPECT_EQ(DumpRecord(controller.get(), &bio, sizeof(bio)),
              "BIOTrace Event:\ndata size:      584\nevent type:     PAGE_OUT\nstart time:     31"
              "\nexit time:      32\npid:            3\ntgid:           2\ncomm:           kworker\nprio:           4"
              "\nsize:           4096\nblkcnt:         800\nips:            2\n    ffffffff81000000\n"
              "                  10\n");
    bio.start_event.type = 7;
    EXPECT_NE(Dump(controller.get(), &bio, sizeof(bio)).find("\nevent type:     7\nstart time:"), std::string::npos);

    strtrace_cmplt_event_t str;
    memset(&str, 0, sizeof(str));
    str.tracer = STRTRACE;
    // stracer and type say which event the path belongs to; both come out as plain numbers, 4 and
    // 1, not as names.
    str.start_event.stracer = BIOTRACE;
    str.start_event.type = BIO_DATA_READ;
    str.start_event.addr = 0x90;
    str.start_event.stime = 41;
    str.pid = 8;
    str.tgid = 7;
    str.len = 3;
    // The dump prints the path as stored: "x/" is not turned round into "/x".
    memcpy(str.filename, "x/", 2);
    EXPECT_EQ(DumpRecord(controller.get(), &str, sizeof(str)),
              "STRTrace Event:\ndata size:      560\ntracer:         4\ntype:           1"
              "\naddress:        0x90\nstart time:     41\npid:            8\ntgid:           7\nfilename len:   3"
              "\nfilename:       x/\n");
}
