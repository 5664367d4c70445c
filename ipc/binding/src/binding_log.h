// The library's one logging path: texts composed from fixed pieces and
// private integer arguments, sent unchanged under domain 0xD0057CA.
#ifndef MIVO_IPC_BINDING_LOG_H
#define MIVO_IPC_BINDING_LOG_H

#include <cstdint>
#include <initializer_list>
#include <string>

namespace MIVO {
namespace ipc_binding {
namespace detail {

constexpr int LOG_DEBUG = 3;
constexpr int LOG_INFO = 4;
constexpr int LOG_ERROR = 6;

constexpr const char* TAG_STATUS = "ZelkStatus";
constexpr const char* TAG_FILE_DESC = "ZelkFileDesc";
constexpr const char* TAG_INTERFACE_TOKEN = "ZelkInterfaceToken";
constexpr const char* TAG_STRING = "ZelkString";
constexpr const char* TAG_STRING16 = "ZelkString16";
constexpr const char* TAG_ASHMEM = "ZelkAshmem";
constexpr const char* TAG_PROCESS = "ZelkProcess";
constexpr const char* TAG_REMOTE_OBJ = "ZelkRemoteObj";

// A message without arguments.
void Log(int level, const char* tag, const char* text);
// pieces[0] arg[0] pieces[1] arg[1] ...; every argument is private.
void LogArgs(int level, const char* tag, std::initializer_list<const char*> pieces,
             std::initializer_list<int64_t> args);

}  // namespace detail
}  // namespace ipc_binding
}  // namespace MIVO

#endif
