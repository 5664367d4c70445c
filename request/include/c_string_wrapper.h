// A string crossing the C boundary: a pointer and a byte count, no
// terminating NUL. Buffers the layer hands out are its own allocations and
// are given back with DeleteChar.
#ifndef MIVO_REQUEST_C_STRING_WRAPPER_H
#define MIVO_REQUEST_C_STRING_WRAPPER_H

#include <stdint.h>

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

typedef struct CStringWrapper {
    char* cStr;
    uint32_t len;
} CStringWrapper;

// Releases one string buffer; null is ignored.
void DeleteChar(char* ptr);

#ifdef __cplusplus
// A new buffer of exactly str.size() bytes holding a copy of str (non-null
// also when str is empty); the caller releases it with DeleteChar.
CStringWrapper WrapperCString(const std::string& str);
}
#endif

#endif  // MIVO_REQUEST_C_STRING_WRAPPER_H
