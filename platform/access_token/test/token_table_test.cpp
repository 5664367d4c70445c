#include <gtest/gtest.h>

#include "access_token_protocol.h"
#include "accesstoken_kit.h"
#include "tokenid_kit.h"

namespace {

using namespace MIVO::Security::AccessToken;

TEST(TokenTableTest, ParsesGoodLinesAndSkipsBadOnes)
{
    TokenTable table = ParseTokenTable(
        "# comment\n"
        "10002 10002 42 0 perm.a perm.b   # trailing comment\n"
        "\n"
        "10003 7 8 1\n"
        "-1 5 5 0 perm.neg\n"           // negative uid
        "10004 4294967296 1 0 perm.x\n"  // token beyond 32 bits
        "10005 12 notanumber 0\n"
        "10006x 13 13 0\n"
        "fail\n");
    EXPECT_TRUE(table.fail);
    ASSERT_EQ(table.tokens.size(), 2u);
    const TokenEntry& first = table.tokens.at(10002);
    EXPECT_EQ(first.uid, 10002u);
    EXPECT_EQ(first.fullToken, 42u);
    EXPECT_EQ(first.type, 0);
    EXPECT_EQ(first.permissions, (std::set<std::string>{"perm.a", "perm.b"}));
    const TokenEntry& second = table.tokens.at(7);
    EXPECT_EQ(second.uid, 10003u);
    EXPECT_EQ(second.type, 1);
    EXPECT_TRUE(second.permissions.empty());
}

TEST(TokenTableTest, FormatRoundTrips)
{
    TokenTable table;
    table.fail = true;
    TokenEntry entry;
    entry.uid = 10001;
    entry.fullToken = 0x1234567890ull;
    entry.type = 2;
    entry.permissions = {"p.one", "p.two"};
    entry.name = "mivo.sensor.demo";
    table.tokens[10001] = entry;
    TokenTable back = ParseTokenTable(FormatTokenTable(table));
    EXPECT_TRUE(back.fail);
    ASSERT_EQ(back.tokens.size(), 1u);
    EXPECT_EQ(back.tokens.at(10001).fullToken, entry.fullToken);
    EXPECT_EQ(back.tokens.at(10001).permissions, entry.permissions);
    EXPECT_EQ(back.tokens.at(10001).name, entry.name);
    EXPECT_EQ(FormatTokenTable(back), FormatTokenTable(table));
}

TEST(TokenTableTest, NameFieldIsNotAPermission)
{
    TokenTable table = ParseTokenTable("20010 20010 20010 1 name=sensor_cli perm.a\n20011 20011 20011 0 perm.b\n");
    EXPECT_EQ(table.tokens.at(20010).name, "sensor_cli");
    EXPECT_EQ(table.tokens.at(20010).permissions, (std::set<std::string>{"perm.a"}));
    EXPECT_EQ(table.tokens.at(20011).name, "");
}

TEST(TokenIdKitTest, SystemAppIsBit32OfTheFullToken)
{
    struct Case {
        uint64_t full;
        bool system;
    } cases[] = {
        {10001, false}, {uint64_t{1} << 32 | 10002, true}, {uint64_t{1} << 33 | 10003, false}, {~uint64_t{0}, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(TokenIdKit::IsSystemAppByFullTokenID(c.full), c.system) << c.full;
    }
}

}  // namespace

namespace {
class NoteChange : public MIVO::Security::AccessToken::PermStateChangeCallbackCustomize {
public:
    using PermStateChangeCallbackCustomize::PermStateChangeCallbackCustomize;
    void PermStateChangeCallback(MIVO::Security::AccessToken::PermStateChangeInfo&) override {}
};
}  // namespace

TEST(PermStateChangeScopeTest, ChangesMatchTokensAndPermissionsOfTheScope)
{
    using MIVO::Security::AccessToken::PermStateChangeScope;
    NoteChange every;
    NoteChange byPermission(PermStateChangeScope {{}, {"p.a", "p.b"}});
    NoteChange byToken(PermStateChangeScope {{7}, {}});
    NoteChange both(PermStateChangeScope {{7}, {"p.a"}});
    struct Case {
        uint32_t token;
        const char* permission;
        bool every, byPermission, byToken, both;
    } cases[] = {
        {7, "p.a", true, true, true, true},
        {8, "p.b", true, true, false, false},
        {7, "p.c", true, false, true, false},
        {8, "p.c", true, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(every.InScope(c.token, c.permission), c.every) << c.token << " " << c.permission;
        EXPECT_EQ(byPermission.InScope(c.token, c.permission), c.byPermission) << c.token << " " << c.permission;
        EXPECT_EQ(byToken.InScope(c.token, c.permission), c.byToken) << c.token << " " << c.permission;
        EXPECT_EQ(both.InScope(c.token, c.permission), c.both) << c.token << " " << c.permission;
    }
    // Never registered: nothing to remove.
    auto callback = std::make_shared<NoteChange>();
    EXPECT_NE(MIVO::Security::AccessToken::AccessTokenKit::UnRegisterPermStateChangeCallback(callback), 0);
    EXPECT_NE(MIVO::Security::AccessToken::AccessTokenKit::UnRegisterPermStateChangeCallback(nullptr), 0);
}
