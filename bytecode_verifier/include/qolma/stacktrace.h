#ifndef QOLMA_STACKTRACE_H
#define QOLMA_STACKTRACE_H

#include <cstdint>
#include <ostream>
#include <vector>

namespace qolma {

// Return addresses of the current stack. This build collects none.
std::vector<uint64_t> GetStacktrace();
std::ostream& PrintStack(const std::vector<uint64_t>& stacktrace, std::ostream& out);
std::ostream& PrintStack(std::ostream& out);

}  // namespace qolma

#endif  // QOLMA_STACKTRACE_H
