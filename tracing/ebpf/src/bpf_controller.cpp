/*
 * Drives a tracing session from configuration to shutdown. MakeUnique checks the settings, probes
 * the kernel, turns the chosen event groups into a set of BPF programs to leave out, then loads
 * the rest and fills their maps. Start attaches the programs and polls the kernel ring buffer;
 * HandleEvent, called from inside that poll, deals each record in turn to a running receiver, and
 * the receivers share one data file. The order matters throughout: programs are chosen between
 * open and load, maps are filled after load, and receivers run before the main attach.
 */
#include "bpf_controller.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

#include <bpf/bpf.h>
#include <bpf/btf.h>

#include "bounds_checked.h"
#include "elf_file.h"
#include "vuebpf.skel.h"
#include "vuebpf_utils.h"

using namespace MIVO::Developtools::Vuebpf;

namespace {
// Must not exceed MAX_STACK_DEPTH, the length of the ips arrays that the stack is stored in.
constexpr uint32_t MAX_STACK_LIMIT = 64;
// With 4 KiB pages this is 1 MiB, the same as the default of the data file's length_.
constexpr uint64_t DATA_FILE_PAGES = 256;
// Global because libbpf's print callback gets no context pointer. It stays null until
// ConfigLIBBPFLogger succeeds with a level other than -10.
std::unique_ptr<LIBBPFLogger> g_libbpfLogger;

// Full program names, unlike the file-system lists below, whose base names go through AddPair
// first.
const std::vector<std::string> PF_PROGS = {"__do_fault_entry",   "__do_fault_exit",  "do_swap_page_entry",
                                           "do_swap_page_exit",  "do_wp_page_entry", "do_wp_page_exit"};
const std::vector<std::string> FS_OPEN_PROGS = {"do_sys_openat2"};
const std::vector<std::string> FS_READ_PROGS = {"do_readv", "do_preadv", "ksys_read", "ksys_pread64"};
const std::vector<std::string> FS_WRITE_PROGS = {"do_writev",
                                                 "__arm64_sys_pwritev",
                                                 "__arm64_sys_pwritev2",
                                                 "__arm64_compat_sys_pwritev",
                                                 "__arm64_compat_sys_pwritev2",
                                                 "ksys_write",
                                                 "ksys_pwrite64"};
const std::vector<std::string> FS_CLOSE_PROGS = {"__close_fd"};

// Turns a base name into its two program names: "ksys_read" adds "ksys_read_entry" and
// "ksys_read_exit".
void AddPair(std::set<std::string>& out, const std::vector<std::string>& names)
{
    for (const auto& name : names) {
        out.insert(name + "_entry");
        out.insert(name + "_exit");
    }
}

// The limit itself is accepted. As in the two checks after it, a failure is logged by CHECK_TRUE
// and returned as -1.
int VerifyDumpEvents(uint32_t nr)
{
    CHECK_TRUE(nr <= BPFController::DUMP_EVENTS_LIMIT, -1, "dump events exceeds limit");
    return 0;
}

int VerifyTraceDuration(uint32_t duration)
{
    CHECK_TRUE(duration <= BPFController::TRACE_DURATION_LIMIT, -1, "trace duration exceeds limit");
    return 0;
}

int VerifyMaxStackDepth(uint32_t depth)
{
    CHECK_TRUE(depth <= MAX_STACK_LIMIT, -1, "max stack depth exceeds limit");
    return 0;
}

// Fills slot 0 with this process's pid, or with -1, which no process can have, when the tracer is
// not to be excluded.
int InitTracerPid(int fd, bool exclude)
{
    int32_t pid = -1;
    if (exclude) {
        pid = getpid();
        CHECK_TRUE(pid >= 0, -1, "failed to get current pid");
    }
    uint32_t slot = 0;
    // The kernel copies as many bytes as the map declares for key and value, so the widths of slot
    // and pid must match the map's definition.
    int err = bpf_map_update_elem(fd, &slot, &pid, BPF_ANY);
    CHECK_TRUE(!err, -1, "failed to update tracer pid %d in config_var_map", pid);
    VVLOGI("InitTracerPid() done");
    return 0;
}

// Fills slot 1. LOG_NONE is stored like any other level, so the BPF side sees it too.
int InitBPFLogLevel(int fd, int32_t level)
{
    if (level == LOG_NONE) {
        VVLOGD("bpf log level is NONE!");
    }
    uint32_t slot = 1;
    uint32_t value = static_cast<uint32_t>(level);
    int err = bpf_map_update_elem(fd, &slot, &value, BPF_ANY);
    CHECK_TRUE(!err, -1, "failed to set bpf log level in config_var_map");
    VVLOGI("InitBPFLogLevel() done");
    return 0;
}

int InitUnwindFlag(int fd, bool unwind)
{
    uint32_t slot = UNWIND_FLAG_INDEX;
    uint32_t value = unwind ? 1 : 0;
    int err = bpf_map_update_elem(fd, &slot, &value, BPF_ANY);
    CHECK_TRUE(!err, -1, "failed to set unwind stack flag in config_var_map");
    VVLOGI("InitUnwindFlag() done");
    return 0;
}

struct bpf_program* FindProgram(vuebpf_bpf* skel, const std::string& name)
{
    return bpf_object__find_program_by_name(skel->obj, name.c_str());
}

// Looks the name up in the kernel's BTF. A kernel without readable BTF counts as not having the
// function.
bool HasKernelFunction(const char* name)
{
    struct btf* vmlinux = btf__load_vmlinux_btf();
    if (libbpf_get_error(vmlinux) != 0) {
        return false;
    }
    // A type id is positive when found, while a failed lookup gives a negative error.
    bool found = btf__find_by_name_kind(vmlinux, name, BTF_KIND_FUNC) >= 0;
    btf__free(vmlinux);
    return found;
}

// The probe returns 1 for present, 0 for absent and a negative error when it cannot tell; an error
// counts as absent, so the caller falls back.
bool HasTracingHelper(enum bpf_func_id helper)
{
    // Kprobe programs have the helpers of every tracing program type.
    return libbpf_probe_bpf_helper(BPF_PROG_TYPE_KPROBE, helper, nullptr) == 1;
}
}  // namespace

