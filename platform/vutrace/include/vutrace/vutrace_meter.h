// The platform tracing library: spans, asynchronous spans, counters and
// enabled tags. Programs may link it or load it by path and resolve these
// names.
#ifndef VUTRACE_VUTRACE_METER_H
#define VUTRACE_VUTRACE_METER_H

#include <stdint.h>
#include <string>

// Tags that are switched on come from the environment variable
// VUTRACE_TAGS (a hexadecimal or decimal mask, read on each call); lines go
// to the file named by VUTRACE_OUTPUT, or to the library's built-in path.
extern "C" {
// True when every bit of tag is enabled.
bool IsTagEnabled(uint64_t tag);
// Opens a span: writes "B|<pid>|<name>" when the tag is enabled.
void StartTrace(uint64_t tag, const std::string& name, float limit);
// Closes the innermost span: writes "E|<pid>".
void FinishTrace(uint64_t tag);
// Writes "S|<pid>|<name>|<id>".
void StartAsyncTrace(uint64_t tag, const std::string& name, int32_t taskId, float limit);
// Writes "F|<pid>|<name>|<id>".
void FinishAsyncTrace(uint64_t tag, const std::string& name, int32_t taskId);
// Writes "C|<pid>|<name>|<count>".
void CountTrace(uint64_t tag, const std::string& name, int64_t count);
}

#endif
