/*
 * Forwards log and trace calls to the platform's log and trace libraries. PrintLog packs its
 * variadic arguments for PrintLogArgs, which checks them and shifts the level to the platform's
 * scale. The trace methods pass their arguments on unchanged under one fixed tag, through a single
 * shared instance.
 */
#include "log_adapter.h"

#include "hooks.h"
#include "vulog/log.h"
#include "vutrace/vutrace_meter.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr int LOG_TYPE_CORE = 3;
constexpr unsigned int WEB_LOG_DOMAIN = 0xD004500;
// The platform log's levels start at 3 (debug).
constexpr int PLATFORM_LEVEL_BASE = 3;

}  // namespace

int VuLogAdapter::PrintLogArgs(LogLevelAdapter level, const char* tag, const char* fmt, va_list args)
{
    uint32_t value = static_cast<uint32_t>(level);
    // A negative level would wrap to a huge unsigned value, so this one comparison rejects levels
    // on both sides of the range.
    if (value > static_cast<uint32_t>(LogLevelAdapter::FATAL) || tag == nullptr || fmt == nullptr) {
        return -1;
    }
    // A level of value 1 goes out as 3 + 1 = 4.
    return VuLogPrintArgs(LOG_TYPE_CORE, PLATFORM_LEVEL_BASE + static_cast<int>(value), WEB_LOG_DOMAIN, tag, fmt,
                          args);
}

int VuLogAdapter::PrintLog(LogLevelAdapter level, const char* tag, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int result = PrintLogArgs(level, tag, fmt, args);
    va_end(args);
    return result;
}

VuTraceAdapterImpl& VuTraceAdapterImpl::GetInstance()
{
    // Made on the first call and never deleted, so code that runs during exit can still trace.
    static VuTraceAdapterImpl* instance = new VuTraceAdapterImpl();
    return *instance;
}

// The leading :: in the body picks the global function; a plain StartTrace would find this method
// instead.
void VuTraceAdapterImpl::StartTrace(const std::string& name, float limit)
{
    ::StartTrace(VUTRACE_TAG_WEB, name, limit);
}

void VuTraceAdapterImpl::FinishTrace()
{
    ::FinishTrace(VUTRACE_TAG_WEB);
}

void VuTraceAdapterImpl::StartAsyncTrace(const std::string& name, int32_t taskId, float limit)
{
    ::StartAsyncTrace(VUTRACE_TAG_WEB, name, taskId, limit);
}

void VuTraceAdapterImpl::FinishAsyncTrace(const std::string& name, int32_t taskId)
{
    ::FinishAsyncTrace(VUTRACE_TAG_WEB, name, taskId);
}

void VuTraceAdapterImpl::CountTrace(const std::string& name, int64_t count)
{
    ::CountTrace(VUTRACE_TAG_WEB, name, count);
}

bool VuTraceAdapterImpl::IsTraceEnabled()
{
    return ::IsTagEnabled(VUTRACE_TAG_WEB);
}

}  // namespace Pexa
}  // namespace MIVO