// Each feature is set on positive evidence, so a failed probe selects the more widely supported
// route. The result feeds both PlanPrograms and the constants set in SetUpBPF.
KernelFeatures KernelFeatures::Probe()
{
    KernelFeatures features;
    bool taskBtf = HasTracingHelper(BPF_FUNC_get_current_task_btf);
    features.taskStorage = taskBtf && libbpf_probe_bpf_map_type(BPF_MAP_TYPE_TASK_STORAGE, nullptr) == 1 &&
                           HasTracingHelper(BPF_FUNC_task_storage_get);
    features.typedLoads = taskBtf && HasKernelFunction("bpf_rdonly_cast");
    // The variable can switch features off but not on. It is searched as plain text, so any
    // separator works: "task_storage,typed_loads" clears both.
    const char* off = getenv("VUEBPF_FEATURES_OFF");
    if (off != nullptr) {
        std::string list = off;
        features.taskStorage = features.taskStorage && list.find("task_storage") == std::string::npos;
        features.typedLoads = features.typedLoads && list.find("typed_loads") == std::string::npos;
    }
    // The kernel lists this perf event source when it supports kprobes. Without it closeFunction
    // is not looked up, since there is nothing to attach to it.
    features.kprobes = access("/sys/bus/event_source/devices/kprobe/type", F_OK) == 0;
    if (features.kprobes) {
        std::string syms = ReadFileToString("/proc/kallsyms");
        // The first name found wins, so __close_fd is preferred where it exists; SetUpBPF compares
        // the result with that name to tell the BPF code which arguments to expect.
        for (const char* name : {"__close_fd", "close_fd", "file_close_fd"}) {
            // The type letter and space before the name and the newline after it force a
            // whole-name match: "close_fd" is not found inside "__close_fd" or "file_close_fd". T
            // marks a global text symbol and t a local one.
            if (syms.find(std::string(" T ") + name + "\n") != std::string::npos ||
                syms.find(std::string(" t ") + name + "\n") != std::string::npos) {
                features.closeFunction = name;
                break;
            }
        }
    }
    return features;
}

