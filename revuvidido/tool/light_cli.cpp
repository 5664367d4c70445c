// light_cli: the light requests of the vibrator and light service by name
// (list, on, off) and any other request (see cli_common.cpp).
#include "cli_common.h"

int main(int argc, char** argv)
{
    return revuvidido_cli::Run("light_cli", std::vector<std::string>(argv + 1, argv + argc), true);
}
