// The host data base: permission codes before and after start-up,
// incognito decisions kept apart, credentials cut to the caller's buffer.
// Runs after the cookie tests of this binary: it starts the engine (no
// browser is launched without a web view).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/cef_app.h"
#include "pexa_data_base.h"
#include "pexa_engine.h"
#include "port/cef/libcef/browser/data_base_impl.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaDataBase;

// Expected for text that is no origin, both before and after start-up, so a bad origin is told
// apart from an engine that is not running, which gives -1.
constexpr int kInvalidOrigin = 17100011;

TEST(DataBaseTest, PermissionCodesBeforeAndAfterStartUp)
{
    PexaDataBase* db = GetDataBase();
    EXPECT_EQ(db, GetDataBase());
    // Must be checked before InitializeWebEngine below, since the global data base exists only
    // after it.
    EXPECT_EQ(CefDataBase::GetGlobalDataBase(), nullptr);
    EXPECT_EQ(cef_data_base_get_global(), nullptr);
    struct Case {
        const char* origin;
        int before;
        int after;
    };
    const Case cases[] = {
        {"", kInvalidOrigin, kInvalidOrigin},
        {"not a url", kInvalidOrigin, kInvalidOrigin},
        {"https://maps.test.invalid", -1, 0},
        {"https://maps.test.invalid/with/path", -1, 0},
    };
    // Set and clear must agree on the code: before start-up a valid origin gives -1 from both, and
    // nothing is stored.
    for (const Case& c : cases) {
        EXPECT_EQ(db->SetOriginPermission(c.origin, 0, true, false), c.before) << c.origin;
        EXPECT_EQ(db->ClearOriginPermission(c.origin, 0, true), c.before) << c.origin;
    }
    EXPECT_FALSE(db->HasOriginPermission("https://maps.test.invalid", 0, false));

    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    // The same origins again, now with the engine running: the valid ones change from -1 to 0 and
    // the bad ones keep their code.
    for (const Case& c : cases) {
        EXPECT_EQ(db->SetOriginPermission(c.origin, 0, true, false), c.after) << c.origin;
    }
    bool allowed = false;
    EXPECT_TRUE(db->GetOriginPermission("https://maps.test.invalid/with/path", 0, allowed, false));
    EXPECT_TRUE(allowed) << "stored under exactly the text given";
    // Nothing was stored for type 1, so the lookup fails and must leave the output as it was.
    // Starting from true shows that it is not reset to false.
    bool untouched = true;
    EXPECT_FALSE(db->GetOriginPermission("https://maps.test.invalid", 1, untouched, false));
    EXPECT_TRUE(untouched);

    CefDataBase* c_db = cef_data_base_get_global();
    ASSERT_NE(c_db, nullptr);
    EXPECT_TRUE(c_db->HasOriginPermission("https://maps.test.invalid", 0));
    // The getter hands out a counted reference, which the caller has to give back.
    c_db->Release();
}

TEST(DataBaseTest, IncognitoAndPersistentDecisionsAreApart)
{
    PexaDataBase* db = GetDataBase();
    const std::string site = "https://apart.test.invalid";
    const std::string other = "https://other.test.invalid";
    ASSERT_EQ(db->SetOriginPermission(site, 0, true, true), 0);
    // Stores a refusal, yet HasOriginPermission is true for it below: that call tells whether a
    // decision exists, not whether it allows.
    ASSERT_EQ(db->SetOriginPermission(other, 0, false, false), 0);
    EXPECT_TRUE(db->HasOriginPermission(site, 0, true));
    EXPECT_FALSE(db->HasOriginPermission(site, 0, false));
    EXPECT_TRUE(db->HasOriginPermission(other, 0, false));
    EXPECT_FALSE(db->HasOriginPermission(other, 0, true));

    // The incognito store keeps the first decision for an origin.
    ASSERT_EQ(db->SetOriginPermission(site, 0, false, true), 0);
    bool allowed = false;
    EXPECT_TRUE(db->GetOriginPermission(site, 0, allowed, true));
    EXPECT_TRUE(allowed);

    std::vector<std::string> incognito = db->ListPermissionOrigins(0, true);
    // The site was set twice but is listed once, and the origin from the persistent store does not
    // appear.
    EXPECT_EQ(incognito, std::vector<std::string>{site});
    db->ClearAllOriginPermissions(0, true);
    EXPECT_TRUE(db->ListPermissionOrigins(0, true).empty());
    // Clearing the incognito store must leave the persistent decision in place; it goes only with
    // its own clear call.
    EXPECT_TRUE(db->HasOriginPermission(other, 0, false));
    EXPECT_EQ(db->ClearOriginPermission(other, 0, false), 0);
    EXPECT_FALSE(db->HasOriginPermission(other, 0, false));
}

TEST(DataBaseTest, CredentialsLoadIntoTheCallersBuffer)
{
    PexaDataBase* db = GetDataBase();
    // Starts from an empty store, so the checks below depend only on what this test adds.
    db->ClearHttpAuthCredentials();
    EXPECT_FALSE(db->HasHttpAuthCredentials());
    std::string password(200, 'p');
    db->StoreHttpAuthCredentials("auth.test.invalid", "realm", "user", password.c_str());
    db->StoreHttpAuthCredentials("auth.test.invalid", "other", "", "x");        // no username: not stored
    db->StoreHttpAuthCredentials("auth.test.invalid", "", "nobody", nullptr);  // no password: not stored
    EXPECT_TRUE(db->HasHttpAuthCredentials());

    // Sixteen bytes are offered to the call and eight more act as a guard that shows any write
    // past the end.
    char buffer[16 + 8];
    std::memset(buffer, '#', sizeof(buffer));
    std::string user;
    db->LoadHttpAuthCredentials("auth.test.invalid", "realm", user, buffer, 16);
    EXPECT_EQ(user, "user");
    // The 200-character password is cut to 15 characters plus the terminator, which fills the 16
    // bytes exactly. The '#' fill means the string ends there only if a terminator was written.
    EXPECT_EQ(std::string(buffer), std::string(15, 'p'));
    EXPECT_EQ(buffer[16], '#') << "nothing written past the size given";

    // An empty host finds nothing and leaves the buffer alone.
    std::memset(buffer, '#', sizeof(buffer));
    // A leftover name shows that a failed lookup empties the user, while the buffer keeps its
    // contents.
    user = "before";
    db->LoadHttpAuthCredentials("", "realm", user, buffer, 16);
    EXPECT_EQ(user, "");
    EXPECT_EQ(buffer[0], '#');

    // This realm was given without a username above, so finding nothing confirms that the entry
    // was dropped.
    db->LoadHttpAuthCredentials("auth.test.invalid", "other", user, buffer, 16);
    EXPECT_EQ(user, "");
    db->ClearHttpAuthCredentials();
    EXPECT_FALSE(db->HasHttpAuthCredentials());
}

}  // namespace
