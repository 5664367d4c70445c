// The requests policy_host serves (see ../README.md for the layout).
//
// Request: interface token POLICY_HOST_DESCRIPTOR, administrator name
// (string), user id (int32), then the value bytes the policy reads.
// Reply: the result (int32), then what the policy wrote, descriptors
// included.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_POLICY_HOST_PROTOCOL_H
#define MIVO_PLATFORM_DEVICE_MGMT_POLICY_HOST_PROTOCOL_H

#include <cstdint>
#include <string>
#include <vector>

#include "iplugin.h"
#include "message_parcel.h"
#include "zaz_errors.h"

namespace MIVO {
namespace ZAZ {

constexpr int32_t POLICY_HOST_SERVICE_ID = 1630;
constexpr const char16_t* POLICY_HOST_DESCRIPTOR = u"mivo.zaz.IPolicyHost";

// Request codes besides the function codes (operate << 16 | policy code,
// operate 0 get, 1 set, 2 remove).
constexpr uint32_t POLICY_HOST_REMOVE_ADMIN = 0x00100000;
constexpr uint32_t POLICY_HOST_LIST = 0x00200000;

// Longest administrator name accepted, in bytes.
constexpr size_t POLICY_HOST_MAX_ADMIN_NAME = 255;

struct PolicyRequestHeader {
    std::string adminName;
    int32_t userId = 0;
};

// Writes token, administrator name and user id.
bool WritePolicyRequestHeader(MessageParcel& data, const PolicyRequestHeader& header);
// Reads what WritePolicyRequestHeader wrote: ZAZ_ERR_PARCEL for a wrong
// token or a short parcel, ZAZ_ERR_PARAM for a negative user id or an
// administrator name that is too long, not UTF-8 or holds control
// characters; error says which.
ErrCode ReadPolicyRequestHeader(MessageParcel& data, PolicyRequestHeader& header, std::string& error);

// One record as the list request answers it.
struct PolicyRow {
    uint32_t code = 0;
    std::string name;
    std::string permission;
    int32_t permissionType = 0;
    std::vector<std::pair<int32_t, std::pair<std::string, int32_t>>> permissionMap;  // operate -> (name, type)
    bool needSave = false;
    bool isGlobal = false;
    std::string library;
};

// The row of a registered record.
PolicyRow MakePolicyRow(const IPlugin& plugin, const std::string& library);

// Answer of the list request after the result word: count, then the rows.
bool WritePolicyRows(MessageParcel& reply, const std::vector<PolicyRow>& rows);
bool ReadPolicyRows(MessageParcel& reply, std::vector<PolicyRow>& rows);
// One tab-separated line without the newline: code, name, permission (or
// "-") followed by " operate=permission/type" for every map entry,
// permission type, store flag, second flag, library.
std::string FormatPolicyRow(const PolicyRow& row);

}  // namespace ZAZ
}  // namespace MIVO

#endif
