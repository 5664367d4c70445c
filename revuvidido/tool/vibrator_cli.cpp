// vibrator_cli: sends any request of the vibrator and light service
// (see cli_common.cpp for the language).
#include "cli_common.h"

int main(int argc, char** argv)
{
    return revuvidido_cli::Run("vibrator_cli", std::vector<std::string>(argv + 1, argv + argc), false);
}
