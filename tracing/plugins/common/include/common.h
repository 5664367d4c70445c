// Small text helpers of the profiler plug-ins.
#ifndef MIVO_PROFILER_COMMON_H
#define MIVO_PROFILER_COMMON_H

#include <string>

namespace COMMON {
// The text of the current errno.
std::string GetErrorMsg();
// Local time now as YYYYMMDD_HHMMSS.
std::string GetTimeStr();
}  // namespace COMMON

#endif  // MIVO_PROFILER_COMMON_H