// Depends on its arguments alone and touches no kernel state. It lists the programs to switch off,
// rather than those to keep, so a program missing from these lists stays enabled.
ProgramPlan PlanPrograms(const std::set<VuebpfEventGroup>& groups, const KernelFeatures& features)
{
    ProgramPlan plan;
    bool fsAll = groups.count(FS_GROUP_ALL) != 0;
    // The order has to match the FS_GROUP_MASK bits, because the loop below derives each bit from
    // the position in this array.
    const std::pair<VuebpfEventGroup, const std::vector<std::string>*> fsGroups[] = {
        {FS_GROUP_OPEN, &FS_OPEN_PROGS},
        {FS_GROUP_READ, &FS_READ_PROGS},
        {FS_GROUP_WRITE, &FS_WRITE_PROGS},
        {FS_GROUP_CLOSE, &FS_CLOSE_PROGS},
    };
    uint32_t bit = 1;
    for (const auto& group : fsGroups) {
        if (fsAll || groups.count(group.first) != 0) {
            // Read plus close gives 2 + 8 = 10, and FS_GROUP_ALL gives 15.
            plan.fsMask |= bit;
        }
        bit <<= 1;
    }
    bool mem = groups.count(MEM_GROUP_ALL) != 0;
    bool bio = groups.count(BIO_GROUP_ALL) != 0;
    if (features.kprobes) {
        // Kprobes cover these events, so the tracepoint programs that replace them elsewhere are
        // switched off. This assignment replaces the whole set and must come before the
        // insertions.
        plan.disabled = {"sys_enter_fs", "sys_enter_fs_typed", "sys_exit_fs", "block_complete"};
        for (const auto& group : fsGroups) {
            if (!fsAll && groups.count(group.first) == 0) {
                AddPair(plan.disabled, *group.second);
            }
        }
        if (!mem) {
            plan.disabled.insert(PF_PROGS.begin(), PF_PROGS.end());
        }
        if (!bio) {
            plan.disabled.insert({"block_issue", "blk_update_request"});
        }
        // Stays false when the selection holds none of these groups, which makes SetUpBPF give up.
        plan.anyTraceable = plan.fsMask != 0 || mem || bio;
        return plan;
    }
    // Without kprobes: syscall tracepoints for the file system, the block
    // completion tracepoint, and no truthful route for page faults.
    AddPair(plan.disabled, FS_OPEN_PROGS);
    AddPair(plan.disabled, FS_READ_PROGS);
    AddPair(plan.disabled, FS_WRITE_PROGS);
    AddPair(plan.disabled, FS_CLOSE_PROGS);
    plan.disabled.insert(PF_PROGS.begin(), PF_PROGS.end());
    plan.disabled.insert("blk_update_request");
    if (plan.fsMask == 0) {
        // sys_exit_fs goes as well, since it serves whichever of the two enter programs would be
        // in use.
        plan.disabled.insert({"sys_enter_fs", "sys_enter_fs_typed", "sys_exit_fs"});
    } else {
        // The two enter programs are alternatives, so exactly one stays enabled. The typed one
        // needs bpf_rdonly_cast, which typedLoads stands for.
        plan.disabled.insert(features.typedLoads ? "sys_enter_fs" : "sys_enter_fs_typed");
    }
    if (!bio) {
        plan.disabled.insert({"block_issue", "block_complete"});
    }
    // A request for page faults is reported but is not fatal by itself: with block I/O also
    // selected tracing goes on, while alone it leaves anyTraceable false.
    if (mem) {
        plan.unavailable.emplace_back("ptrace", "no kprobes");
    }
    plan.anyTraceable = plan.fsMask != 0 || bio;
    return plan;
}

// Skips both verification and BPF setup, so the result must not be started like one from
// MakeUnique.
std::unique_ptr<BPFController> BPFController::MakeForTest(const BPFConfig& config)
{
    return std::unique_ptr<BPFController>(new (std::nothrow) BPFController(config));
}

// Returns null on any failure. The half-built controller is then destroyed on the way out, so the
// destructor has to cope with setup that stopped at any step.
std::unique_ptr<BPFController> BPFController::MakeUnique(const BPFConfig& config)
{
    std::unique_ptr<BPFController> bpfctlr(new (std::nothrow) BPFController(config));
    CHECK_NOTNULL(bpfctlr, nullptr, "failed to instantiate BPFController");
    VVLOGI("BPFController instantiated");
    CHECK_TRUE(bpfctlr->VerifyConfigurations() == 0, nullptr, "failed to verify config");
    VVLOGI("BPFConfig verified");
    CHECK_TRUE(bpfctlr->SetUpBPF() == 0, nullptr, "failed to set up BPF");
    VVLOGI("BPF setup done");
    return bpfctlr;
}

// Besides checking, this stores the set in selectedGroups_, which SetUpBPF and FilterProgByEvents
// read, so verification must run before setup.
int BPFController::VerifySelectEventGroups(const std::set<VuebpfEventGroup>& selectEventGroups)
{
    CHECK_TRUE(!selectEventGroups.empty(), -1, "VerifySelectEventGroups() failed: event group list is empty");
    selectedGroups_ = selectEventGroups;
    return 0;
}

int BPFController::VerifyConfigurations()
{
    CHECK_TRUE(VerifySelectEventGroups(config_.selectEventGroups_) == 0, -1, "VerifySelectEventGroups fail");
    VVLOGI("VerifySelectEventGroups() done");
    CHECK_TRUE(VerifyDumpEvents(config_.dumpEvents_) == 0, -1, "VerifyDumpEvents() failed: dump events = %u",
               config_.dumpEvents_);
    VVLOGI("VerifyDumpEents() done");
    CHECK_TRUE(VerifyTraceDuration(config_.traceDuration_) == 0, -1, "VerifyTraceDuration() failed: duration = %u",
               config_.traceDuration_);
    VVLOGI("VerifyTraceDuration() done");
    CHECK_TRUE(VerifyMaxStackDepth(config_.maxStackDepth_) == 0, -1,
               "VerifyMaxStackDepth() failed: max stack depth = %u", config_.maxStackDepth_);
    VVLOGI("VerifyMaxStackDepth() done");
    return 0;
}

