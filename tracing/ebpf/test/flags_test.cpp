/*
 * Follows a command line through parsing, conversion to a BPFConfig and the help stage. A test
 * builds Args, and Parse runs the parser on it while catching stdout, so both the return value and
 * the exact text can be compared. Parsed values land in the process-wide FLAGS_ globals, which the
 * tests read directly or hand on through GenBPFConfigFromFlags. Because those globals outlive a
 * test, the fixture puts them back to known values before and after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bpf_controller.h"
#include "command_line_flags.h"

namespace {
// Owns writable copies of the arguments, as main receives them.
struct Args {
    // The pointers refer to this object's own strings, so ptrs is filled once storage is final and
    // the object is passed by reference, not copied. The closing nullptr is not counted in argc,
    // as in main.
    explicit Args(std::vector<std::string> args) : storage(std::move(args))
    {
        for (auto& s : storage) {
            ptrs.push_back(&s[0]);
        }
        ptrs.push_back(nullptr);
        argc = static_cast<int>(storage.size());
        argv = ptrs.data();
    }
    std::vector<std::string> storage;
    std::vector<char*> ptrs;
    int argc;
    char** argv;
};

void ResetFlags()
{
    FLAGS_help = "none";
    FLAGS_exclude_tracer = true;
    FLAGS_duration = 0;
    FLAGS_max_stack_depth = 64;
    FLAGS_unwind_stack = true;
    FLAGS_events.clear();
    FLAGS_pids.clear();
    FLAGS_output_file = "unset";
    FLAGS_libbpf_log_level = "NONE";
    FLAGS_bpf_log_level = "NONE";
}

int Parse(Args& args, std::string* out = nullptr)
{
    testing::internal::CaptureStdout();
    int ret = CommandLineFlags::ParseFlags(&args.argc, &args.argv, true);
    std::string text = testing::internal::GetCapturedStdout();
    if (out != nullptr) {
        *out = text;
    }
    return ret;
}

// Follows the errors about argument count and name format; the value errors are printed without
// it.
const char* const ARG_FORMAT = "Arguments Format: <command> -<character> <value> --<word>[-<word>] <value>\n";
}  // namespace

class FlagsTest : public testing::Test {
protected:
    void SetUp() override { ResetFlags(); }
    void TearDown() override { ResetFlags(); }
};

TEST_F(FlagsTest, EvenArgumentCountIsRefused)
{
    // Names and values come in pairs after the program name, so a complete line has an odd count.
    // Here the value is missing and argc is 2.
    Args args({"vuebpf", "--start"});
    std::string out;
    EXPECT_EQ(Parse(args, &out), -1);
    EXPECT_EQ(out, std::string("CommandLineFlags ERROE: incorrect number of arguments\n") + ARG_FORMAT);
}

// Dash and underscore both separate words. Doubled separators, three leading dashes, no dash, a
// two-letter short name and a one-letter long name are refused.
TEST_F(FlagsTest, NameForms)
{
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"--output-file", true}, {"--output_file", true}, {"--output--file", false},
        {"---output_file", false}, {"output_file", false}, {"-ab", false}, {"--o", false},
    };
    for (const auto& c : cases) {
        ResetFlags();
        Args args({"vuebpf", c.name, "/x.data"});
        std::string out;
        EXPECT_EQ(Parse(args, &out) == 0, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(FLAGS_output_file, "/x.data") << c.name;
            EXPECT_EQ(std::string(args.argv[1]), "") << "registered flags are blanked";
        } else {
            EXPECT_EQ(out, "CommandLineFlags ERROR: unrecognized argument format: " + c.name + "\n" + ARG_FORMAT);
        }
    }
}

// 18446744073709551615 is the largest unsigned 64-bit value: all digits, yet refused with the same
// text as a word. For a list, the message quotes the full argument, not the bad element.
TEST_F(FlagsTest, ValueErrors)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--exclude_tracer", "yes"},
         "CommandLineFlags ERROR: argument exclude_tracer of bool type should only be assigned with 'true' or "
         "'false' but yes is given\n"},
        {{"--duration", "abc"},
         "CommandLineFlags ERROR: argument duration of numeric type should only be assigned with number but abc is "
         "given\n"},
        {{"--pids", "12,x"},
         "CommandLineFlags ERROR: argument pids of numeric type should only be assigned with number but 12,x is "
         "given\n"},
        {{"--duration", "18446744073709551615"},
         "CommandLineFlags ERROR: argument duration of numeric type should only be assigned with number but "
         "18446744073709551615 is given\n"},
    };
    for (auto& c : cases) {
        ResetFlags();
        std::vector<std::string> all = {"vuebpf"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        Args args(all);
        std::string out;
        EXPECT_EQ(Parse(args, &out), -1);
        EXPECT_EQ(out, c.message);
    }
    EXPECT_TRUE(FLAGS_pids.empty());
}

TEST_F(FlagsTest, ValuesAndLists)
{
    // Leading digits are enough, so 12abc gives 12. Empty list items are skipped and a repeated
    // --pids appends: 12,,34 and then 5 give 12, 34, 5. The second fs collapses in the set and
    // nope is dropped.
    Args args({"vuebpf", "--duration", "12abc", "--pids", "12,,34", "--pids", "5", "--events", "fs,bio,fs,nope"});
    ASSERT_EQ(Parse(args), 0);
    EXPECT_EQ(FLAGS_duration, 12u);
    EXPECT_EQ(FLAGS_pids, (std::vector<uint32_t> {12, 34, 5}));
    BPFConfig config = GenBPFConfigFromFlags("cmd ");
    EXPECT_EQ(config.selectEventGroups_, (std::set<VuebpfEventGroup> {FS_GROUP_ALL, BIO_GROUP_ALL}));
    EXPECT_EQ(config.targetPids_, (std::vector<pid_t> {12, 34, 5}));
    EXPECT_EQ(config.cmd_, "cmd ");
}

TEST_F(FlagsTest, ConfigFromFlags)
{
    Args args({"vuebpf", "--max_stack_depth", "0", "--libbpf_log_level", "error", "--bpf_log_level", "Info"});
    ASSERT_EQ(Parse(args), 0);
    BPFConfig config = GenBPFConfigFromFlags("");
    // A depth of 0 is raised to 1 and turns stack unwinding off, although --unwind_stack was not
    // given.
    EXPECT_EQ(config.maxStackDepth_, 1u);
    EXPECT_FALSE(config.unwindStack_);
    EXPECT_EQ(config.LIBBPFLogLevel_, -8);
    EXPECT_EQ(config.BPFLogLevel_, 5);
    // The first number is the VVLog level, the second the libbpf one, where 0 to 2 are libbpf's
    // own warn, info and debug and the quieter settings go below zero. Upper and lower case both
    // work.
    struct Level {
        const char* text;
        int a;
        int b;
    } levels[] = {{"DEBUG", 0, 2}, {"info", 1, 1}, {"WARN", 2, 0}, {"fatal", 4, -9}, {"NONE", 5, -10}, {"none", 5, -10}};
    for (const auto& l : levels) {
        FLAGS_vvlog_level = l.text;
        FLAGS_libbpf_log_level = l.text;
        EXPECT_EQ(GetVVLogLevelFromFlag(), l.a) << l.text;
        EXPECT_EQ(GetLIBBPFLogLevelFromFlag(), l.b) << l.text;
    }
    // ResetFlags does not touch this flag, so the test puts it back itself.
    FLAGS_vvlog_level = "NONE";
}

TEST_F(FlagsTest, HelpStage)
{
    // Unregistered names pass the parser and are reported with the Tip.
    Args args({"vuebpf", "-o", "v", "--nosuch", "w"});
    ASSERT_EQ(Parse(args), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CommandHelper::GetInstance().Start(&args.argc, &args.argv, FLAGS_help), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("CommandHelper WARN: argument -o specified but unused\n"
                       "CommandHelper WARN: argument v specified but unused\n"
                       "CommandHelper WARN: argument --nosuch specified but unused\n"
                       "CommandHelper WARN: argument w specified but unused\nTip:\n"),
              0u);

    struct Case {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"stop", "argument usage:\n    --stop <true|false>: whether stop vuebpf server. default: false\n\n"},
        {"nosuch", "Tip:\n    I suppose"},
        {"help", "command usage: vuebpf [--<arg> <val>]\n"},
    };
    // Asking for help gives -1 for a known flag, an unknown name and the full list alike. The
    // output has to begin with the prefix, so the leftover arguments are not reported ahead of it.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(CommandHelper::GetInstance().Start(&args.argc, &args.argv, c.name), -1);
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind(c.prefix, 0), 0u) << c.name << ": " << out;
    }
}

TEST_F(FlagsTest, RedefinitionKeepsTheFirst)
{
    static uint32_t other = 7;
    testing::internal::CaptureStdout();
    CommandLineFlags::FlagRegesterer<uint32_t> again("duration", other);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CommandLineFlags WARN: flag duration redefined\n");
    Args args({"vuebpf", "--duration", "9"});
    ASSERT_EQ(Parse(args), 0);
    EXPECT_EQ(FLAGS_duration, 9u);
    EXPECT_EQ(other, 7u);
}
