/*
 * Passes the command line to fenbench_main and exits with its result.
 */
#include "fenbench.h"

int main(int argc, char** argv)
{
    return fenbench_main(argc, argv);
}
