/*
 * Defines the parcel layout shared by both ends of the policy host: a request header with
 * interface token, administrator and user, and a reply listing policy rows. Rows are built from
 * plugins, written, read back and formatted as text lines. The parcel carries no field names, so
 * each writer and its reader must keep the same field order and types.
 */
#include "policy_host_protocol.h"

#include "json_text.h"

namespace MIVO {
namespace ZAZ {

namespace {

bool IsPrintableUtf8(const std::string& text)
{
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, count
    // as below 0x20 and rule out names with non-ASCII letters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return IsUtf8(text);
}

}  // namespace

bool WritePolicyRequestHeader(MessageParcel& data, const PolicyRequestHeader& header)
{
    return data.WriteInterfaceToken(POLICY_HOST_DESCRIPTOR) && data.WriteString(header.adminName) &&
           data.WriteInt32(header.userId);
}

// Sets error on failure and leaves it alone on success. ZAZ_ERR_PARCEL means the parcel has the
// wrong form, ZAZ_ERR_PARAM that a well-formed field has an unacceptable value.
ErrCode ReadPolicyRequestHeader(MessageParcel& data, PolicyRequestHeader& header, std::string& error)
{
    if (data.ReadInterfaceToken() != POLICY_HOST_DESCRIPTOR) {
        error = "wrong interface token";
        return ZAZ_ERR_PARCEL;
    }
    if (!data.ReadString(header.adminName) || !data.ReadInt32(header.userId)) {
        error = "request too short for administrator and user";
        return ZAZ_ERR_PARCEL;
    }
    if (header.userId < 0) {
        error = "negative user id";
        return ZAZ_ERR_PARAM;
    }
    // The limit counts bytes, not characters, and is tested first so that overlong names are not
    // scanned. An empty name passes.
    if (header.adminName.size() > POLICY_HOST_MAX_ADMIN_NAME || !IsPrintableUtf8(header.adminName)) {
        error = "administrator name too long, not UTF-8 or with control characters";
        return ZAZ_ERR_PARAM;
    }
    return ERR_OK;
}

PolicyRow MakePolicyRow(const IPlugin& plugin, const std::string& library)
{
    PolicyRow row;
    row.code = plugin.GetCode();
    row.name = plugin.GetPolicyName();
    row.permission = plugin.GetPermission();
    // Enums are carried as int32, the type that the parcel functions and FormatPolicyRow work
    // with.
    row.permissionType = static_cast<int32_t>(plugin.GetPermissionType());
    for (const auto& [operate, permission] : plugin.GetPermissionMap()) {
        row.permissionMap.push_back(
            {static_cast<int32_t>(operate), {permission.permission, static_cast<int32_t>(permission.permissionType)}});
    }
    row.needSave = plugin.NeedSavePolicy();
    row.isGlobal = plugin.IsGlobalPolicy();
    row.library = library;
    return row;
}

bool WritePolicyRows(MessageParcel& reply, const std::vector<PolicyRow>& rows)
{
    bool ok = reply.WriteInt32(static_cast<int32_t>(rows.size()));
    for (const PolicyRow& row : rows) {
        // Once a write fails, ok short-circuits all later writes, here and in the loop below.
        ok = ok && reply.WriteUint32(row.code) && reply.WriteString(row.name) && reply.WriteString(row.permission) &&
             reply.WriteInt32(row.permissionType) && reply.WriteInt32(static_cast<int32_t>(row.permissionMap.size()));
        for (const auto& entry : row.permissionMap) {
            ok = ok && reply.WriteInt32(entry.first) && reply.WriteString(entry.second.first) &&
                 reply.WriteInt32(entry.second.second);
        }
        ok = ok && reply.WriteBool(row.needSave) && reply.WriteBool(row.isGlobal) && reply.WriteString(row.library);
    }
    return ok;
}

bool ReadPolicyRows(MessageParcel& reply, std::vector<PolicyRow>& rows)
{
    int32_t count = 0;
    // A row takes more than one byte, so a count above the bytes left cannot be honest; this
    // bounds the loop. A count of 5 with nothing after it is refused here, before rows is cleared.
    if (!reply.ReadInt32(count) || count < 0 || static_cast<size_t>(count) > reply.GetReadableBytes()) {
        return false;
    }
    rows.clear();
    for (int32_t i = 0; i < count; ++i) {
        PolicyRow row;
        int32_t entries = 0;
        if (!reply.ReadUint32(row.code) || !reply.ReadString(row.name) || !reply.ReadString(row.permission) ||
            !reply.ReadInt32(row.permissionType) || !reply.ReadInt32(entries) || entries < 0 ||
            static_cast<size_t>(entries) > reply.GetReadableBytes()) {
            // From here on a failure leaves the rows read so far in the output, so callers must go
            // by the return value.
            return false;
        }
        for (int32_t k = 0; k < entries; ++k) {
            int32_t operate = 0;
            std::string permission;
            int32_t type = 0;
            if (!reply.ReadInt32(operate) || !reply.ReadString(permission) || !reply.ReadInt32(type)) {
                return false;
            }
            row.permissionMap.push_back({operate, {permission, type}});
        }
        if (!reply.ReadBool(row.needSave) || !reply.ReadBool(row.isGlobal) || !reply.ReadString(row.library)) {
            return false;
        }
        rows.push_back(std::move(row));
    }
    return true;
}

std::string FormatPolicyRow(const PolicyRow& row)
{
    // Seven tab-separated columns. Map entries share the permission column as
    // operate=permission/type, separated by spaces, as in "- 1=p/1" for a row with no permission
    // of its own.
    std::string permission = row.permission.empty() ? "-" : row.permission;
    for (const auto& entry : row.permissionMap) {
        permission += " " + std::to_string(entry.first) + "=" + entry.second.first + "/" +
                      std::to_string(entry.second.second);
    }
    return std::to_string(row.code) + "\t" + row.name + "\t" + permission + "\t" + std::to_string(row.permissionType) +
           "\t" + (row.needSave ? "1" : "0") + "\t" + (row.isGlobal ? "1" : "0") + "\t" + row.library;
}

}  // namespace ZAZ
}  // namespace MIVO
