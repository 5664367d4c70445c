/*
 * Drives the task store through its C interface and checks what comes back, both through the
 * store's own readers and by direct SQL on the same database file. A test usually builds a
 * TaskInfo and TaskConfig with MakeTask, changes a few fields, records them, and compares the
 * result of Show, Query, Touch, Search or QueryAllTaskConfig with the originals. The tests share
 * one database file and one open store per process, so the fixture empties the table before each
 * test. Captured log lines are part of the expected behaviour: failures must be logged, and plain
 * misses in a search must not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "c_request_database.h"
#include "c_task_views.h"
#include "request_log_fixture.h"
#include "task_db_file.h"

using namespace MIVO::RequestTest;

namespace {

// Hands out the one database file of the process. The static is built on the first call, which
// SetUp makes before it touches the store, and later calls return the same object.
TaskDbFile& DbFile()
{
    static TaskDbFile file;
    return file;
}

// Fixture that gives each test an empty request_task table and an empty log capture. Tests may
// therefore reuse small task ids and count rows from zero.
class TaskStoreTest : public RequestLogTest {
protected:
    void SetUp() override
    {
        // Must stay ahead of the next line: the database file object has to exist before the first
        // store call opens the store.
        DbFile();
        HasRequestTaskRecord(0);  // opens the store
        // The store stays open between tests, so rows of the previous test are deleted here rather
        // than by reopening. The table already exists because the store was opened just before.
        ASSERT_TRUE(DbFile().Exec("DELETE FROM request_task"));
        // Drops lines logged while opening and emptying the store, so that NothingLogged and Lines
        // judge only the test's own calls.
        capture_.Take();
    }

    // Records a realistic task, changed by edit first.
    void Add(uint32_t taskId, uint64_t uid, const std::function<void(TaskInfo&, TaskConfig&)>& edit = nullptr)
    {
        // Both structures are filled from the id and uid first, so edit needs to set only the
        // fields that matter to its test and may override the defaults.
        TaskInfo info;
        TaskConfig config;
        MakeTask(taskId, uid, info, config);
        if (edit) {
            edit(info, config);
        }
        // A failed ASSERT returns from Add only, not from the calling test, which goes on without
        // the row. The id in the message tells which task failed.
        ASSERT_TRUE(Record(info, config)) << taskId;
    }

    // Counts through SQL instead of the store's own functions, so a wrong reader in the store
    // cannot hide a missing or surplus row.
    int64_t Rows() { return DbFile().Number("SELECT count(*) FROM request_task"); }

    // Runs one search and returns the ids as a set, so callers need not depend on the order of the
    // hits. The parameters take after first, then before.
    std::set<uint32_t> SearchIds(const std::string& bundle, int64_t after, int64_t before, uint8_t state,
                                 uint8_t action, uint8_t mode)
    {
        // The filter's fields are positional and before precedes after, the reverse of the
        // parameters. Swapping them would turn 200 to 400 into a range from 400 to 200.
        CTaskFilter filter{View(bundle), before, after, state, action, mode};
        CVectorWrapper found = Search(filter);
        // A search without hits must still return a non-null pointer; null is left to mean
        // failure.
        EXPECT_NE(found.ptr, nullptr);
        std::set<uint32_t> ids(found.ptr, found.ptr + found.len);
        // The set drops duplicates, so equal sizes prove that no id was returned twice.
        EXPECT_EQ(ids.size(), found.len);
        // The ids were copied into the set above, so the buffer can go now. It belongs to the
        // caller and is released once.
        DeleteCVectorWrapper(found.ptr);
        return ids;
    }
};

// Show and Query fill the same structure from different columns. Show leaves bundle and token
// blank, Query leaves url, data, token and priority blank, and a caller must not take a blank
// field for a blank column.
TEST_F(TaskStoreTest, ShowAndQueryReadTheirColumnSets)
{
    TaskInfo info;
    TaskConfig config;
    MakeTask(1, 1000, info, config);
    ASSERT_TRUE(Record(info, config));

    TaskInfo shown = TakeTaskInfo(Show(1, 1000));
    EXPECT_EQ(shown.bundle, "");
    EXPECT_EQ(shown.url, config.url);
    EXPECT_EQ(shown.data, config.data);
    // The recorded token is "token 1", so the blank here means that Show does not hand it out.
    EXPECT_EQ(shown.token, "");
    EXPECT_EQ(shown.title, config.title);
    EXPECT_EQ(shown.description, config.description);
    EXPECT_EQ(shown.mimeType, info.mimeType);
    EXPECT_EQ(shown.formItems, config.formItems);
    EXPECT_EQ(shown.fileSpecs, config.fileSpecs);
    EXPECT_EQ(shown.eachFileStatus, info.eachFileStatus);
    EXPECT_EQ(shown.progress.state, info.progress.state);
    EXPECT_EQ(shown.progress.idx, info.progress.idx);
    EXPECT_EQ(shown.progress.totalProcessed, info.progress.totalProcessed);
    EXPECT_EQ(shown.progress.sizes, info.progress.sizes);
    EXPECT_EQ(shown.progress.processed, info.progress.processed);
    EXPECT_EQ(shown.progress.extras, info.progress.extras);
    EXPECT_EQ(shown.common.taskId, 1u);
    EXPECT_EQ(shown.common.uid, 1000u);
    EXPECT_EQ(shown.common.ctime, info.common.ctime);
    EXPECT_EQ(shown.common.mtime, info.common.mtime);
    EXPECT_EQ(shown.common.tries, info.common.tries);
    EXPECT_EQ(shown.common.priority, 7u);

    // Query looks up by id and action without a uid; action 2 matches any action.
    TaskInfo queried = TakeTaskInfo(Query(1, 2));
    EXPECT_EQ(queried.bundle, config.bundle);
    EXPECT_EQ(queried.url, "");
    EXPECT_EQ(queried.data, "");
    EXPECT_EQ(queried.token, "");
    EXPECT_EQ(queried.title, config.title);
    EXPECT_EQ(queried.formItems, config.formItems);
    EXPECT_EQ(queried.eachFileStatus, info.eachFileStatus);
    EXPECT_EQ(queried.common.taskId, 1u);
    // Recorded as 7, as Show returned above. Zero is what a field left out of Query's columns
    // looks like.
    EXPECT_EQ(queried.common.priority, 0u);
    EXPECT_TRUE(NothingLogged());
}

// Guards against a path that treats text as a C string: such a path would cut "a\0b" to "a" and
// lose the rest without an error.
TEST_F(TaskStoreTest, NulBytesSurviveEveryTextAndListColumn)
{
    // The explicit length 3 is needed, since the constructor without it stops at the NUL and would
    // leave just "a".
    const std::string nul("a\0b", 3);
    TaskInfo info;
    TaskConfig config;
    MakeTask(2, 1000, info, config);
    // The bytes are appended to the existing text, so both the text before the NUL and the "b"
    // after it have to survive.
    for (std::string* text : {&config.bundle, &config.url, &config.title, &config.description, &config.method,
                              &config.headers, &config.data, &config.token, &config.extras, &info.mimeType,
                              &info.progress.sizes, &info.progress.processed, &info.progress.extras}) {
        *text += nul;
    }
    config.formItems = {{nul, nul + nul}};
    // An empty string and a string of one NUL byte sit in the same record, because a length taken
    // from a terminator would make them equal.
    config.fileSpecs = {{nul, "", nul, std::string(1, '\0')}};
    config.bodyFileNames = {nul, std::string(1, '\0')};
    config.certsPaths = {nul};
    info.eachFileStatus = {{nul, 0, nul}};
    // QueryAllTaskConfig below returns only tasks in state 16 or 48, and MakeTask's default is
    // 0x20.
    info.progress.state = 16;
    ASSERT_TRUE(Record(info, config));

    CTaskConfig** all = QueryAllTaskConfig();
    ASSERT_NE(all, nullptr);
    ASSERT_NE(all[0], nullptr);
    // The result is an array of pointers closed by a null pointer, so one task gives one entry and
    // then null.
    EXPECT_EQ(all[1], nullptr);
    std::vector<TaskConfig> read = TakeTaskConfigs(all, 1);
    const TaskConfig& back = read[0];
    EXPECT_EQ(back.bundle, config.bundle);
    EXPECT_EQ(back.url, config.url);
    EXPECT_EQ(back.title, config.title);
    EXPECT_EQ(back.description, config.description);
    EXPECT_EQ(back.method, config.method);
    EXPECT_EQ(back.headers, config.headers);
    EXPECT_EQ(back.data, config.data);
    EXPECT_EQ(back.token, config.token);
    EXPECT_EQ(back.extras, config.extras);
    EXPECT_EQ(back.formItems, config.formItems);
    EXPECT_EQ(back.fileSpecs, config.fileSpecs);
    EXPECT_EQ(back.bodyFileNames, config.bodyFileNames);
    EXPECT_EQ(back.certsPaths, config.certsPaths);

    // The configuration has no field for MIME type, progress and file statuses, so these are read
    // back through Show instead.
    TaskInfo shown = TakeTaskInfo(Show(2, 1000));
    EXPECT_EQ(shown.mimeType, info.mimeType);
    EXPECT_EQ(shown.progress.sizes, info.progress.sizes);
    EXPECT_EQ(shown.progress.processed, info.progress.processed);
    EXPECT_EQ(shown.progress.extras, info.progress.extras);
    EXPECT_EQ(shown.eachFileStatus, info.eachFileStatus);
}

TEST_F(TaskStoreTest, ConfigurationIsReadBackWhole)
{
    TaskInfo info;
    TaskConfig config;
    MakeTask(3, 77, info, config);
    // 48 is the second state that makes a configuration visible to QueryAllTaskConfig; the test
    // above uses 16.
    info.progress.state = 48;
    ASSERT_TRUE(Record(info, config));
    CTaskConfig** all = QueryAllTaskConfig();
    std::vector<TaskConfig> read = TakeTaskConfigs(all, 1);
    // Fatal on purpose, as the lines below index read[0].
    ASSERT_EQ(read.size(), 1u);
    const CommonTaskConfig& a = read[0].common;
    const CommonTaskConfig& b = config.common;
    EXPECT_EQ(a.taskId, b.taskId);
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.tokenId, b.tokenId);
    EXPECT_EQ(a.action, b.action);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.cover, b.cover);
    EXPECT_EQ(a.network, b.network);
    EXPECT_EQ(a.metered, b.metered);
    EXPECT_EQ(a.roaming, b.roaming);
    EXPECT_EQ(a.retry, b.retry);
    EXPECT_EQ(a.redirect, b.redirect);
    EXPECT_EQ(a.configIdx, b.configIdx);
    EXPECT_EQ(a.begins, b.begins);
    EXPECT_EQ(a.ends, b.ends);
    EXPECT_EQ(a.gauge, b.gauge);
    EXPECT_EQ(a.precise, b.precise);
    EXPECT_EQ(a.priority, b.priority);
    EXPECT_EQ(a.background, b.background);
    EXPECT_EQ(read[0].version, config.version);
}

// Both structures carry fields such as uid, action and priority. The row takes these from the
// configuration, and takes from the info only what the configuration lacks.
TEST_F(TaskStoreTest, RowTakesTheConfigurationsCommonFields)
{
    Add(4, 500, [](TaskInfo& info, TaskConfig& config) {
        // These values clash with the configuration's, for example 99 and 1 against id 4 and uid
        // 500, so a field taken from the wrong structure shows up below.
        info.common = CommonTaskInfo{99, 1, 9, 9, 11, 22, 3, false, false, 5, 9, 99};
        config.version = 4;
        config.common.gauge = true;
        config.common.retry = true;
    });
    TaskInfo shown = TakeTaskInfo(Show(4, 500));
    EXPECT_EQ(shown.common.taskId, 4u);
    EXPECT_EQ(shown.common.uid, 500u);
    EXPECT_EQ(shown.common.action, 1);
    EXPECT_EQ(shown.common.mode, 0);
    EXPECT_TRUE(shown.common.gauge);
    EXPECT_TRUE(shown.common.retry);
    EXPECT_EQ(shown.common.priority, 7u);
    EXPECT_EQ(shown.common.version, 4);
    // The info's own: times, reason and tries.
    EXPECT_EQ(shown.common.ctime, 11u);
    EXPECT_EQ(shown.common.mtime, 22u);
    EXPECT_EQ(shown.common.reason, 3);
    EXPECT_EQ(shown.common.tries, 5u);
}

// An id can be recorded once. A second insert must fail and be logged, and must not replace the
// first row.
TEST_F(TaskStoreTest, SecondRecordWithOneIdFailsAndKeepsTheRow)
{
    Add(5, 1);
    TaskInfo info;
    TaskConfig config;
    MakeTask(5, 1, info, config);
    // The differing title is what lets the last check tell which of the two records is in the
    // table.
    config.title = "second";
    EXPECT_FALSE(Record(info, config));
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // The number after the function name is matched as any digits, so edits that move the logging
    // line do not break the test.
    EXPECT_TRUE(std::regex_match(lines.back(),
                                 std::regex(R"(\[c_request_database\.cpp RecordRequestTask \d+\] insert to request_task failed)")))
        << lines.back();
    EXPECT_EQ(DbFile().Text("SELECT title FROM request_task WHERE task_id = 5"), "title 5");
}

// Refusal has to come before anything is written: each case must return false, log once and leave
// the table empty.
TEST_F(TaskStoreTest, RecordRefusesTasksItCannotStore)
{
    // The cases alter the C views rather than the C++ objects, because a std::string cannot hold a
    // length without data.
    struct Case {
        const char* name;
        std::function<void(CTaskInfo*, CTaskConfig*)> spoil;
    };
    // One byte over the limit of 255 that the last part of this test shows to be accepted.
    const std::string longText(256, 'p');
    const CStringWrapper longView = View(longText);
    const Case cases[] = {
        {"body file name over 255 bytes", [&](CTaskInfo*, CTaskConfig* c) { c->bodyFileNamesPtr[1] = longView; }},
        {"certificate path over 255 bytes", [&](CTaskInfo*, CTaskConfig* c) { c->certsPathsPtr[0] = longView; }},
        {"text with a length and no data", [](CTaskInfo*, CTaskConfig* c) { c->url.cStr = nullptr; }},
        {"list with a count and no array", [](CTaskInfo*, CTaskConfig* c) { c->fileSpecsPtr = nullptr; }},
        {"status with a length and no data",
         [](CTaskInfo* i, CTaskConfig*) { i->eachFileStatusPtr[0].text2.cStr = nullptr; }},
    };
    for (const Case& c : cases) {
        TaskInfo info;
        TaskConfig config;
        MakeTask(6, 1, info, config);
        // The views are built afresh per case, so the damage done by spoil does not carry over to
        // the next one.
        CTaskViews views(info, config);
        c.spoil(views.info(), views.config());
        EXPECT_FALSE(RecordRequestTask(views.info(), views.config())) << c.name;
        EXPECT_TRUE(LoggedOnce("RecordRequestTask", "")) << c.name;
        // Id 6 is used in each case and again by Add below, which would fail if a refused task had
        // left a row behind.
        EXPECT_EQ(Rows(), 0) << c.name;
    }
    EXPECT_FALSE(RecordRequestTask(nullptr, nullptr));
    // 255 bytes still fit the one-byte length.
    Add(6, 1, [](TaskInfo&, TaskConfig& config) { config.certsPaths = {std::string(255, 'c')}; });
    // One length byte plus 255 bytes of text make 256.
    EXPECT_EQ(DbFile().Number("SELECT length(certs_paths) FROM request_task"), 256);
}

// An update is looked up by id alone and writes mtime, reason, tries, MIME type, progress and file
// statuses. Title and ctime keep the values from recording.
TEST_F(TaskStoreTest, UpdateWritesTheProgressColumnsOnly)
{
    Add(7, 1);
    TaskInfo progress;
    progress.mimeType = "text/html";
    progress.progress = Progress{0x40, 300, 8192, "[1]", "[2]", "{\"e\":1}"};
    progress.eachFileStatus = {{"x", 9, "y"}};
    // The first three arguments are the new mtime, reason and tries, as the checks below show.
    CUpdateViews update(123456, 4, 9, progress);
    EXPECT_TRUE(UpdateRequestTask(7, update.update()));
    TaskInfo shown = TakeTaskInfo(Show(7, 1));
    EXPECT_EQ(shown.common.mtime, 123456u);
    EXPECT_EQ(shown.common.reason, 4);
    EXPECT_EQ(shown.common.tries, 9u);
    EXPECT_EQ(shown.mimeType, "text/html");
    EXPECT_EQ(shown.progress.state, 0x40);
    EXPECT_EQ(shown.progress.idx, 300u);  // above 255, unchanged
    EXPECT_EQ(shown.progress.totalProcessed, 8192u);
    EXPECT_EQ(shown.progress.extras, "{\"e\":1}");
    // Two file specs, one status: the second status is an empty record.
    ASSERT_EQ(shown.eachFileStatus.size(), 2u);
    EXPECT_EQ(shown.eachFileStatus[0], (EachFileStatus{"x", 9, "y"}));
    EXPECT_EQ(shown.eachFileStatus[1], (EachFileStatus{"", 0, ""}));
    EXPECT_EQ(shown.title, "title 7");
    EXPECT_EQ(shown.common.ctime, 1700000000007u);

    // No row has id 8, yet the call succeeds: true means that the update ran, not that it found a
    // row. It must not insert one either.
    EXPECT_TRUE(UpdateRequestTask(8, update.update()));
    EXPECT_EQ(Rows(), 1);
    EXPECT_FALSE(UpdateRequestTask(7, nullptr));
}

// A row changes only if both id and uid match. A mismatch still returns true, so the tests read
// the column itself to see whether anything happened.
TEST_F(TaskStoreTest, StateChangeNeedsIdAndUid)
{
    Add(9, 42);
    EXPECT_TRUE(ChangeRequestTaskState(9, 43, 0x50));
    // Still MakeTask's default state, since uid 43 does not own task 9.
    EXPECT_EQ(DbFile().Number("SELECT state FROM request_task WHERE task_id = 9"), 0x20);
    EXPECT_TRUE(ChangeRequestTaskState(10, 42, 0x50));
    EXPECT_TRUE(ChangeRequestTaskState(9, 42, 0x50));
    EXPECT_EQ(DbFile().Number("SELECT state FROM request_task WHERE task_id = 9"), 0x50);
    EXPECT_EQ(DbFile().Number("SELECT reason FROM request_task WHERE task_id = 9"), 0);
    // MakeTask gives mtime 1700000001000 plus the id, so 1700000001009 shows that a state change
    // leaves the time alone.
    EXPECT_EQ(DbFile().Number("SELECT mtime FROM request_task WHERE task_id = 9"), 1700000001009);
    EXPECT_EQ(Rows(), 1);
}

// Unsigned values of 2^63 and above are stored as negative integers.
TEST_F(TaskStoreTest, UidsAbove63BitsAreFound)
{
    // As signed 64-bit integers the two uids become -1 and the lowest possible value. Each call in
    // the loop must convert the uid the same way as the insert did, or its lookup finds nothing.
    for (uint64_t uid : {std::numeric_limits<uint64_t>::max(), uint64_t{1} << 63}) {
        Add(11, uid);
        EXPECT_EQ(DbFile().Number("SELECT uid FROM request_task"), static_cast<int64_t>(uid));
        TaskInfo shown = TakeTaskInfo(Show(11, uid));
        EXPECT_EQ(shown.common.uid, uid);
        EXPECT_TRUE(ChangeRequestTaskState(11, uid, 0x41));
        EXPECT_EQ(DbFile().Number("SELECT state FROM request_task"), 0x41);
        std::string token = "token 11";
        TaskInfo touched = TakeTaskInfo(Touch(11, uid, View(token)));
        EXPECT_EQ(touched.common.taskId, 11u);
        // Cleaning removes the row, which also lets the next round record id 11 again.
        EXPECT_TRUE(CleanTaskConfigTable(11, uid));
        EXPECT_EQ(Rows(), 0);
    }
}

// Show needs id and uid, Touch needs the token as well, and Query needs id and action. Any
// mismatch gives a null result and one log line.
TEST_F(TaskStoreTest, SingleTaskQueriesCheckOwnerTokenAndAction)
{
    Add(12, 100);
    // Differs from task 12 in token and action. Task 12 keeps the defaults, "token 12" and action
    // 1.
    Add(13, 100, [](TaskInfo&, TaskConfig& config) {
        config.token = "";
        config.common.action = 0;
    });
    const std::string token = "token 12";
    const std::string otherToken = "token 13";
    const std::string empty;
    struct Case {
        const char* name;
        std::function<CTaskInfo*()> call;
        uint32_t found;  // 0: null
    };
    // The lambdas run later, inside the loop, and refer to the strings above. The substring in the
    // prefix case is a temporary that lives until Touch returns, which is long enough.
    const Case cases[] = {
        {"show owner", [] { return Show(12, 100); }, 12},
        {"show other uid", [] { return Show(12, 101); }, 0},
        {"show unknown id", [] { return Show(14, 100); }, 0},
        {"touch owner and token", [&] { return Touch(12, 100, View(token)); }, 12},
        {"touch other token", [&] { return Touch(12, 100, View(otherToken)); }, 0},
        {"touch token, other uid", [&] { return Touch(12, 101, View(token)); }, 0},
        {"touch empty token, token set", [&] { return Touch(12, 100, View(empty)); }, 0},
        {"touch empty token, token empty", [&] { return Touch(13, 100, View(empty)); }, 13},
        {"touch token prefix", [&] { return Touch(12, 100, View(token.substr(0, 5))); }, 0},
        {"query any action", [] { return Query(12, 2); }, 12},
        {"query its action", [] { return Query(12, 1); }, 12},
        {"query other action", [] { return Query(12, 0); }, 0},
        {"query action 0", [] { return Query(13, 0); }, 13},
    };
    for (const Case& c : cases) {
        CTaskInfo* result = c.call();
        // Null is mapped to 0, which no recorded task here uses as its id.
        EXPECT_EQ(result == nullptr ? 0u : result->common.taskId, c.found) << c.name;
        if (result == nullptr) {
            // The case name decides which function is expected in the log: rfind at position 0
            // tests for a prefix. A new case that calls Query must have a name starting with
            // "query"; show and touch cases share the other reader.
            const char* reader = std::string(c.name).rfind("query", 0) == 0 ? "QueryRequestTaskInfo"
                                                                            : "TouchRequestTaskInfo";
            EXPECT_TRUE(LoggedOnce(reader, "result set is nullptr or go to first row failed")) << c.name;
        }
        TakeTaskInfo(result);
    }
}

// An empty list or text must come back as length 0 with a valid pointer, because callers may build
// a slice or string from the pair without testing for null.
TEST_F(TaskStoreTest, EmptyListsAndTextsComeBackAsNonNullBuffers)
{
    Add(15, 1, [](TaskInfo& info, TaskConfig& config) {
        config.formItems.clear();
        config.fileSpecs.clear();
        config.bodyFileNames.clear();
        config.certsPaths.clear();
        config.description.clear();
        config.extras.clear();
        info.eachFileStatus.clear();
        info.progress.state = 16;
    });
    // The raw pointer is kept instead of a converted TaskInfo, since the conversion would hide
    // whether an empty field was null.
    CTaskInfo* shown = Show(15, 1);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->formItemsPtr, nullptr);
    EXPECT_EQ(shown->formItemsLen, 0u);
    EXPECT_NE(shown->fileSpecsPtr, nullptr);
    EXPECT_EQ(shown->fileSpecsLen, 0u);
    EXPECT_NE(shown->eachFileStatusPtr, nullptr);
    EXPECT_EQ(shown->eachFileStatusLen, 0u);
    EXPECT_NE(shown->description.cStr, nullptr);
    EXPECT_EQ(shown->description.len, 0u);
    EXPECT_NE(shown->token.cStr, nullptr);
    TakeTaskInfo(shown);

    CTaskConfig** all = QueryAllTaskConfig();
    ASSERT_NE(all, nullptr);
    // Points into the array, so the checks have to run before TakeTaskConfigs consumes it.
    CTaskConfig* config = all[0];
    ASSERT_NE(config, nullptr);
    EXPECT_NE(config->bodyFileNamesPtr, nullptr);
    EXPECT_EQ(config->bodyFileNamesLen, 0u);
    EXPECT_NE(config->certsPathsPtr, nullptr);
    EXPECT_EQ(config->certsPathsLen, 0u);
    EXPECT_NE(config->formItemsPtr, nullptr);
    EXPECT_NE(config->extras.cStr, nullptr);
    EXPECT_EQ(config->extras.len, 0u);
    TakeTaskConfigs(all, 1);
}

// The number of statuses read back follows the number of file specs. MakeTask gives two of each,
// so the third status pushed here has no file and disappears.
TEST_F(TaskStoreTest, SurplusStatusesAreDropped)
{
    Add(16, 1, [](TaskInfo& info, TaskConfig&) { info.eachFileStatus.push_back({"extra", 3, "extra"}); });
    TaskInfo shown = TakeTaskInfo(Show(16, 1));
    ASSERT_EQ(shown.fileSpecs.size(), 2u);
    EXPECT_EQ(shown.eachFileStatus.size(), 2u);
}

// The bundle is compared as plain bytes, with one exception: a filter of exactly "*" means any
// bundle.
TEST_F(TaskStoreTest, SearchMatchesItsConditionsLiterally)
{
    // Action and mode are set on the configuration and ctime on the info, because those are the
    // structures the row takes them from.
    auto task = [this](uint32_t id, const std::string& bundle, int64_t ctime, uint8_t state, uint8_t action,
                       uint8_t mode) {
        Add(id, 1, [&](TaskInfo& info, TaskConfig& config) {
            config.bundle = bundle;
            info.common.ctime = static_cast<uint64_t>(ctime);
            info.progress.state = state;
            config.common.action = action;
            config.common.mode = mode;
        });
    };
    // Creation times rise in steps of 100, so a time range picks a known run of ids. Bundles "*x"
    // and "*" check that an asterisk stored as data does no harm.
    task(21, "com.a", 100, 0x40, 0, 0);
    task(22, "com.a", 200, 0x41, 1, 1);
    task(23, "*x", 300, 0x40, 1, 0);
    task(24, "*", 400, 0x40, 0, 1);
    task(25, "it's 100%", 500, 0x40, 0, 0);
    task(26, std::string("n\0l", 3), 600, 0x40, 0, 0);
    struct Case {
        const char* name;
        std::string bundle;
        int64_t after;
        int64_t before;
        uint8_t state;
        uint8_t action;
        uint8_t mode;
        std::set<uint32_t> ids;
    };
    // State 0x61, action 2 and mode 2 each switch their condition off. Thus 200 to 400 alone finds
    // 22, 23 and 24 with both ends included, while 401 to 499 falls between two rows.
    const Case cases[] = {
        {"any: range only", "*", 0, 1000, 0x61, 2, 2, {21, 22, 23, 24, 25, 26}},
        {"range ends are inclusive", "*", 200, 400, 0x61, 2, 2, {22, 23, 24}},
        {"empty range", "*", 401, 499, 0x61, 2, 2, {}},
        {"state", "*", 0, 1000, 0x41, 2, 2, {22}},
        {"action", "*", 0, 1000, 0x61, 1, 2, {22, 23}},
        {"mode", "*", 0, 1000, 0x61, 2, 1, {22, 24}},
        {"all conditions", "com.a", 0, 1000, 0x41, 1, 1, {22}},
        {"bundle", "com.a", 0, 1000, 0x61, 2, 2, {21, 22}},
        {"asterisk prefix is text", "*x", 0, 1000, 0x61, 2, 2, {23}},
        {"quote and percent", "it's 100%", 0, 1000, 0x61, 2, 2, {25}},
        {"percent is no wildcard", "%", 0, 1000, 0x61, 2, 2, {}},
        {"NUL byte kept", std::string("n\0l", 3), 0, 1000, 0x61, 2, 2, {26}},
        {"text before the NUL", "n", 0, 1000, 0x61, 2, 2, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchIds(c.bundle, c.after, c.before, c.state, c.action, c.mode), c.ids) << c.name;
    }
    // The quote in "it's 100%" and the other special texts must not have altered the table.
    EXPECT_EQ(Rows(), 6);
    EXPECT_TRUE(NothingLogged());
}

TEST_F(TaskStoreTest, ConfigurationQueriesSelectStates16And48)
{
    EXPECT_EQ(QueryTaskConfigLen(), 0);
    // Without matching tasks the result is still an array, holding only the closing null, and it
    // has to be released like any other.
    CTaskConfig** none = QueryAllTaskConfig();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], nullptr);
    DeleteCTaskConfigs(none);

    // The first two states qualify and the other four do not, so of ids 30 to 35 only 30 and 31
    // may be returned. 17 checks that the match is exact.
    const uint8_t states[] = {16, 48, 0x20, 65, 0, 17};
    for (uint32_t i = 0; i < std::size(states); ++i) {
        Add(30 + i, 1, [&](TaskInfo& info, TaskConfig&) { info.progress.state = states[i]; });
    }
    EXPECT_EQ(QueryTaskConfigLen(), 2);
    CTaskConfig** all = QueryAllTaskConfig();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all[2], nullptr);
    std::vector<TaskConfig> configs = TakeTaskConfigs(all, 2);
    // Compared as a set because the order of the configurations is not part of the check.
    std::set<uint32_t> ids;
    for (const TaskConfig& config : configs) {
        ids.insert(config.common.taskId);
    }
    EXPECT_EQ(ids, (std::set<uint32_t>{30, 31}));

    // Clears the capture so that the next check covers just the lookup of the missing id 99.
    capture_.Take();
    EXPECT_FALSE(HasTaskConfigRecord(99));
    EXPECT_TRUE(NothingLogged());
    EXPECT_TRUE(HasTaskConfigRecord(30));
    EXPECT_TRUE(HasRequestTaskRecord(31));
    EXPECT_FALSE(HasRequestTaskRecord(99));
}

// Covers removal of one task by its owner and removal by age. The age limit compares mtime, and a
// row exactly at the limit stays.
TEST_F(TaskStoreTest, CleanUpNeedsTheOwnerAndKeepsTheCutOff)
{
    Add(40, 5, [](TaskInfo& info, TaskConfig&) { info.common.mtime = 1000; });
    Add(41, 5, [](TaskInfo& info, TaskConfig&) { info.common.mtime = 999; });
    Add(42, 5, [](TaskInfo& info, TaskConfig&) { info.common.mtime = 2000; });
    // Uid 6 does not own task 42: the call reports success but deletes nothing.
    EXPECT_TRUE(CleanTaskConfigTable(42, 6));
    EXPECT_EQ(Rows(), 3);
    EXPECT_TRUE(CleanTaskConfigTable(42, 5));
    EXPECT_EQ(Rows(), 2);
    // Removes 41 with mtime 999 and keeps 40 with mtime 1000.
    RequestDBRemoveRecordsFromTime(1000);
    EXPECT_EQ(DbFile().Number("SELECT group_concat(task_id) FROM request_task"), 40);
}

// Callers on several threads reach the one store at once.
TEST_F(TaskStoreTest, ConcurrentCallersAllSucceed)
{
    constexpr uint32_t kThreads = 6;
    constexpr uint32_t kTasks = 25;
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element. Failures are counted here
    // and judged after the join.
    std::vector<uint32_t> failures(kThreads, 0);
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (uint32_t i = 0; i < kTasks; ++i) {
                // Gives each thread its own block of 25 ids: thread 2 takes 1050 to 1074, and the
                // last id of all is 1149.
                uint32_t id = 1000 + t * kTasks + i;
                TaskInfo info;
                TaskConfig config;
                MakeTask(id, t, info, config);
                failures[t] += Record(info, config) ? 0 : 1;
                failures[t] += ChangeRequestTaskState(id, t, 0x41) ? 0 : 1;
                CTaskInfo* shown = Show(id, t);
                failures[t] += shown != nullptr && shown->progress.state == 0x41 ? 0 : 1;
                ReleaseCTaskInfo(shown);
                // Reads the whole table while other threads insert, so only success is checked;
                // the number of hits depends on timing.
                CVectorWrapper found = Search(CTaskFilter{View("*"), INT64_MAX, 0, 0x61, 2, 2});
                failures[t] += found.ptr != nullptr ? 0 : 1;
                DeleteCVectorWrapper(found.ptr);
            }
        });
    }
    // The joins must come before failures is read, and they also end the threads' use of the
    // vector and of the store.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<uint32_t>(kThreads, 0));
    EXPECT_EQ(Rows(), kThreads * kTasks);
}

// Uses no fixture, as these helpers work on memory alone and need no database.
TEST(TaskStoreHelpers, WrapperAndReleaseFunctions)
{
    CStringWrapper empty = WrapperCString("");
    // Even an empty string gets a buffer of its own, which the caller has to release with
    // DeleteChar.
    EXPECT_NE(empty.cStr, nullptr);
    EXPECT_EQ(empty.len, 0u);
    DeleteChar(empty.cStr);
    const std::string nul("x\0y", 3);
    CStringWrapper copy = WrapperCString(nul);
    EXPECT_EQ(Text(copy), nul);
    // A different address shows that the wrapper holds a copy and does not depend on the source
    // string.
    EXPECT_NE(copy.cStr, nul.data());
    DeleteChar(copy.cStr);
    // Releasing null has to do nothing. These calls have no expectation of their own; a crash
    // would be the failure.
    DeleteChar(nullptr);
    DeleteCStringPtr(nullptr);
    DeleteCFormItem(nullptr);
    DeleteCFileSpec(nullptr);
    DeleteCEachFileStatus(nullptr);
    DeleteCVectorWrapper(nullptr);
    DeleteCTaskInfo(nullptr);
    DeleteCTaskConfig(nullptr);
    DeleteCTaskConfigs(nullptr);
    EXPECT_EQ(BuildCTaskInfo(nullptr), nullptr);
}

}  // namespace