// Must run before other libbpf calls, or their messages would go to libbpf's default output.
int BPFController::ConfigLIBBPFLogger()
{
    VVLOGI("libbpf logger: file = %s, level = %d", config_.LIBBPFLogFile_.c_str(), config_.LIBBPFLogLevel_);
    libbpf_set_print(BPFController::LIBBPFPrintFunc);
    // The callback is already installed here. With no logger behind it, LIBBPFPrintFunc drops the
    // messages, which is how this level silences libbpf.
    if (config_.LIBBPFLogLevel_ == -10) {
        VVLOGD("libbpf log level is NONE!");
        return 0;
    }
    auto libbpfLogger = LIBBPFLogger::MakeUnique(config_.LIBBPFLogFile_, config_.LIBBPFLogLevel_);
    CHECK_NOTNULL(libbpfLogger, -1, "libbpfLogger is nullptr");
    g_libbpfLogger = std::move(libbpfLogger);
    return 0;
}

// Runs the setup in the order libbpf demands: open, adjust programs and constants, load, then fill
// maps. A failure returns at once and leaves what was already made to the destructor.
int BPFController::SetUpBPF()
{
    CHECK_TRUE(ConfigLIBBPFLogger() == 0, -1, "failed to configure LIBBPF logger");
    VVLOGI("ConfigLIBBPFLogger() done");
    // In strict mode libbpf reports a failed pointer call as null with errno set, not as an
    // encoded error pointer. The checks below handle both forms.
    libbpf_set_strict_mode(LIBBPF_STRICT_ALL);
    // Older kernels charge BPF memory to this limit. It is raised before Probe, whose test maps
    // and programs count too; a refusal is ignored, and a real shortage shows up at load.
    struct rlimit rl = {RLIM_INFINITY, RLIM_INFINITY};
    (void)setrlimit(RLIMIT_MEMLOCK, &rl);

    features_ = KernelFeatures::Probe();
    plan_ = PlanPrograms(selectedGroups_, features_);
    for (const auto& group : plan_.unavailable) {
        std::cout << "vuebpf: event group " << group.first << " unavailable on this kernel: " << group.second
                  << std::endl;
        VVLOGW("event group %s unavailable on this kernel: %s", group.first.c_str(), group.second.c_str());
    }
    CHECK_TRUE(plan_.anyTraceable, -1, "none of the selected event groups can be traced on this kernel");

    skel_ = vuebpf_bpf__open();
    int err = static_cast<int>(libbpf_get_error(skel_));
    if (skel_ == nullptr && err == 0) {
        err = -errno;
    }
    // Cleared so that the destructor does not pass an error pointer to the skeleton's destroy
    // function.
    if (err != 0) {
        skel_ = nullptr;
    }
    CHECK_TRUE(!err, err, "failed to open BPF skeleton: %s", strerror(-err));
    VVLOGI("BPF skeleton opened");
    // Needed before FilterProgByEvents, which may write the kernel symbols into this file.
    dataFile_ = VuebpfDataFile::MakeShared(config_.cmd_, config_.outputFile_, DATA_FILE_PAGES);
    CHECK_NOTNULL(dataFile_, -1, "failed to make vuebpf data file");
    CHECK_TRUE(FilterProgByEvents() == 0, -1, "failed to select BPF programs");
    VVLOGI("make VuebpfDataFile done");
    // The rodata constants can be set only between open and load, because loading freezes them.
    skel_->rodata->g_stack_limit = config_.maxStackDepth_;
    skel_->rodata->g_fs_group_mask = plan_.fsMask;
    // __close_fd takes the file table as its first argument and the descriptor second; the other
    // two candidates take the descriptor first.
    skel_->rodata->g_close_takes_files = features_.closeFunction == "__close_fd" ? 1 : 0;
    skel_->rodata->g_task_storage = features_.taskStorage ? 1 : 0;
    if (!features_.taskStorage) {
        // Older kernels have no such map type: it is not made at all.
        bpf_map__set_autocreate(skel_->maps.start_event_storage, false);
    }
    VVLOGI("start records in %s, closed files' paths by %s", features_.taskStorage ? "task storage" : "start_event_map",
           plan_.disabled.count("sys_enter_fs_typed") == 0 ? "plain loads" : "probe reads");
    // Creates the maps and has the kernel verify the enabled programs. The map descriptors used by
    // ConfigureBPF exist only from here on.
    err = vuebpf_bpf__load(skel_);
    CHECK_TRUE(!err, err, "failed to load BPF skeleton: %s", strerror(-err));
    CHECK_TRUE(ConfigureBPF() == 0, -1, "failed to configure BPF");
    VVLOGI("BPF configuration done");
    return 0;
}

