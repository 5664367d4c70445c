// The database cannot be opened (MIVO_REQUEST_DB names a file in a missing
// directory): the one open attempt fails and every call fails with it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "c_request_database.h"
#include "c_task_views.h"
#include "request_log_fixture.h"

using namespace MIVO::RequestTest;

namespace {

// Adds nothing to the log fixture; it only gives the suite its own name.
class ClosedStoreTest : public RequestLogTest {};

TEST_F(ClosedStoreTest, EveryCallFailsAfterTheOneFailedOpen)
{
    TaskInfo info;
    TaskConfig config;
    MakeTask(1, 1, info, config);
    // The views point into info and config, so these are declared first and live until the end of
    // the test. The same holds for token, which the Touch case reads by reference.
    CTaskViews views(info, config);
    CUpdateViews update(1, 0, 0, info);
    std::string token = "t";
    struct Case {
        const char* name;
        // Returns true when the call reported failure in its own way: false, a null pointer, -1 or
        // an empty vector.
        std::function<bool()> failed;
        const char* ownLine;  // after "store_ is nullptr"
    };
    const Case cases[] = {
        {"HasRequestTaskRecord", [] { return !HasRequestTaskRecord(1); }, "result set is nullptr"},
        {"RecordRequestTask", [&] { return !RecordRequestTask(views.info(), views.config()); },
         "insert to request_task failed"},
        {"UpdateRequestTask", [&] { return !UpdateRequestTask(1, update.update()); }, "update table1 failed"},
        {"ChangeRequestTaskState", [] { return !ChangeRequestTaskState(1, 1, 0x40); },
         "Change request_task state failed"},
        {"Show", [] { return Show(1, 1) == nullptr; }, "result set is nullptr or go to first row failed"},
        {"Touch", [&] { return Touch(1, 1, View(token)) == nullptr; },
         "result set is nullptr or go to first row failed"},
        {"Query", [] { return Query(1, 2) == nullptr; }, "result set is nullptr or go to first row failed"},
        {"Search",
         [] {
             // Search returns its result by value, so failure shows as a null pointer together
             // with a length of 0.
             CVectorWrapper found = Search(CTaskFilter{View("*"), 100, 0, 0x61, 2, 2});
             return found.ptr == nullptr && found.len == 0;
         },
         "result set is nullptr"},
        {"HasTaskConfigRecord", [] { return !HasTaskConfigRecord(1); }, "TaskConfig result set is nullptr"},
        {"QueryAllTaskConfig", [] { return QueryAllTaskConfig() == nullptr; },
         "TaskConfig result set is nullptr or get row count failed"},
        {"QueryTaskConfigLen", [] { return QueryTaskConfigLen() == -1; }, "Get TaskConfigs length failed"},
        {"CleanTaskConfigTable", [] { return !CleanTaskConfigTable(1, 1); },
         "request_task table deleted task failed, task_id: 1"},
        {"RequestDBRemoveRecordsFromTime",
         [] {
             // The function gives no result to check, so the lambda returns true and the two log
             // lines alone show the failure.
             RequestDBRemoveRecordsFromTime(10);
             return true;
         },
         "request_task table deletes records before one week failed"},
    };
    for (const Case& c : cases) {
        // The call has to run before Lines, which returns and clears what was logged since the
        // previous case.
        EXPECT_TRUE(c.failed()) << c.name;
        std::vector<std::string> lines = Lines();
        // Exactly two error lines are expected, in order: the one about the null store, then the
        // function's own. The assertion ends the test on any other count, because the next checks
        // index both lines.
        ASSERT_EQ(lines.size(), 2u) << c.name;
        EXPECT_NE(lines[0].find("store_ is nullptr"), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_NE(lines[1].find(c.ownLine), std::string::npos) << c.name << ": " << lines[1];
    }
}

}  // namespace
