#include "ipc_binding/errors.h"

#include <new>

#include "binding_log.h"
#include "vulog/log.h"

namespace MIVO {
namespace ipc_binding {

namespace detail {

constexpr unsigned int LOG_DOMAIN = 0xD0057CA;

namespace {

constexpr int LOG_TYPE_CORE = 3;

// Asked afresh per message: debug only matters while the switch is on.
bool MaskArguments()
{
    return IsPrivateSwitchOn() && !IsDebugOn();
}

// Kept out of line so that the common case, a line that is not loggable,
// costs the check and nothing more.
__attribute__((noinline)) void PrintArgs(int level, const char* tag, std::initializer_list<const char*> pieces,
                                         std::initializer_list<int64_t> args)
{
    try {
        bool mask = MaskArguments();
        std::string text;
        auto appendArg = [&text, mask](int64_t value) {
            if (mask) {
                text += "<private>";
            } else {
                text += std::to_string(value);
            }
        };
        auto arg = args.begin();
        for (const char* piece : pieces) {
            text += piece;
            if (arg != args.end()) {
                appendArg(*arg);
                ++arg;
            }
        }
        for (; arg != args.end(); ++arg) {
            appendArg(*arg);
        }
        // A literal '%' cannot arise from the pieces or decimal numbers.
        VuLogPrint(LOG_TYPE_CORE, level, LOG_DOMAIN, tag, text.c_str());
    } catch (const std::bad_alloc&) {
        // Logging never fails a call.
    }
}

}  // namespace

void Log(int level, const char* tag, const char* text)
{
    // The text holds no conversions; it goes out as it is.
    VuLogPrint(LOG_TYPE_CORE, level, LOG_DOMAIN, tag, text);
}

void LogArgs(int level, const char* tag, std::initializer_list<const char*> pieces,
             std::initializer_list<int64_t> args)
{
    if (VuLogIsLoggable(LOG_DOMAIN, tag, level)) {
        PrintArgs(level, tag, pieces, args);
    }
}

}  // namespace detail

namespace errors {

const char* display_text(IpcStatusCode code)
{
    switch (code) {
        case IpcStatusCode::Ok:
            return "Call Ok";
        case IpcStatusCode::Failed:
            return "Call Failed";
        case IpcStatusCode::Einval:
            return "Invalid Params";
        case IpcStatusCode::ErrNullObject:
            return "Null Obj";
        case IpcStatusCode::ErrDeadObject:
            return "Dead Obj";
        case IpcStatusCode::InvalidValue:
            return "Invalid Value";
        case IpcStatusCode::Unknow:
            break;
    }
    return "Unknow Error";
}

const char* debug_text(IpcStatusCode code)
{
    switch (code) {
        case IpcStatusCode::Ok:
            return "Ok";
        case IpcStatusCode::Failed:
            return "Failed";
        case IpcStatusCode::Einval:
            return "Einval";
        case IpcStatusCode::ErrNullObject:
            return "ErrNullObject";
        case IpcStatusCode::ErrDeadObject:
            return "ErrDeadObject";
        case IpcStatusCode::InvalidValue:
            return "InvalidValue";
        case IpcStatusCode::Unknow:
            break;
    }
    return "Unknow";
}

// On every read and write: the check is made in line with the level and
// tag known, and only a loggable line pays for the call that builds it.
void log_status_line(int32_t code)
{
    if (__builtin_expect(VuLogIsLoggable(detail::LOG_DOMAIN, detail::TAG_STATUS, detail::LOG_DEBUG), 0)) {
        detail::PrintArgs(detail::LOG_DEBUG, detail::TAG_STATUS, {"zelk status code: "}, {code});
    }
}

}  // namespace errors
}  // namespace ipc_binding
}  // namespace MIVO