// Applies plan_ to the opened skeleton. Autoload has no effect once the object is loaded, so this
// must run before vuebpf_bpf__load.
int BPFController::FilterProgByEvents()
{
    for (const auto& name : plan_.disabled) {
        struct bpf_program* prog = FindProgram(skel_, name);
        // A planned name without a program in this object is skipped, not treated as an error.
        if (prog != nullptr) {
            bpf_program__set_autoload(prog, false);
        }
    }
    // Written before any receiver runs, so the symbol record comes ahead of the traced events.
    if (selectedGroups_.count(BIO_GROUP_ALL) != 0) {
        dataFile_->WriteKernelSymbol();
    }
    // The same condition guards ConfigCloseProbe; if the two differed, the probes could be
    // attached twice or not at all.
    if (features_.kprobes && plan_.disabled.count("__close_fd_entry") == 0) {
        // Which close function exists differs by kernel: attach by hand.
        bpf_program__set_autoattach(skel_->progs.__close_fd_entry, false);
        bpf_program__set_autoattach(skel_->progs.__close_fd_exit, false);
    }
    return 0;
}

// The last two steps attach probes that can fire at once, so the pid filter, the settings and the
// ring buffer must be in place before them. Their records wait in the ring until Start polls.
int BPFController::ConfigureBPF()
{
    CHECK_TRUE(InitBPFVariables() == 0, -1, "failed to fill config_var_map");
    VVLOGI("InitBPFVariables() done");
    CHECK_TRUE(FillTargetPidMap() == 0, -1, "failed to fill target_pid_map");
    VVLOGI("FillTargetPidMap() done");
    CHECK_TRUE(ConfigBPFLogger() == 0, -1, "failed to configure BPF logger");
    VVLOGI("ConfigBPFLogger() done");
    CHECK_TRUE(ConfigReceivers() == 0, -1, "failed to configure BPF ringbuffer");
    VVLOGI("ConfigReceivers() done");
    CHECK_TRUE(ConfigDlopenBPFProg() == 0, -1, "failed to configure user BPF prog");
    CHECK_TRUE(ConfigCloseProbe() == 0, -1, "failed to attach the close probes");
    return 0;
}

// The descriptor belongs to the skeleton and must not be closed here. Slots 0, 1 and
// UNWIND_FLAG_INDEX are filled.
int BPFController::InitBPFVariables()
{
    int fd = bpf_map__fd(skel_->maps.config_var_map);
    CHECK_TRUE(fd >= 0, -1, "failed to get fd of config_var_map");
    VVLOGI("InitBPFVariables() done");
    CHECK_TRUE(InitTracerPid(fd, config_.excludeTracer_) == 0, -1, "failed to init tracer pid in config_var_map");
    CHECK_TRUE(InitBPFLogLevel(fd, config_.BPFLogLevel_) == 0, -1, "failed to init BPF log level in config_var_map");
    CHECK_TRUE(InitUnwindFlag(fd, config_.unwindStack_) == 0, -1,
               "failed to init unwind stack flag in config_var_map");
    return 0;
}

// An empty list writes 1 to slot 0 and no pids. Otherwise slot 0 is left alone and the pids follow
// from slot 1: {100, 200} gives slot 1 = 100 and slot 2 = 200.
int BPFController::FillTargetPidMap()
{
    int fd = bpf_map__fd(skel_->maps.target_pid_map);
    CHECK_TRUE(fd >= 0, -1, "failed to get fd of target_pid_map");
    VVLOGD("target pid num = %d", static_cast<int>(config_.targetPids_.size()));
    if (config_.targetPids_.empty()) {
        uint32_t slot = 0;
        int32_t all = 1;
        int err = bpf_map_update_elem(fd, &slot, &all, BPF_ANY);
        CHECK_TRUE(!err, -1, "failed to set target pid = %u", 1u);
        return 0;
    }
    std::size_t count = config_.targetPids_.size();
    // A longer list is cut, not rejected: of 40 pids the first 32 are traced and the rest are
    // dropped with a warning.
    if (count > MAX_TARGET_PIDS) {
        VVLOGW("BPFController WARN: number of target pids exceeds the maximum limit");
        count = MAX_TARGET_PIDS;
    }
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t slot = static_cast<uint32_t>(i + 1);
        int32_t pid = config_.targetPids_[i];
        VVLOGD("target pid = %u", static_cast<unsigned>(pid));
        std::cout << "target pid = " << pid << std::endl;
        int err = bpf_map_update_elem(fd, &slot, &pid, BPF_ANY);
        CHECK_TRUE(!err, -1, "failed to set target pid = %d", pid);
    }
    return 0;
}

// With LOG_NONE the reader stays null, which StartBPFLogReader takes as success.
int BPFController::ConfigBPFLogger()
{
    if (config_.BPFLogLevel_ == LOG_NONE) {
        VVLOGD("bpf log level is NONE!");
        return 0;
    }
    bpfLogReader_ = BPFLogReader::MakeUnique(config_.BPFLogFile_);
    CHECK_NOTNULL(bpfLogReader_, -1, "failed to initialize BPFLogReader");
    return 0;
}

