// The platform trace under the kit's trace macros.
#ifndef MIVO_PEXA_PORT_TRACE_SHIM_H
#define MIVO_PEXA_PORT_TRACE_SHIM_H

#include <cstdint>
#include <string>

bool TraceShimGetCategoryEnabled();
bool TraceShimIsCategoryEnabled(const char* category);
void TraceShimBeginSection(const std::string& name);
void TraceShimEndSection(const std::string& name);
void TraceShimEndExplicit();
void TraceShimCount(const std::string& name, int64_t value);

namespace MIVO {
namespace Pexa {

// Installs the shim under the kit's trace macros (idempotent).
void InstallTraceShim();

// A section for the enclosing scope; its end is sent only after a sent begin.
class ScopedPexaTrace {
public:
    explicit ScopedPexaTrace(const std::string& name);
    ~ScopedPexaTrace();
    ScopedPexaTrace(const ScopedPexaTrace&) = delete;
    ScopedPexaTrace& operator=(const ScopedPexaTrace&) = delete;

private:
    bool begun_ = false;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_PORT_TRACE_SHIM_H
