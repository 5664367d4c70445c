#include <iostream>
#include <map>

#include "bpf_controller.h"
#include "command_line_flags.h"
#include "vuebpf_utils.h"

using MIVO::Developtools::Vuebpf::RootedPath;

#define VUEBPF_DEFINE_FLAG(type, name, value, text) \
    type FLAGS_##name = value;                      \
    static const char* const FLAGS_##name##_desc = text; \
    static CommandLineFlags::FlagRegesterer<type> g_##name##_registerer(#name, FLAGS_##name)

using StringList = std::vector<std::string>;
using Uint32List = std::vector<uint32_t>;

VUEBPF_DEFINE_FLAG(std::string, help, "none", "specify what help message to print");
VUEBPF_DEFINE_FLAG(std::string, output_file, RootedPath(VUEBPF_DATA_DIR "vuebpf.data"),
                   "the file used to save vuebpf data");
VUEBPF_DEFINE_FLAG(bool, exclude_tracer, true, "the flag indicates whether to trace the tracer itself or not");
VUEBPF_DEFINE_FLAG(uint32_t, dump_events, 0, "maximum number of events to print instead of save into file");
VUEBPF_DEFINE_FLAG(bool, unwind_stack, true, "whether enable unwinding or not");
VUEBPF_DEFINE_FLAG(uint32_t, max_stack_depth, 64, "max unwinding stack depth");
VUEBPF_DEFINE_FLAG(uint32_t, duration, 0, "the tracer will run for <duration> seconds");
VUEBPF_DEFINE_FLAG(StringList, events, {}, "events to trace");
VUEBPF_DEFINE_FLAG(Uint32List, pids, {}, "pids of target process to trace");
VUEBPF_DEFINE_FLAG(std::string, bpf_log_level, "NONE", "lowest level of BPF programs logs to print");
VUEBPF_DEFINE_FLAG(std::string, bpf_log_file, RootedPath(VUEBPF_DATA_DIR "bpf.log"),
                   "the file used to save BPF program logs");
VUEBPF_DEFINE_FLAG(std::string, libbpf_log_level, "NONE", "lowest level of libbpf internal error messages to print");
VUEBPF_DEFINE_FLAG(std::string, libbpf_log_file, RootedPath(VUEBPF_DATA_DIR "libbpf.log"),
                   "the file used to save libbpf internal error messages");
VUEBPF_DEFINE_FLAG(std::string, vvlog_level, "NONE", "lowest level of VVLog to print");
VUEBPF_DEFINE_FLAG(std::string, vvlog_file, RootedPath(VUEBPF_DATA_DIR "vvlog.txt"), "the file used to save VVLog");
VUEBPF_DEFINE_FLAG(bool, start, false, "setup and start vuebpf server to trace");
VUEBPF_DEFINE_FLAG(bool, stop, false, "stop vuebpf server to trace");