// Picks the ring-buffer callback: DumpEvent when events are to be dumped, otherwise HandleEvent
// with a set of receivers behind it. The controller itself is the callback context, so it must
// outlive rb_.
int BPFController::ConfigReceivers()
{
    int fd = bpf_map__fd(skel_->maps.bpf_ringbuf_map);
    if (config_.dumpEvents_ != 0) {
        rb_ = ring_buffer__new(fd, BPFController::DumpEvent, this, nullptr);
    } else {
        rb_ = ring_buffer__new(fd, BPFController::HandleEvent, this, nullptr);
    }
    int err = rb_ == nullptr ? -errno : 0;
    if (err == 0) {
        err = static_cast<int>(libbpf_get_error(rb_));
    }
    // As with skel_, the destructor must find either a valid pointer or null.
    if (err != 0) {
        rb_ = nullptr;
    }
    CHECK_TRUE(!err, err, "failed to make BPF ring buffer: %s", strerror(-err));
    if (config_.dumpEvents_ != 0) {
        return 0;
    }
    // Zero would leave HandleEvent without a receiver and stop the loop at the first record.
    if (config_.pipelines_ == 0) {
        config_.pipelines_ = 1;
    }
    for (uint32_t i = 0; i < config_.pipelines_; ++i) {
        auto receiver = BPFEventReceiver::MakeShared(dataFile_);
        // A receiver that could not be made is left out here and caught by the size check after
        // the loop.
        if (receiver != nullptr) {
            receivers_.push_back(receiver);
        }
    }
    CHECK_TRUE(receivers_.size() == config_.pipelines_, -1, "failed to make BPF event receivers");
    // NextActiveReceiver starts one past this index, so with two or more receivers running the
    // first record goes to number 1.
    lastReceiver_ = 0;
    return 0;
}

// Returns the symbol's offset in the file, the form a uprobe needs, or 0 on failure. It scans
// .dynsym, takes names from .dynstr and converts the address by means of .text, so the symbol has
// to lie in .text.
uint64_t BPFController::GetSymOffset(const std::string& path, const std::string& symbol)
{
    CHECK_TRUE(access(path.c_str(), F_OK) == 0, 0, "the file does not exist");
    auto elfFile = ElfFile::MakeUnique(path);
    CHECK_NOTNULL(elfFile, 0, "ELF file open failed");
    const std::string dynsym = ".dynsym";
    const std::string dynstr = ".dynstr";
    const std::string text = ".text";
    // These lookups come before the [] accesses, which would add an empty entry for a missing
    // name.
    CHECK_TRUE(elfFile->shdrs_.find(dynsym) != elfFile->shdrs_.end(), 0, "section dynsym failed to obtain data");
    CHECK_TRUE(elfFile->shdrs_.find(dynstr) != elfFile->shdrs_.end(), 0, "section dynstr failed to obtain data");
    const auto& symShdr = elfFile->shdrs_[dynsym];
    const auto& strShdr = elfFile->shdrs_[dynstr];
    const unsigned char* symData = elfFile->GetSectionData(symShdr->secIndex_);
    const unsigned char* strData = elfFile->GetSectionData(strShdr->secIndex_);
    CHECK_NOTNULL(symData, 0, "section dynsym failed to obtain data");
    // The entry size follows the class; the file's own sh_entsize may be 0.
    const uint64_t entSize = elfFile->Is64Bit() ? 24 : 16;
    const uint64_t symSize = symShdr->secSize_;
    // A missing string table gets size 0, so each entry is skipped below and the search ends in
    // the vaddr check.
    const uint64_t strSize = strData == nullptr ? 0 : strShdr->secSize_;
    uint64_t vaddr = 0;
    // The bound drops an incomplete entry at the end: with 24-byte entries and 50 bytes of data,
    // offsets 0 and 24 are read.
    for (uint64_t off = 0; off + entSize <= symSize; off += entSize) {
        uint32_t nameOffset = 0;
        int ret = memcpy_s(&nameOffset, sizeof(nameOffset), symData + off, sizeof(nameOffset));
        CHECK_TRUE(ret == EOK, 0, "failed to memcpy symData");
        if (strData == nullptr || nameOffset >= strSize) {
            continue;
        }
        const char* name = reinterpret_cast<const char*>(strData) + nameOffset;
        std::size_t maxLen = static_cast<std::size_t>(strSize - nameOffset);
        std::size_t len = strnlen(name, maxLen);
        // len equals maxLen when no terminator was found before the end of the table, and such a
        // name is rejected. The comparison covers the full length, so "dlopen" does not match
        // "dlopen_ext".
        if (len == maxLen || symbol.compare(0, std::string::npos, name, len) != 0) {
            continue;
        }
        // The value sits at byte 8 of a 64-bit entry and at byte 4 of a 32-bit one, because the
        // two classes order their fields differently.
        if (entSize == 24) {
            ret = memcpy_s(&vaddr, sizeof(vaddr), symData + off + 8, sizeof(vaddr));
        } else {
            uint32_t value32 = 0;
            ret = memcpy_s(&value32, sizeof(value32), symData + off + 4, sizeof(value32));
            vaddr = value32;
        }
        CHECK_TRUE(ret == EOK, 0, "failed to memcpy symData");
        // Zero is the value of an undefined, imported symbol, so the search goes on to a later
        // entry of the same name.
        if (vaddr != 0) {
            break;
        }
    }
    CHECK_TRUE(vaddr != 0, 0, "get vaddr failed");
    CHECK_TRUE(elfFile->shdrs_.find(text) != elfFile->shdrs_.end(), 0, "section text failed to obtain data");
    const auto& textShdr = elfFile->shdrs_[text];
    // With vaddr 0x2500 and .text at address 0x2000 and file offset 0x1000, the result is 0x2500 -
    // 0x2000 + 0x1000 = 0x1500.
    return vaddr - textShdr->secVaddr_ + textShdr->fileOffset_;
}

