// Loads the embedded BPF object, selects, configures and attaches its
// programs, and runs the ring-buffer loop for the trace's duration.
#ifndef VUEBPF_BPF_CONTROLLER_H
#define VUEBPF_BPF_CONTROLLER_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <bpf/libbpf.h>

#include "bpf_event_receiver.h"
#include "vuebpf_data_file.h"
#include "vvlog.h"

#ifndef VUEBPF_DATA_DIR
#define VUEBPF_DATA_DIR "/data/local/tmp/"
#endif
#ifndef VUEBPF_DLOPEN_LIB
#define VUEBPF_DLOPEN_LIB "/system/lib/ld-musl-aarch64.so.1"
#endif

enum VuebpfEventGroup : uint32_t {
    FS_GROUP_ALL = 0,
    FS_GROUP_OPEN = 1,
    FS_GROUP_READ = 2,
    FS_GROUP_WRITE = 3,
    FS_GROUP_CLOSE = 4,
    MEM_GROUP_ALL = 256,
    BIO_GROUP_ALL = 512,
};

struct BPFConfig {
    bool excludeTracer_ {true};
    bool unwindStack_ {true};
    uint32_t dumpEvents_ {0};
    uint32_t traceDuration_ {0};
    uint32_t maxStackDepth_ {64};
    uint32_t pollTimeout_ {100};
    uint32_t pipelines_ {1};
    std::string cmd_;
    std::vector<pid_t> targetPids_;
    std::set<VuebpfEventGroup> selectEventGroups_;
    std::string outputFile_ {std::string(VUEBPF_DATA_DIR) + "vuebpf.data"};
    int32_t BPFLogLevel_ {0};
    int32_t LIBBPFLogLevel_ {2};
    std::string BPFLogFile_ {"stdout"};
    std::string LIBBPFLogFile_ {"stdout"};
};

// What the running kernel can attach.
struct KernelFeatures {
    bool kprobes {false};
    // Name of the close function to probe where kprobes exist.
    std::string closeFunction {"__close_fd"};
    // Task storage for tracing programs (kernel 5.12): start records are kept
    // with their task instead of in start_event_map.
    bool taskStorage {false};
    // Kernel addresses can be given their BTF type (kernel 6.2): the syscall
    // route walks a closed file's path with plain loads.
    bool typedLoads {false};
    // Probes the running kernel. The environment variable
    // "VUEBPF_FEATURES_OFF" (a list holding "task_storage" and/or
    // "typed_loads") turns found features off, so that the programs of older
    // kernels can be run and compared here.
    static KernelFeatures Probe();
};

// Program choice for the selected groups on a kernel: programs to leave
// unloaded, groups that cannot be traced with their reason, and the
// file-system mask of the syscall-tracepoint route.
struct ProgramPlan {
    std::set<std::string> disabled;
    std::vector<std::pair<std::string, std::string>> unavailable;
    uint32_t fsMask {0};
    bool anyTraceable {false};
};
ProgramPlan PlanPrograms(const std::set<VuebpfEventGroup>& groups, const KernelFeatures& features);

struct vuebpf_bpf;

class BPFController {
public:
    static constexpr uint32_t DUMP_EVENTS_LIMIT = 10000;
    static constexpr uint32_t TRACE_DURATION_LIMIT = 3600;

    static std::unique_ptr<BPFController> MakeUnique(const BPFConfig& config);
    ~BPFController();
    BPFController(const BPFController&) = delete;
    BPFController& operator=(const BPFController&) = delete;

    int Start();
    void Stop();

    static int HandleEvent(void* ctx, void* data, size_t size);
    static int DumpEvent(void* ctx, void* data, size_t size);
    static int LIBBPFPrintFunc(enum libbpf_print_level level, const char* format, va_list args);
    // File offset of symbol's code in the ELF file at path, 0 on failure.
    static uint64_t GetSymOffset(const std::string& path, const std::string& symbol);

    static int DumpFSTraceEvent(BPFController* bpfctlr, void* data, size_t size);
    static int DumpPFTraceEvent(BPFController* bpfctlr, void* data, size_t size);
    static int DumpBIOTraceEvent(BPFController* bpfctlr, void* data, size_t size);
    static int DumpSTRTraceEvent(void* data, size_t size);

    // For tests: the receivers and round robin over them.
    std::vector<std::shared_ptr<BPFEventReceiver>>& Receivers() { return receivers_; }
    std::weak_ptr<BPFEventReceiver> NextActiveReceiver();
    // For tests: a controller with a configuration and no kernel object.
    static std::unique_ptr<BPFController> MakeForTest(const BPFConfig& config);
    uint32_t RemainingDumps() const { return config_.dumpEvents_; }

private:
    explicit BPFController(const BPFConfig& config) : config_(config) {}
    int VerifyConfigurations();
    int VerifySelectEventGroups(const std::set<VuebpfEventGroup>& selectEventGroups);
    int SetUpBPF();
    int ConfigLIBBPFLogger();
    int FilterProgByEvents();
    int ConfigureBPF();
    int InitBPFVariables();
    int FillTargetPidMap();
    int ConfigBPFLogger();
    int ConfigReceivers();
    int ConfigDlopenBPFProg();
    int ConfigCloseProbe();
    int StartBPFLogReader();
    int StartReceivers();
    int BPFEventLoopOnce();

    std::atomic<bool> loopStop_ {false};
    vuebpf_bpf* skel_ {nullptr};
    std::unique_ptr<BPFLogReader> bpfLogReader_;
    BPFConfig config_;
    std::set<VuebpfEventGroup> selectedGroups_;
    struct ring_buffer* rb_ {nullptr};
    std::shared_ptr<VuebpfDataFile> dataFile_;
    std::vector<std::shared_ptr<BPFEventReceiver>> receivers_;
    uint32_t lastReceiver_ {0};
    KernelFeatures features_;
    ProgramPlan plan_;
    struct bpf_link* closeLink_ {nullptr};
};

#endif  // VUEBPF_BPF_CONTROLLER_H