namespace {
const std::pair<const char*, const char*> HELP_TEXTS[CommandHelper::HELP_COUNT] = {
    {"none",
     "Tip:\n    I suppose you don't know the command usage, ignore this tip if you do,\n    run 'vuebpf --help help' for help if you don't\n"},
    {"help",
     "command usage: vuebpf [--<arg> <val>]\nsupported arguments:\n    --help <arg>:\n        show help message of the specified argument, '--help help' shows the\n        current message\n    --output_file <filepath>:\n        the file used to save vuebpf data. default: /data/local/tmp/vuebpf.data\n    --exclude_tracer <true|false>:\n        controlls exclude to trace the command itself. default: true\n    --dump_events <val>:\n        maxinum number of events to print to console. default:0\n    --unwind_stack <true|false>:\n        whether enable unwinding or not. default:true.\n    --max_stack_depth <val>:\n        max stack depth to unwind\n    --duration <secs>:\n        the trace will run for <sec> seconds. defalut: 0\n    --events <event1[<,event2>]>:\n        configure event category.\n    --pids <pid1[<,pid2>]>:\n        pids of target process to trace. if not be set, trace system.\n    --bpf_log_level <level>:\n        log level of BPF programs. default: NONE\n    --bpf_log_file <filepath>:\n        the file used to save bpf logs. default: /data/local/tmp/bpf.log\n    --libbpf_log_level <level>:\n        level of libbpf's internal log. default:NONE\n    --libbpf_log_file <filepath>:\n        the file used to save libbpf logs. default: /data/local/tmp/libbpf.log\n    --vvlog_level <level>:\n        lowest level of VVLog to print\n    --vvlog_file <filepath>:\n        the file used to save VVLog. default: /data/local/tmp/vvlog.txt\n    --start <true|false>:\n        whether start vuebpf server. default: false\n    --stop <true|false>:\n        whether stop vuebpf server. default: false\n"},
    {"output_file",
     "argument usage:\n    --output_file <filepath>: the file used to save vuebpf data. default:/data/local/tmp/vuebpf.data\n"},
    {"exclude_tracer",
     "argument usage:\n    --exclude_tracer <true|false>: exclude to trace the command itself. default: true\n"},
    {"max_stack_depth",
     "argument usage:\n    --max_stack_depth <depth>: max unwinding stack depth. default:\n"},
    {"duration",
     "argument usage:\n    --duration <secs>: the tracer will run for <duration> seconds. default:0s, maxinum number:3600s"},
    {"events",
     "argument usage:\n    --events <EVENT>: target events to trace, multiple events are seprated by comma\nsupported <EVENT>:\n    fs        - all events of file system\n    fs:open   - open events of file system\n    fs:close  - close events of file system\n    fs:read   - read events of file system\n    fs:write  - write events of file system\n    ptrace    - page fault events\n    bio       - all BIO events\n"},
    {"pids",
     "argument usage:\n    --pids <pid1[<,pid2>]>: pids of target process to trace. if not be set, trace system.\n"},
    {"dump_events",
     "argument usage:\n    --dump_events <maxinum>: maxinum number of events to print to console. default:0\n"},
    {"unwind_stack",
     "argument usage:\n    --unwind_stack <true|false>: whether enable unwinding or not. default: true\n"},
    {"bpf_log_level",
     "argument usage: \n    --bpf_log_level <level>: log level of BPF programs. default:NONE\nsupported <level>:\n    DEBUG: \n    INFO: \n    WARN: \n    ERROR: \n    FATAL: \n"},
    {"bpf_log_file",
     "argument usage: \n    --bpf_log_file <filepath>: the file used to save bpf logs. default:/data/local/tmp/bpf.log\n"},
    {"libbpf_log_level",
     "argument usage: \n    --libbpf_log_level <level>: level of libbpf's internal log. default:NONE\nsupported <level>:\n    DEBUG: \n    INFO: \n    WARN: \n    ERROR: \n    FATAL: \n"},
    {"libbpf_log_file",
     "argument usage: \n    --libbpf_log_file <filepath>: the file used to save bpf logs. default:/data/local/tmp/libbpf.log\n"},
    {"vvlog_level",
     "argument usage: \n    --vvlog_level <level>: lowest level of VVLog to print. default:NONE\nsupported <level>:\n    DEBUG: \n    INFO: \n    WARN: \n    ERROR: \n    FATAL: \n"},
    {"vvlog_file",
     "argument usage: \n    --vvlog_file <filepath>: the file used to save VVLog. default: /data/local/tmp/vvlog.txt\n"},
    {"start",
     "argument usage:\n    --start <true|false>: whether start vuebpf server. default: false\n"},
    {"stop",
     "argument usage:\n    --stop <true|false>: whether stop vuebpf server. default: false\n"},
};

int LevelMapA(const std::string& text)
{
    static const std::map<std::string, int> levels = {
        {"DEBUG", 0}, {"debug", 0}, {"INFO", 1},  {"info", 1},  {"WARN", 2},
        {"warn", 2},  {"ERROR", 3}, {"error", 3}, {"FATAL", 4}, {"fatal", 4},
    };
    auto it = levels.find(text);
    return it == levels.end() ? 5 : it->second;
}
}  // namespace

CommandHelper& CommandHelper::GetInstance()
{
    static CommandHelper instance;
    return instance;
}

CommandHelper::CommandHelper()
{
    for (const auto& item : HELP_TEXTS) {
        names_.push_back(item.first);
        helps_.push_back(item.second);
    }
}

void CommandHelper::DoHelp(const std::string& name)
{
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) {
            std::cout << helps_[i] << std::endl;
            return;
        }
    }
    std::cout << helps_[0] << std::endl;
}