// Runs whatever event groups were chosen, and its failure makes the whole setup fail.
int BPFController::ConfigDlopenBPFProg()
{
    uint64_t symOffset = GetSymOffset(VUEBPF_DLOPEN_LIB, "dlopen");
    CHECK_TRUE(symOffset != 0, -1, "get symOffset failed");
    // True asks for a return probe, and pid -1 covers each process that uses the library. The link
    // is kept in the skeleton, which releases it on destroy.
    skel_->links.uretprobe_dlopen =
        bpf_program__attach_uprobe(skel_->progs.uretprobe_dlopen, true, -1, VUEBPF_DLOPEN_LIB, symOffset);
    if (libbpf_get_error(skel_->links.uretprobe_dlopen) != 0) {
        skel_->links.uretprobe_dlopen = nullptr;
    }
    CHECK_TRUE(skel_->links.uretprobe_dlopen, -1, "failed to attach uretprobe_dlopen");
    return 0;
}

// Attaches the two programs that FilterProgByEvents took out of automatic attachment, using the
// function name found by Probe. It does nothing when close events are not traced through kprobes.
int BPFController::ConfigCloseProbe()
{
    if (!features_.kprobes || plan_.disabled.count("__close_fd_entry") != 0) {
        return 0;
    }
    const char* name = features_.closeFunction.c_str();
    skel_->links.__close_fd_entry = bpf_program__attach_kprobe(skel_->progs.__close_fd_entry, false, name);
    skel_->links.__close_fd_exit = bpf_program__attach_kprobe(skel_->progs.__close_fd_exit, true, name);
    // Both results are normalised to null before the check. If one attach fails, the other link
    // stays in the skeleton and is released with it.
    if (libbpf_get_error(skel_->links.__close_fd_entry) != 0) {
        skel_->links.__close_fd_entry = nullptr;
    }
    if (libbpf_get_error(skel_->links.__close_fd_exit) != 0) {
        skel_->links.__close_fd_exit = nullptr;
    }
    CHECK_TRUE(skel_->links.__close_fd_entry && skel_->links.__close_fd_exit, -1, "failed to attach close probes on %s",
               name);
    return 0;
}

int BPFController::StartBPFLogReader()
{
    if (bpfLogReader_ == nullptr) {
        return 0;
    }
    return bpfLogReader_->Start();
}

// Stops at the first failure and leaves the receivers already started running; the destructor
// stops them.
int BPFController::StartReceivers()
{
    for (auto& receiver : receivers_) {
        if (receiver->Start() != 0) {
            return -1;
        }
    }
    return 0;
}

// One turn of the loop: waits up to pollTimeout_ milliseconds and runs the ring-buffer callback
// for each record taken. Returns 0 to go on and a negative error to end the loop.
int BPFController::BPFEventLoopOnce()
{
    int err = ring_buffer__poll(rb_, static_cast<int>(config_.pollTimeout_));
    // A signal is no error; returning 0 lets Start look at loopStop_ and the deadline.
    if (err == -EINTR) {
        return 0;
    }
    // Also reached when the callback returns a negative value, as HandleEvent does once no
    // receiver is running.
    if (err < 0) {
        VVLOGE("failed to poll BPF ring buffer: %s", strerror(-err));
        return err;
    }
    if (err == 0) {
        // Wake-ups are adaptive: a quiet poll still takes what is there.
        err = ring_buffer__consume(rb_);
        if (err < 0) {
            VVLOGE("failed to poll BPF ring buffer: %s", strerror(-err));
            return err;
        }
    }
    return 0;
}

