/*
 * Reads the command line, passes the path in input_file to Verify, and turns the outcome into the
 * exit status: 0 when verification succeeds, 1 when it fails, when parsing fails or when no path
 * is given.
 */
#include <iostream>
#include <string>

#include "qolma/qolmargs.h"
#include "qolma/verifier.h"

namespace {

void PrintHelp(qolma::QolmArgParser& parser)
{
    std::cerr << "Usage:" << std::endl;
    std::cerr << "lumo_verifier [options] input_file" << std::endl;
    std::cerr << "Supported options:" << std::endl;
    std::cerr << parser.GetHelpString() << std::endl;
}

}  // namespace

int main(int argc, const char** argv)
{
    qolma::QolmArg<bool> help("help", false, "Print this message and exit");
    qolma::QolmArg<std::string> input_file("input_file", "", "Path to the qexo file");
    qolma::QolmArgParser parser;
    // The parser keeps these addresses, so both arguments must stay alive while it is used.
    parser.Add(&help);
    parser.Add(&input_file);

    int status = 0;
    if (!parser.Parse(argc, argv)) {
        PrintHelp(parser);
        status = 1;
    } else if (input_file.GetValue().empty()) {
        PrintHelp(parser);
        status = 1;
    } else {
        status = Verify(std::string(input_file.GetValue())) ? 0 : 1;
    }
    return status;
}