int CommandHelper::Start(int* argc, char*** argv, const std::string& help)
{
    if (*argc == 1) {
        std::cout << helps_[0] << std::endl;
        return 0;
    }
    if (help == "none") {
        bool warned = false;
        for (int i = 1; i < *argc; ++i) {
            const char* arg = (*argv)[i];
            if (arg != nullptr && arg[0] != '\0') {
                std::cout << "CommandHelper WARN: argument " << arg << " specified but unused" << std::endl;
                warned = true;
            }
        }
        if (warned) {
            std::cout << helps_[0] << std::endl;
        }
        return 0;
    }
    DoHelp(help);
    return -1;
}

int GetVVLogLevelFromFlag()
{
    return LevelMapA(FLAGS_vvlog_level);
}

int GetBPFLogLevelFromFlag()
{
    return LevelMapA(FLAGS_bpf_log_level);
}

int GetLIBBPFLogLevelFromFlag()
{
    static const std::map<std::string, int> levels = {
        {"DEBUG", 2},  {"debug", 2},  {"INFO", 1},   {"info", 1},   {"WARN", 0},
        {"warn", 0},   {"ERROR", -8}, {"error", -8}, {"FATAL", -9}, {"fatal", -9},
    };
    auto it = levels.find(FLAGS_libbpf_log_level);
    return it == levels.end() ? -10 : it->second;
}

static std::vector<pid_t> GetTargetPidsFromFlag()
{
    std::vector<pid_t> pids;
    for (uint32_t pid : FLAGS_pids) {
        pids.push_back(static_cast<pid_t>(pid));
    }
    return pids;
}

static std::set<VuebpfEventGroup> GetTargetEventsFromFlag()
{
    static const std::map<std::string, VuebpfEventGroup> table = {
        {"fs", FS_GROUP_ALL},          {"fs:open", FS_GROUP_OPEN},   {"fs:read", FS_GROUP_READ},
        {"fs:write", FS_GROUP_WRITE}, {"fs:close", FS_GROUP_CLOSE}, {"ptrace", MEM_GROUP_ALL},
        {"bio", BIO_GROUP_ALL},
    };
    std::set<VuebpfEventGroup> groups;
    for (const auto& name : FLAGS_events) {
        auto it = table.find(name);
        if (it != table.end()) {
            groups.insert(it->second);
        }
    }
    return groups;
}

BPFConfig GenBPFConfigFromFlags(const std::string& cmd)
{
    BPFConfig config;
    config.cmd_ = cmd;
    config.excludeTracer_ = FLAGS_exclude_tracer;
    config.dumpEvents_ = FLAGS_dump_events;
    config.traceDuration_ = FLAGS_duration;
    if (FLAGS_max_stack_depth == 0) {
        config.maxStackDepth_ = 1;
        config.unwindStack_ = false;
    } else {
        config.maxStackDepth_ = FLAGS_max_stack_depth;
        config.unwindStack_ = FLAGS_unwind_stack;
    }
    config.targetPids_ = GetTargetPidsFromFlag();
    config.selectEventGroups_ = GetTargetEventsFromFlag();
    config.BPFLogLevel_ = GetBPFLogLevelFromFlag();
    config.LIBBPFLogLevel_ = GetLIBBPFLogLevelFromFlag();
    config.BPFLogFile_ = FLAGS_bpf_log_file;
    config.LIBBPFLogFile_ = FLAGS_libbpf_log_file;
    config.outputFile_ = FLAGS_output_file;
    return config;
}

// Keeps the descriptions referenced; they document each flag beside it.
const char* FlagDescription(const std::string& name)
{
    static const std::map<std::string, const char*> descs = {
        {"help", FLAGS_help_desc}, {"output_file", FLAGS_output_file_desc},
        {"exclude_tracer", FLAGS_exclude_tracer_desc}, {"dump_events", FLAGS_dump_events_desc},
        {"unwind_stack", FLAGS_unwind_stack_desc}, {"max_stack_depth", FLAGS_max_stack_depth_desc},
        {"duration", FLAGS_duration_desc}, {"events", FLAGS_events_desc}, {"pids", FLAGS_pids_desc},
        {"bpf_log_level", FLAGS_bpf_log_level_desc}, {"bpf_log_file", FLAGS_bpf_log_file_desc},
        {"libbpf_log_level", FLAGS_libbpf_log_level_desc}, {"libbpf_log_file", FLAGS_libbpf_log_file_desc},
        {"vvlog_level", FLAGS_vvlog_level_desc}, {"vvlog_file", FLAGS_vvlog_file_desc},
        {"start", FLAGS_start_desc}, {"stop", FLAGS_stop_desc},
    };
    auto it = descs.find(name);
    return it == descs.end() ? "" : it->second;
}
