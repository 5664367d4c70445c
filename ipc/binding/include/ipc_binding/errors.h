// Status codes of the typed IPC binding and the value-or-code result type.
// Success is Ok (1); 0 is InvalidValue, what a C call that answered false
// turns into.
#ifndef MIVO_IPC_BINDING_ERRORS_H
#define MIVO_IPC_BINDING_ERRORS_H

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace MIVO {
namespace ipc_binding {
namespace errors {

enum class IpcStatusCode : int32_t {
    Ok = 1,
    Failed = -1,
    Einval = 22,
    ErrNullObject = 7,
    ErrDeadObject = -32,
    InvalidValue = 0,
    Unknow = 99999,
};

// The code of equal value for -32, -1, 0, 1, 7 and 22; Unknow otherwise.
// Inline: every boolean C call of the library passes through it.
constexpr IpcStatusCode parse_status_code(int32_t code)
{
    switch (code) {
        case -32:
            return IpcStatusCode::ErrDeadObject;
        case -1:
            return IpcStatusCode::Failed;
        case 0:
            return IpcStatusCode::InvalidValue;
        case 1:
            return IpcStatusCode::Ok;
        case 7:
            return IpcStatusCode::ErrNullObject;
        case 22:
            return IpcStatusCode::Einval;
        default:
            return IpcStatusCode::Unknow;
    }
}
// "Call Ok", "Call Failed", ... (the user-facing text).
const char* display_text(IpcStatusCode code);
// "Ok", "Failed", ... (the enumerator's name).
const char* debug_text(IpcStatusCode code);

// The error side of an IpcOutcome, kept apart so that an outcome of an
// integer cannot be mistaken for a code.
struct IpcError {
    IpcStatusCode code;
};

// Holds either a value of T or an IpcStatusCode. The error side may hold
// any code, Ok included (a peer's integer answer of 1).
template <typename T>
class IpcOutcome {
public:
    IpcOutcome(T value) : value_(std::move(value)) {}
    IpcOutcome(IpcError error) : code_(error.code) {}

    bool is_ok() const { return value_.has_value(); }
    explicit operator bool() const { return is_ok(); }
    // REQUIRES: is_ok().
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    // The code of a failed outcome; Ok for a value.
    IpcStatusCode error() const { return is_ok() ? IpcStatusCode::Ok : code_; }

private:
    std::optional<T> value_;
    IpcStatusCode code_ = IpcStatusCode::Ok;
};

template <>
class IpcOutcome<void> {
public:
    IpcOutcome() = default;
    IpcOutcome(IpcError error) : failed_(true), code_(error.code) {}

    bool is_ok() const { return !failed_; }
    explicit operator bool() const { return is_ok(); }
    IpcStatusCode error() const { return failed_ ? code_ : IpcStatusCode::Ok; }

private:
    bool failed_ = false;
    IpcStatusCode code_ = IpcStatusCode::Ok;
};

inline IpcError Err(IpcStatusCode code)
{
    return IpcError{code};
}

// Logs the status line (debug, "zelk status code: "), then yields value
// when the code parses to Ok, else that code as the error.
void log_status_line(int32_t code);

template <typename T>
IpcOutcome<T> status_result(int32_t code, T value)
{
    static_assert(std::is_arithmetic<T>::value, "status_result takes scalars");
    log_status_line(code);
    IpcStatusCode status = parse_status_code(code);
    if (status == IpcStatusCode::Ok) {
        return IpcOutcome<T>(value);
    }
    return Err(status);
}

// The form without a value.
inline IpcOutcome<void> status_result(int32_t code)
{
    log_status_line(code);
    IpcStatusCode status = parse_status_code(code);
    if (status == IpcStatusCode::Ok) {
        return IpcOutcome<void>();
    }
    return Err(status);
}

}  // namespace errors

using errors::Err;
using errors::IpcError;
using errors::IpcOutcome;
using errors::IpcStatusCode;

}  // namespace ipc_binding
}  // namespace MIVO

#endif
