// Process-wide flag registry filled by static registration, and the parser
// for "--name value" / "-c value" pairs.
#ifndef VUEBPF_COMMAND_LINE_FLAGS_H
#define VUEBPF_COMMAND_LINE_FLAGS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Ties command-line names to global FLAGS_ variables. Constructing a FlagRegesterer names a
// variable, the registry keeps its type tag and address, and ParseFlags works on the caller's argc
// and argv. The Gen and Get functions at the end then turn the flag variables into a BPFConfig and
// numeric log levels, so parsing has to come before them.
class CommandLineFlags {
public:
    // The void pointer drops the variable's type, so type_ must name the exact type behind data_;
    // a mismatch would write through the wrong type.
    struct MetaFlag {
        uint32_t type_ {0};
        void* data_ {nullptr};
    };
    enum FlagType : uint32_t {
        BOOL = 1,
        INT8 = 2, INT16 = 3, INT32 = 4, INT64 = 5,
        UINT8 = 6, UINT16 = 7, UINT32 = 8, UINT64 = 9,
        DOUBLE = 10, STRING = 11,
        INT8_LIST_ALIAS = 12, INT8_LIST = 13, INT16_LIST = 14, INT32_LIST = 15, INT64_LIST = 16,
        UINT8_LIST = 17, UINT16_LIST = 18, UINT32_LIST = 19, UINT64_LIST = 20,
        DOUBLE_LIST = 21, STRING_LIST = 22,
    };

    // The constructor has no generic body. It is specialised below for string, bool, uint32_t and
    // vectors of string and uint32_t; a flag of another type needs its own specialisation as well
    // as a FlagType value.
    template <typename T>
    struct FlagRegesterer {
        FlagRegesterer(const std::string& name, T& value);
    };

    // Returns 0 or -1; with removal, consumed name/value arguments are blanked.
    static int ParseFlags(int* argc, char*** argv, bool removeFlags);
    static void PrintArgFormat();
    static std::map<std::string, MetaFlag>& Registry();
    static void Register(const std::string& name, uint32_t type, void* data);

private:
    static bool ParseValue(const std::string& name, const MetaFlag& flag, const std::string& value);
};

// Declared here so that each user of the header picks the specialisation instead of the generic
// constructor.
template <>
CommandLineFlags::FlagRegesterer<std::string>::FlagRegesterer(const std::string& name, std::string& value);
template <>
CommandLineFlags::FlagRegesterer<bool>::FlagRegesterer(const std::string& name, bool& value);
template <>
CommandLineFlags::FlagRegesterer<uint32_t>::FlagRegesterer(const std::string& name, uint32_t& value);
template <>
CommandLineFlags::FlagRegesterer<std::vector<std::string>>::FlagRegesterer(const std::string& name,
                                                                         std::vector<std::string>& value);
template <>
CommandLineFlags::FlagRegesterer<std::vector<uint32_t>>::FlagRegesterer(const std::string& name,
                                                                      std::vector<uint32_t>& value);

// The private constructor makes GetInstance the way to reach the one helper.
class CommandHelper {
public:
    static CommandHelper& GetInstance();
    // 0: go on; -1: help was printed.
    int Start(int* argc, char*** argv, const std::string& help);
    void DoHelp(const std::string& name);
    static constexpr int HELP_COUNT = 18;

private:
    CommandHelper();
    std::vector<std::string> names_;
    std::vector<std::string> helps_;
};

// Flag variables of vuebpf.
extern std::string FLAGS_help;
extern std::string FLAGS_output_file;
extern bool FLAGS_exclude_tracer;
extern uint32_t FLAGS_dump_events;
extern bool FLAGS_unwind_stack;
extern uint32_t FLAGS_max_stack_depth;
extern uint32_t FLAGS_duration;
extern std::vector<std::string> FLAGS_events;
extern std::vector<uint32_t> FLAGS_pids;
// Log levels stay text here; the Get...FromFlag functions give them as int.
extern std::string FLAGS_bpf_log_level;
extern std::string FLAGS_bpf_log_file;
extern std::string FLAGS_libbpf_log_level;
extern std::string FLAGS_libbpf_log_file;
extern std::string FLAGS_vvlog_level;
extern std::string FLAGS_vvlog_file;
extern bool FLAGS_start;
extern bool FLAGS_stop;

// A forward declaration is enough to declare the function below, but callers need the full type
// from bpf_controller.h.
struct BPFConfig;
BPFConfig GenBPFConfigFromFlags(const std::string& cmd);
int GetVVLogLevelFromFlag();
int GetBPFLogLevelFromFlag();
int GetLIBBPFLogLevelFromFlag();
// Description text of a registered flag, "" for others.
const char* FlagDescription(const std::string& name);

#endif  // VUEBPF_COMMAND_LINE_FLAGS_H
