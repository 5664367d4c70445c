// The store's file form and the host's request header.
#include <gtest/gtest.h>

#include <string>

#include "policy_host_protocol.h"
#include "policy_store.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;

TEST(PolicyStoreTest, FileFormRoundTripsAnyBytes)
{
    // The explicit length 5 keeps the NUL and the c after it; without it the text would end at b.
    // The space in the name and the line breaks in the texts show that content cannot be mistaken
    // for the file's own separators.
    std::map<std::string, std::string> admins{{"admin one", std::string("a\nb\0c", 5)}, {"b", "[\"x\"]"}};
    std::string merged = "merged\n\n";
    std::string content = PolicyStore::Encode(admins, merged);
    std::map<std::string, std::string> readAdmins;
    std::string readMerged;
    std::string error;
    ASSERT_TRUE(PolicyStore::Decode(content, readAdmins, readMerged, error)) << error;
    EXPECT_EQ(readAdmins, admins);
    EXPECT_EQ(readMerged, merged);

    // Every cut of the file, as a torn write would leave it, is refused.
    for (size_t size = 0; size < content.size(); ++size) {
        // Lengths run from 0 to one byte short of the whole, so even a missing final newline has
        // to be noticed.
        SCOPED_TRACE(size);
        EXPECT_FALSE(PolicyStore::Decode(content.substr(0, size), readAdmins, readMerged, error));
    }
}

TEST(PolicyStoreTest, MalformedFilesAreRefused)
{
    // Among these are another version number, an end count of 1 with no administrators, bytes
    // after the end line, and lengths that are negative or far beyond the data. A name and its
    // text follow their lengths without a separator: "admin 1 1" and then "ab" is name a with text
    // b.
    const char* cases[] = {
        "",
        "MIVOPOLICY 2\nmerged 0\n\nend 0\n",
        "MIVOPOLICY 1\nmerged 0\n\nend 1\n",
        "MIVOPOLICY 1\nmerged 0\n\nend 0\nx",
        "MIVOPOLICY 1\nmerged 99999999999999\n\n",
        "MIVOPOLICY 1\nmerged -1\n\n",
        "MIVOPOLICY 1\nmerged 0\n\nadmin 1 1\nab\nadmin 1 1\nab\n",  // one administrator twice
        "MIVOPOLICY 1\nmerged 0\n\nadmin 0 1\nx\n",                   // no name
        "MIVOPOLICY 1\nmerged 0\n\nadmin 1 0\nx\n",                   // no text
        "MIVOPOLICY 1\nmerged 0\n\nadmin 1\nx\n",
        "MIVOPOLICY 1\nmerged 0\nX",
    };
    for (const char* content : cases) {
        SCOPED_TRACE(content);
        std::map<std::string, std::string> admins;
        std::string merged;
        std::string error;
        EXPECT_FALSE(PolicyStore::Decode(content, admins, merged, error));
        // A refusal must also come with a reason.
        EXPECT_FALSE(error.empty());
    }
}

TEST(PolicyHostProtocolTest, RequestHeader)
{
    MessageParcel good;
    // The name has a non-ASCII letter, which the check for control characters must let through.
    ASSERT_TRUE(WritePolicyRequestHeader(good, {"admin é", 100}));
    PolicyRequestHeader header;
    std::string error;
    ASSERT_EQ(ReadPolicyRequestHeader(good, header, error), 0) << error;
    EXPECT_EQ(header.adminName, "admin é");
    EXPECT_EQ(header.userId, 100);

    struct Case {
        const char* name;
        std::u16string token;
        std::string admin;
        int32_t userId;
        bool truncated;
        ErrCode result;
    };
    // C0 AF is a two-byte spelling of 2F, the slash, and is refused because 2F is below 0x80, the
    // least value for two bytes. E2 82 lacks the last of its three bytes. The name that looks like
    // a path is accepted, as slashes and dots are printable.
    const Case cases[] = {
        {"wrong token", u"mivo.other", "admin", 100, false, ZAZ_ERR_PARCEL},
        {"no user id", POLICY_HOST_DESCRIPTOR, "admin", 100, true, ZAZ_ERR_PARCEL},
        {"negative user id", POLICY_HOST_DESCRIPTOR, "admin", -1, false, ZAZ_ERR_PARAM},
        {"long name", POLICY_HOST_DESCRIPTOR, std::string(256, 'a'), 100, false, ZAZ_ERR_PARAM},
        {"path in name is just a name", POLICY_HOST_DESCRIPTOR, "../../etc/passwd", 100, false, 0},
        {"newline in name", POLICY_HOST_DESCRIPTOR, "a\nb", 100, false, ZAZ_ERR_PARAM},
        {"not UTF-8", POLICY_HOST_DESCRIPTOR, "a\xff", 100, false, ZAZ_ERR_PARAM},
        {"overlong UTF-8", POLICY_HOST_DESCRIPTOR, "\xc0\xaf", 100, false, ZAZ_ERR_PARAM},
        {"cut UTF-8", POLICY_HOST_DESCRIPTOR, "a\xe2\x82", 100, false, ZAZ_ERR_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageParcel data;
        // Written field by field, because WritePolicyRequestHeader always sends the right token
        // and a user id.
        data.WriteInterfaceToken(c.token);
        data.WriteString(c.admin);
        if (!c.truncated) {
            data.WriteInt32(c.userId);
        }
        PolicyRequestHeader read;
        std::string why;
        EXPECT_EQ(ReadPolicyRequestHeader(data, read, why), c.result);
        // The reason is set exactly when the header is refused.
        EXPECT_EQ(why.empty(), c.result == 0);
    }
}

TEST(PolicyHostProtocolTest, RowsRoundTripAndFormat)
{
    // permission is left empty, which the formatted line shows as "-" ahead of the map entry.
    PolicyRow row;
    row.code = 1024;
    row.name = "set_browser_policies";
    row.permissionType = 2;
    row.permissionMap = {{1, {"mivo.permission.ENTERPRISE_SET_BROWSER_POLICY", 1}}};
    row.needSave = true;
    row.isGlobal = true;
    row.library = "libpolicy_browser.so";
    MessageParcel reply;
    ASSERT_TRUE(WritePolicyRows(reply, {row, row}));
    std::vector<PolicyRow> rows;
    ASSERT_TRUE(ReadPolicyRows(reply, rows));
    ASSERT_EQ(rows.size(), 2u);
    // Looks at the second row, which comes out right only if reading the first consumed exactly
    // its own fields.
    EXPECT_EQ(FormatPolicyRow(rows[1]),
              "1024\tset_browser_policies\t- 1=mivo.permission.ENTERPRISE_SET_BROWSER_POLICY/1\t2\t1\t1\t"
              "libpolicy_browser.so");
    MessageParcel shortReply;
    // Announces five rows with no bytes behind the count.
    shortReply.WriteInt32(5);
    EXPECT_FALSE(ReadPolicyRows(shortReply, rows));
}

}  // namespace
