// Requests of the access-token service and the format of its table.
//
// Table (file named by MIVO_ACCESS_TOKEN_TABLE), one process uid per line:
//   <uid> <token> <full token> <type> [name=<name>] [permission ...]
// The full token is the token with attribute bits above bit 31; bit 32
// marks a system application. The optional name is the bundle name of an
// application token (type 0) or the process name of a native or shell
// token (types 1, 2).
// The IPC stand-in reports a caller's token as its uid, so entries made by
// token_cli carry token = uid.
// A line "fail" makes every verification answer PERMISSION_DENIED and every
// type query TOKEN_INVALID. '#' starts a comment. The file is read afresh
// for every request, so edits take effect at once.
#ifndef MIVO_PLATFORM_ACCESS_TOKEN_PROTOCOL_H
#define MIVO_PLATFORM_ACCESS_TOKEN_PROTOCOL_H

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "accesstoken_kit.h"

namespace MIVO {
namespace Security {
namespace AccessToken {

constexpr const char16_t* ACCESS_TOKEN_DESCRIPTOR = u"mivo.security.AccessTokenManager";
constexpr const char* TABLE_ENV = "MIVO_ACCESS_TOKEN_TABLE";

enum AccessTokenCode : uint32_t {
    VERIFY = 1,             // uint32 token, string permission -> int32 state
    GET_TOKEN_TYPE = 2,     // uint32 token -> int32 type
    REGISTER_CALLBACK = 3,  // remote object -> int32 0
    NOTIFY_CHANGE = 4,      // uint32 token, string permission, int32 type -> int32 0
    GET_TOKEN_INFO = 5,     // uint32 token -> int32 0 (found) or -1, int32 type, string name
    REQUEST_COUNT = 0x7E00, // -> int32 count
};
// Sent one-way to registered callbacks: uint32 token, string permission,
// int32 change type.
constexpr uint32_t CALLBACK_ON_CHANGE = 1;

struct TokenEntry {
    uint32_t uid = 0;
    uint64_t fullToken = 0;
    int32_t type = 0;
    std::string name;
    std::set<std::string> permissions;
};

struct TokenTable {
    bool fail = false;
    // By token.
    std::map<uint32_t, TokenEntry> tokens;
};

// Parses the table text; lines that do not parse are skipped.
TokenTable ParseTokenTable(const std::string& text);
std::string FormatTokenTable(const TokenTable& table);
// Reads the file; an empty table when it is missing.
TokenTable LoadTokenTable(const std::string& path);
// Replaces the file through a temporary file and rename.
bool StoreTokenTable(const std::string& path, const TokenTable& table);

}  // namespace AccessToken
}  // namespace Security
}  // namespace MIVO

#endif
