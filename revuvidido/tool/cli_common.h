// The request language of vibrator_cli and light_cli: any code of the
// service, with any token and fields, written in the forms of the utility
// library, and the reply read as asked.
#ifndef MIVO_REVUVIDIDO_TOOL_CLI_COMMON_H
#define MIVO_REVUVIDIDO_TOOL_CLI_COMMON_H

#include <string>
#include <vector>

namespace revuvidido_cli {

// Runs the command line; prints "result N" per request and the reply's
// decoded fields. Returns the process exit status.
int Run(const char* program, const std::vector<std::string>& args, bool lightShorthands);

}  // namespace revuvidido_cli

#endif
