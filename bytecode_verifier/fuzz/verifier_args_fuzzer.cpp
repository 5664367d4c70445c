// Command lines through QolmArgParser::Parse: the verifier's two options,
// then a parser with every kind of option, tail arguments and a remainder.
// Words are separated by NUL bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "qolma/qolmargs.h"

namespace {

// Returns one word more than there are NUL bytes. Empty input gives a single empty word, and "a"
// followed by NUL gives "a" and an empty word, so empty arguments reach the parser too.
std::vector<std::string> Words(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back().push_back(static_cast<char>(data[i]));
        }
    }
    return words;
}

bool Parse(qolma::QolmArgParser& parser, const std::vector<std::string>& words)
{
    // Parsing begins after the program name, so a fixed one goes first. The other pointers lead
    // into words, which the caller keeps alive across all its parses.
    std::vector<const char*> argv = {"fuzz"};
    for (const auto& word : words) {
        argv.push_back(word.c_str());
    }
    return parser.Parse(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words = Words(data, size);
    {
        // The options are declared before the parser that receives their addresses, so they are
        // destroyed after it. The block ends this parser before the second one is set up.
        qolma::QolmArg<bool> help("help", false, "Print this message and exit");
        qolma::QolmArg<std::string> input("input_file", "", "Path to the qexo file");
        qolma::QolmArgParser parser;
        parser.Add(&help);
        parser.Add(&input);
        Parse(parser, words);
        (void)parser.GetHelpString();
    }
    qolma::QolmArg<bool> flag("flag", false, "a flag");
    // The narrow range lets small inputs reach both accepted and rejected values.
    qolma::QolmArg<int32_t> ranged("int", 0, "an int", -10, 10);
    qolma::QolmArg<double> real("double", 0.0, "a double");
    qolma::QolmArg<uint32_t> u32("u32", 0, "a uint32", 0, 1000);
    qolma::QolmArg<uint64_t> u64("u64", 0, "a uint64");
    qolma::QolmArg<qolma::arg_list_t> list("list", {}, "a list", std::string(",:"));
    qolma::QolmArg<std::string> text("text", "", "a string");
    qolma::QolmArg<bool> sub_flag("f", false, "sub flag");
    qolma::QolmArg<uint32_t> sub_number("n", 0, "sub number");
    // The compound takes the addresses of its two sub-options, so they have to exist first and
    // outlive it.
    qolma::QolmArgCompound compound("compound", "a compound", {&sub_flag, &sub_number});
    qolma::QolmArg<std::string> tail_text("tail_text", "", "tail string");
    qolma::QolmArg<bool> tail_flag("tail_flag", false, "tail bool");
    qolma::QolmArg<int32_t> tail_int("tail_int", 0, "tail int");
    qolma::QolmArgParser parser;
    for (qolma::QolmArgBase* arg :
         std::vector<qolma::QolmArgBase*> {&flag, &ranged, &real, &u32, &u64, &list, &text, &compound}) {
        parser.Add(arg);
    }
    parser.EnableTail();
    parser.PushBackTail(&tail_text);
    parser.PushBackTail(&tail_flag);
    parser.PushBackTail(&tail_int);
    parser.EnableRemainder();
    // The result is ignored, as a rejected command line is an ordinary outcome. The parse that
    // follows starts from whatever state this one left, even after a failure.
    Parse(parser, words);
    Parse(parser, words);  // a second parse keeps ordinary options
    (void)parser.GetHelpString();
    return 0;
}
