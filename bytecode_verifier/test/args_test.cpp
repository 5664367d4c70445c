// The argument parser: one table of command lines with the value stored and
// the error text, plus tails, remainders, compounds and the help string.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "qolma/qolmargs.h"

namespace qolma {
namespace {

// Puts "prog" where the program name goes. The pointers lead into the strings of words, so words
// has to outlive the result.
std::vector<const char*> Argv(const std::vector<std::string>& words)
{
    std::vector<const char*> argv = {"prog"};
    for (const auto& w : words) {
        argv.push_back(w.c_str());
    }
    return argv;
}

// Options of every kind, registered fresh for each case.
struct Options {
    QolmArg<bool> flag {"flag", false, "a flag"};
    QolmArg<std::string> s {"s", "def", "a string"};
    QolmArg<std::string> t {"t", "", "another string"};
    // The lower bound is itself allowed: the table accepts -100. It rejects 101 as out of range,
    // with a different message from the one for text that is not a number.
    QolmArg<int32_t> i {"i", 0, "an int", -100, 100};
    // A default other than 0 shows that a rejected value left the option untouched: the failing
    // --j cases expect 7.
    QolmArg<int32_t> j {"j", 7, "an unranged int"};
    QolmArg<double> d {"d", 0.0, "a double"};
    QolmArg<uint32_t> u {"u", 0, "a uint32"};
    QolmArg<uint64_t> w {"w", 0, "a uint64", 0, 1000};
    QolmArg<arg_list_t> l {"l", {}, "a list", std::string(",")};
    // Shares its name with the top-level flag; --c:flag sets this one, as the cases read through
    // sub show.
    QolmArg<bool> sub_flag {"flag", false, "sub flag"};
    QolmArg<int32_t> sub_n {"n", 0, "sub number"};
    QolmArgCompound c {"c", "a compound", {&sub_flag, &sub_n}};
    QolmArgParser parser;
    Options()
    {
        for (QolmArgBase* arg : std::vector<QolmArgBase*> {&flag, &s, &t, &i, &j, &d, &u, &w, &l, &c}) {
            parser.Add(arg);
        }
    }
    bool Parse(const std::vector<std::string>& words)
    {
        auto argv = Argv(words);
        return parser.Parse(static_cast<int>(argv.size()), argv.data());
    }
};

// Each case parses one command line and compares three things: the return value, the exact error
// text and one chosen value as text. For a new case, pick the reader of the option concerned; for
// a rejected value, expect that option's default.
TEST(ArgParserTest, Table)
{
    struct Case {
        std::vector<std::string> words;
        std::function<std::string(Options&)> value;  // the value that matters, as text
        // Empty means that Parse must return true, anything else that it must return false.
        std::string errors;
        std::string expected;
    };
    auto flag = [](Options& o) { return std::to_string(o.flag.GetValue()); };
    auto s = [](Options& o) { return o.s.GetValue(); };
    auto i = [](Options& o) { return std::to_string(o.i.GetValue()); };
    auto j = [](Options& o) { return std::to_string(o.j.GetValue()); };
    // std::to_string prints six decimals, so a double left at its default reads 0.000000.
    auto d = [](Options& o) { return std::to_string(o.d.GetValue()); };
    auto u = [](Options& o) { return std::to_string(o.u.GetValue()); };
    auto w = [](Options& o) { return std::to_string(o.w.GetValue()); };
    // The brackets make empty elements visible: a list of one empty string gives [], while an
    // empty list gives no text.
    auto l = [](Options& o) {
        std::string text;
        for (const auto& e : o.l.GetValue()) {
            text += "[" + e + "]";
        }
        return text;
    };
    // Three values in a row: the compound, its flag and its number. 115 means that both the
    // compound and the flag are set and n is 5; 100 means that only the compound is set.
    auto sub = [](Options& o) {
        return std::to_string(o.c.GetValue()) + std::to_string(o.sub_flag.GetValue()) + std::to_string(o.sub_n.GetValue());
    };
    // A string option without = takes the next word even if that looks like an option, so --s --t
    // stores --t in s. An error among sub-arguments keeps what came before it: --c:n=1,,flag gives
    // 101, with n stored and the flag not reached. Repeating --l adds to the list. Integer limits
    // are tried one step outside, such as 2147483648 for int32_t and 4294967296 for uint32_t, and
    // a 1 followed by 400 zeros is beyond the range of a double.
    const std::vector<Case> cases = {
        {{}, s, "", "def"},
        {{}, s, "", "def"},
        {{"--s=x"}, s, "", "x"},
        {{"--s", "x"}, s, "", "x"},
        {{"--s"}, [](Options& o) { return "<" + o.s.GetValue() + ">"; }, "", "<>"},
        {{"--flag"}, flag, "", "1"},
        {{"--s", "--t"}, s, "", "--t"},
        {{"--s=a:b"}, s, "", "a:b"},
        {{"--flag", "--s=z"}, [flag, s](Options& o) { return flag(o) + s(o); }, "", "1z"},
        {{"--flag", "word"}, flag,
         "qolmargs: Tail arguments are not enabled\nqolmargs: Tail found at literal \"word\"\n", "1"},
        {{"--flag=yes"}, flag, "qolmargs: Bool argument flag has unexpected parameter value yes\n", "0"},
        {{"--flag="}, flag, "qolmargs: Bool argument flag has unexpected parameter value \n", "0"},
        {{"--flag=--x"}, flag, "qolmargs: Bool argument flag has unexpected parameter value --x\n", "0"},
        {{"--flag=off"}, flag, "", "0"},
        {{"--flag=True"}, flag, "qolmargs: Bool argument flag has unexpected parameter value True\n", "0"},
        {{"--flag=on"}, flag, "", "1"},
        {{"--"}, s, "qolmargs: Remainder arguments are not enabled\nqolmargs: Remainder found at literal \"--\"\n", "def"},
        {{"-x"}, s, "qolmargs: Tail arguments are not enabled\nqolmargs: Tail found at literal \"-x\"\n", "def"},
        {{"--nope=1"}, s, "qolmargs: Invalid option \"nope\"\n", "def"},
        {{"--c=1"}, s, "qolmargs: Compound option can not be explicitly set \"c\"\n", "def"},
        {{"--s:x"}, s, "qolmargs: Invalid option \"s\"\n", "def"},  // not a compound
        {{"--c:flag,n=5"}, sub, "", "115"},
        {{"--c:n=5,"}, sub, "", "105"},
        {{"--c:"}, sub, "", "100"},
        {{"--c"}, sub, "", "100"},
        {{"--c:flag=maybe"}, sub, "", "110"},
        {{"--c:flag="}, sub, "", "110"},
        {{"--c:n=1,,flag"}, sub, "qolmargs: Invalid sub-argument \"\"\n", "101"},
        {{"--c:zz"}, sub, "qolmargs: Invalid sub-argument \"zz\"\n", "100"},
        {{"--c:n"}, sub, "qolmargs: Only boolean arguments might have no value \"n\"\n", "100"},
        {{"--c:n=x"}, sub, "qolmargs: \"n\" argument has invalid parameter value \"x\"\n", "100"},
        {{"--i=0x10"}, i, "", "16"},
        {{"--j=0x1f"}, j, "qolmargs: \"j\" argument has invalid parameter value \"0x1f\"\n", "7"},
        {{"--j=-0x5"}, j, "qolmargs: \"j\" argument has invalid parameter value \"-0x5\"\n", "7"},
        {{"--j=-"}, j, "qolmargs: \"j\" argument has invalid parameter value \"-\"\n", "7"},
        {{"--j=0x"}, j, "", "0"},
        {{"--j=-2147483648"}, j, "", "-2147483648"},
        {{"--j=2147483648"}, j, "qolmargs: \"j\" argument has invalid parameter value \"2147483648\"\n", "7"},
        {{"--j=99999999999999999999999"}, j,
         "qolmargs: \"j\" argument has invalid parameter value \"99999999999999999999999\"\n", "7"},
        {{"--i=101"}, i, "qolmargs: \"i\" argument has out of range parameter value \"101\"\n", "0"},
        {{"--i=-100"}, i, "", "-100"},
        {{"--j="}, j, "qolmargs: \"j\" argument has invalid parameter value \"\"\n", "7"},
        {{"--u=0xff"}, u, "", "255"},
        {{"--u=0xFF"}, u, "qolmargs: \"u\" argument has invalid parameter value \"0xFF\"\n", "0"},
        {{"--u=-1"}, u, "qolmargs: \"u\" argument has invalid parameter value \"-1\"\n", "0"},
        {{"--u=4294967296"}, u, "qolmargs: \"u\" argument has invalid parameter value \"4294967296\"\n", "0"},
        {{"--w=18446744073709551616"}, w,
         "qolmargs: \"w\" argument has invalid parameter value \"18446744073709551616\"\n", "0"},
        {{"--w=1001"}, w, "qolmargs: \"w\" argument has out of range parameter value \"1001\"\n", "0"},
        {{"--w=0x3e8"}, w, "", "1000"},
        {{"--d=1.2.3"}, d, "", std::to_string(1.2)},
        {{"--d=-.5"}, d, "", std::to_string(-0.5)},
        {{"--d=1e5"}, d, "qolmargs: \"d\" argument has invalid parameter value \"1e5\"\n", "0.000000"},
        {{"--d=+1"}, d, "qolmargs: \"d\" argument has invalid parameter value \"+1\"\n", "0.000000"},
        {{"--d=."}, d, "qolmargs: \"d\" argument has invalid parameter value \".\"\n", "0.000000"},
        {{"--d=1" + std::string(400, '0')}, d,
         "qolmargs: \"d\" argument has invalid parameter value \"1" + std::string(400, '0') + "\"\n", "0.000000"},
        {{"--l=,a,,b"}, l, "", "[][a][b]"},
        {{"--l=a"}, l, "", "[a]"},
        {{"--l="}, l, "", "[]"},
        {{"--l=a,,"}, l, "", "[a]"},
        {{"--l=a", "--l=b"}, l, "", "[a][b]"},
    };

    for (const Case& c : cases) {
        // Names the command line in a failure message, since one test runs the whole table.
        SCOPED_TRACE(::testing::PrintToString(c.words));
        // A new set for each case, because parsed values stay in the options and would leak into
        // the next case.
        Options options;
        EXPECT_EQ(options.Parse(c.words), c.errors.empty());
        EXPECT_EQ(options.parser.GetErrorString(), c.errors);
        EXPECT_EQ(c.value(options), c.expected);
    }
}

// Runs one parser through four command lines, so their order matters: values from one parse are
// still there when the next begins, and the remainder is switched off only before the last.
TEST(ArgParserTest, TailAndRemainder)
{
    QolmArg<std::string> first("first", "", "first tail");
    QolmArg<bool> second("second", false, "second tail");
    QolmArg<bool> flag("flag", false, "a flag");
    QolmArgParser parser;
    parser.Add(&flag);
    parser.EnableTail();
    parser.PushBackTail(&first);
    parser.PushBackTail(&second);
    parser.EnableRemainder();
    // The words a and on fill the two tail arguments in the order they were pushed, and --flag is
    // an ordinary option. After -- the words go to the remainder, even --y, which looks like an
    // option.
    const char* argv[] = {"p", "a", "on", "--flag", "--", "x", "--y"};
    EXPECT_TRUE(parser.Parse(7, argv));
    EXPECT_EQ(first.GetValue(), "a");
    EXPECT_TRUE(second.GetValue());
    EXPECT_TRUE(flag.GetValue());
    EXPECT_EQ(parser.GetRemainder(), (arg_list_t {"x", "--y"}));

    const char* again[] = {"p", "b", "maybe"};
    // The word b goes to first, but maybe is not a bool value. The check below shows second back
    // at false, although the previous parse had set it to true.
    EXPECT_FALSE(parser.Parse(3, again));
    EXPECT_EQ(parser.GetErrorString(), "qolmargs: Tail argument second has unexpected parameter value maybe\n");
    EXPECT_FALSE(second.GetValue());
    EXPECT_TRUE(flag.GetValue());  // ordinary options keep their parsed values

    // The words a and 1 have filled both tail arguments when c arrives after the option.
    const char* twice[] = {"p", "a", "1", "--flag", "c"};
    EXPECT_FALSE(parser.Parse(5, twice));
    EXPECT_EQ(parser.GetErrorString(), "qolmargs: Too many tail arguments\n");

    parser.DisableRemainder();
    const char* extra[] = {"p", "a", "1", "c"};
    EXPECT_FALSE(parser.Parse(4, extra));
    EXPECT_EQ(parser.GetErrorString(), "qolmargs: Too many tail arguments given\n");
}

// Options are added in the order b, a, c and the help lists them as a, b, c. A refused duplicate
// does not replace the first one: the help still says ay, not again.
TEST(ArgParserTest, AddAndHelp)
{
    QolmArg<bool> b("b", false, "bee");
    QolmArg<bool> a("a", false, "ay");
    QolmArg<bool> dup("a", false, "again");
    QolmArg<int32_t> n("n", 0, "en");
    QolmArgCompound c("c", "see", {&n});
    QolmArgParser parser;
    EXPECT_TRUE(parser.Add(&b));
    EXPECT_TRUE(parser.Add(&a));
    EXPECT_TRUE(parser.Add(&c));
    EXPECT_FALSE(parser.Add(&dup));
    EXPECT_FALSE(parser.Add(nullptr));
    // Messages from separate Add calls pile up in one string, in the order of the calls.
    EXPECT_EQ(parser.GetErrorString(),
              "qolmargs: Argument a has duplicate\nqolmargs: Can't add `nullptr` as an argument\n");
    EXPECT_EQ(parser.GetHelpString(), "--a: ay\n--b: bee\n--c: see\n  Sub arguments:\n    n: en\n");
    const char* argv[] = {"p"};
    // The program name alone parses without error, and Parse clears the messages that Add had
    // left.
    EXPECT_TRUE(parser.Parse(1, argv));
    EXPECT_EQ(parser.GetErrorString(), "");
}

}  // namespace
}  // namespace qolma
