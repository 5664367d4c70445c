/* A window wrapper library whose GetWrapperFunc refuses to fill the table. */
#include <stdbool.h>
#include <stddef.h>

bool GetWrapperFunc(void* funcs)
{
    (void)funcs;
    return false;
}
