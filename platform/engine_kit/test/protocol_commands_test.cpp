// Set-up check: the installed browser knows every command the kit sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devtools/commands.h"
#include "devtools/connection.h"

namespace devtools {
namespace {

TEST(ProtocolCommandsTest, InstalledBrowserKnowsEveryCommandTheKitUses)
{
    Connection::Callbacks callbacks;  // events are not needed here
    LaunchOptions options;
    options.extra_switches = {"--no-sandbox"};
    std::string error;
    auto c = Connection::Start(options, callbacks, &error);
    ASSERT_TRUE(c) << error;
    Reply target = c->Call("Target.createTarget", {{"url", "about:blank"}});
    ASSERT_TRUE(target.ok) << target.error;
    Reply session = c->Call("Target.attachToTarget", {{"targetId", target.result["targetId"]}, {"flatten", true}});
    ASSERT_TRUE(session.ok) << session.error;
    std::string sid = session.result["sessionId"];

    // Empty parameters: a known command answers with a result or a
    // parameter error, an unknown one with "method not found". The
    // browser's own close goes last.
    std::vector<std::string> missing;
    auto probe = [&](const std::string& method, const std::string& on_session) {
        Reply r = c->Call(method, Json::object(), on_session, std::chrono::seconds(10));
        if (!r.ok && r.code == kMethodNotFound) missing.push_back(method);
    };
    probe("Kit.noSuchCommand", sid);
    ASSERT_EQ(missing, std::vector<std::string>{"Kit.noSuchCommand"}) << "the check itself must see a missing command";
    missing.clear();
    for (const char* method : kPageCommands) probe(method, sid);
    for (const char* method : kBrowserCommands) {
        if (std::string(method) != "Browser.close") probe(method, "");
    }
    probe("Browser.close", "");
    EXPECT_TRUE(missing.empty()) << "missing in the installed browser: " << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace devtools