// Blocks until a stop request, an error or the end of the trace duration. The log reader and
// receivers start before the attach, so consumers are ready when events begin.
int BPFController::Start()
{
    CHECK_TRUE(StartBPFLogReader() == 0, -1, "failed to start BPF log reader");
    VVLOGI("BPF log reader started");
    CHECK_TRUE(StartReceivers() == 0, -1, "failed to start receivers");
    VVLOGI("receivers started");
    int err = vuebpf_bpf__attach(skel_);
    CHECK_TRUE(!err, -1, "failed to attach bpf object: %s", strerror(-err));
    VVLOGI("BPF events activated");
    // Taken after the attach, so setup time does not shorten the trace. The steady clock keeps
    // changes of the system time from moving the deadline.
    auto endTime = std::chrono::steady_clock::now() + std::chrono::seconds(config_.traceDuration_);
    int result = 0;
    while (true) {
        if (loopStop_) {
            break;
        }
        if (BPFEventLoopOnce() != 0) {
            std::cout << "libbpf error occured, vuebpf exit" << std::endl;
            result = -1;
            break;
        }
        // Tested after a poll, so even a duration of 0 polls once. With 10 s and a 100 ms poll
        // timeout, a quiet trace ends at about 10.1 s at the latest.
        if (std::chrono::steady_clock::now() >= endTime) {
            printf("timeout(%us), vuebpf exit\n", config_.traceDuration_);
            fflush(stdout);
            break;
        }
    }
    // Records already in the kernel ring are still taken before the stop.
    if (result == 0 && rb_ != nullptr) {
        (void)ring_buffer__consume(rb_);
    }
    // Comes after the final consume, which still needs running receivers to take its records.
    for (auto& receiver : receivers_) {
        receiver->Stop();
    }
    if (bpfLogReader_ != nullptr) {
        bpfLogReader_->Stop();
    }
    VVLOGI("vuebpf stopped");
    return result;
}

// Just raises the flag; Start sees it at its next turn, so a quiet loop may wait out one more poll
// timeout.
void BPFController::Stop()
{
    loopStop_ = true;
}

// Takes things down from the source of events to their sink: ring buffer, BPF programs and maps,
// receivers, then the data file.
BPFController::~BPFController()
{
    Stop();
    // Freed ahead of the skeleton, which owns the map that this ring buffer reads.
    if (rb_ != nullptr) {
        ring_buffer__free(rb_);
        rb_ = nullptr;
    }
    if (skel_ != nullptr) {
        vuebpf_bpf__destroy(skel_);
        skel_ = nullptr;
    }
    // Start has usually stopped the receivers and the log reader already, so their Stop must
    // tolerate a second call.
    for (auto& receiver : receivers_) {
        receiver->Stop();
    }
    if (bpfLogReader_ != nullptr) {
        bpfLogReader_->Stop();
    }
    receivers_.clear();
    dataFile_.reset();
    bpfLogReader_.reset();
}

// Round-robin choice that skips stopped receivers. With three receivers and lastReceiver_ = 0 it
// tries 1, 2 and then 0. The result is empty when there are none or none is running.
std::weak_ptr<BPFEventReceiver> BPFController::NextActiveReceiver()
{
    uint32_t n = static_cast<uint32_t>(receivers_.size());
    if (n == 0) {
        return {};
    }
    uint32_t i = lastReceiver_;
    do {
        i = (i + 1) % n;
    } while (!receivers_[i]->Running() && i != lastReceiver_);
    // The loop also ends after a full circle, so the receiver it ended on has to be checked again.
    if (receivers_[i]->Running()) {
        lastReceiver_ = i;
        return receivers_[i];
    }
    return {};
}

// Runs on the thread that polls, inside ring_buffer__poll or ring_buffer__consume. libbpf breaks
// off when it returns a negative value and otherwise moves on to the next record.
int BPFController::HandleEvent(void* ctx, void* data, size_t size)
{
    auto* bpfctlr = static_cast<BPFController*>(ctx);
    // The locked pointer keeps the receiver alive until Put has returned.
    auto receiver = bpfctlr->NextActiveReceiver().lock();
    if (receiver == nullptr) {
        VVLOGF("all receivers have stopped, will stop BPF event loop");
        // Both steps end the trace: the flag stops the loop, and -1 makes the current poll fail,
        // so Start returns -1.
        bpfctlr->Stop();
        return -1;
    }
    int ret = receiver->Put(data, size);
    if (ret < 0) {
        // Counted by the receiver; tracing goes on.
        VVLOGE("event lost: failed to move data to receiver");
        return 0;
    }
    // ret is not negative here, so the cast to an unsigned type keeps its value.
    if (static_cast<size_t>(ret) < size) {
        VVLOGF("incomplete data movement: this should never happen");
        return ret;
    }
    return 0;
}

// Static because libbpf takes a plain function pointer, which is why the logger is reached through
// the global.
int BPFController::LIBBPFPrintFunc(enum libbpf_print_level level, const char* format, va_list args)
{
    if (g_libbpfLogger == nullptr) {
        return 0;
    }
    return g_libbpfLogger->Printf(static_cast<int>(level), format, args);
}
