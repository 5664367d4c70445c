/* The ABI header compiles as C and its layout checks hold there too. */
#include "audio_hal_abi.h"

size_t AbiRenderTableSize(void)
{
    return sizeof(struct AudioRender);
}
