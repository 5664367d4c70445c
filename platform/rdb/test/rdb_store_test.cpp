#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "rdb_errno.h"
#include "rdb_helper.h"
#include "rdb_predicates.h"
#include "vulog/testing/log_capture.h"

using namespace MIVO::NativeRdb;

namespace {

// Owns one uniquely named directory and deletes it with its contents on destruction, so it must
// outlive the stores opened inside it.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/native_rdb_test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir()
    {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Answers every callback with 0 and notes which ran.
class RecordingCallback : public RdbOpenCallback {
public:
    int OnCreate(RdbStore& store) override
    {
        calls.push_back("create");
        // Returns the statement's own result, so a failed CREATE reaches the code that ran the
        // callback. As INTEGER PRIMARY KEY, id is SQLite's row id, which is why Add can expect
        // Insert to report the id it was given.
        return store.ExecuteSql("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, a INTEGER, s TEXT, b BLOB)");
    }
    int OnUpgrade(RdbStore&, int from, int to) override
    {
        calls.push_back("upgrade " + std::to_string(from) + "->" + std::to_string(to));
        return 0;
    }
    int OnDowngrade(RdbStore&, int from, int to) override
    {
        calls.push_back("downgrade " + std::to_string(from) + "->" + std::to_string(to));
        return 0;
    }
    int OnOpen(RdbStore&) override
    {
        calls.push_back("open");
        return openResult;
    }
    std::vector<std::string> calls;
    // What OnOpen returns; a test sets it non-zero before opening to make the last callback fail.
    int openResult = 0;
};

std::shared_ptr<RdbStore> Open(const std::string& path, int version, RdbOpenCallback& callback, int* errCode = nullptr)
{
    RdbStoreConfig config(path);
    // Starts at -1 so that a code left unwritten does not read as 0.
    int err = -1;
    auto store = RdbHelper::GetRdbStore(config, version, callback, err);
    if (errCode != nullptr) {
        *errCode = err;
    }
    return store;
}

std::string PragmaText(const std::string& path, const std::string& pragma)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        // The text belongs to the statement, so it is copied before sqlite3_finalize frees it.
        value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    // Finalizing comes first because sqlite3_close refuses to close a connection with a live
    // statement. A null statement, left by a failed prepare, is accepted here.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// A store with table t and the rows id 1..n given as (a, s).
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_ = Open(dir_.File("t.db"), 1, callback_);
        // A fatal failure in SetUp keeps the test body from running, so tests use store_ without a
        // null check.
        ASSERT_NE(store_, nullptr);
    }
    // Leaves column b unset, so it is NULL in these rows. A failed ASSERT returns from Add only;
    // the calling test carries on.
    void Add(int64_t id, int a, const std::string& s)
    {
        ValuesBucket values;
        values.PutLong("id", id);
        values.PutInt("a", a);
        values.PutString("s", s);
        int64_t rowId = 0;
        ASSERT_EQ(store_->Insert(rowId, "t", values), E_OK);
        EXPECT_EQ(rowId, id);
    }
    // The ids the predicates match, or {-1} when the query failed.
    std::set<int64_t> Ids(const RdbPredicates& predicates)
    {
        auto set = store_->Query(predicates, {"id"});
        if (set == nullptr) {
            // No test adds a negative id, so -1 cannot be mistaken for a match, and a failed query
            // stays distinct from one that matches nothing.
            return {-1};
        }
        int count = 0;
        EXPECT_EQ(set->GetRowCount(count), E_OK);
        // A set drops the row order, so expectations hold without an ORDER BY.
        std::set<int64_t> ids;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(set->GoToRow(i), E_OK);
            int64_t id = 0;
            EXPECT_EQ(set->GetLong(0, id), E_OK);
            ids.insert(id);
        }
        return ids;
    }

    // Members are destroyed in reverse order: the fixture lets go of the store first, then the
    // callback, and the directory is removed last.
    TempDir dir_;
    RecordingCallback callback_;
    std::shared_ptr<RdbStore> store_;
};

TEST_F(StoreTest, PredicatesJoinConditionsAsWritten)
{
    Add(1, 1, "x");
    Add(2, 2, "x");
    Add(3, 3, "y");
    Add(4, 4, "y");
    // Row 5 serves several cases: a = -1 for negative and wrapped numbers, and s = "5" for numeric
    // text compared with a TEXT column.
    Add(5, -1, "5");
    struct Case {
        const char* name;
        std::function<void(RdbPredicates&)> build;
        std::set<int64_t> ids;
    };
    // Column affinity decides the text cases: against INTEGER column a, "02" becomes 2 and finds
    // row 2, while against TEXT column s, "5" is compared as text. 18446744073709551615 is 2^64 -
    // 1; wrapped to int64 it would be -1 and match row 5, so the empty set shows that it is not
    // wrapped. Rows 1 and 2 both hold "x", so "OR then plain condition" gives {1, 2} whichever of
    // OR and AND binds tighter.
    const Case cases[] = {
        {"no condition", [](RdbPredicates&) {}, {1, 2, 3, 4, 5}},
        {"one condition", [](RdbPredicates& p) { p.EqualTo("s", "y"); }, {3, 4}},
        {"no joiner is AND", [](RdbPredicates& p) { p.EqualTo("s", "y").EqualTo("a", 3); }, {3}},
        {"explicit AND", [](RdbPredicates& p) { p.EqualTo("s", "x").And().EqualTo("a", 3); }, {}},
        {"OR", [](RdbPredicates& p) { p.EqualTo("a", 1).Or().EqualTo("a", 4); }, {1, 4}},
        {"OR then plain condition",
         [](RdbPredicates& p) { p.EqualTo("a", 1).Or().EqualTo("a", 2).EqualTo("s", "x"); }, {1, 2}},
        {"between is inclusive", [](RdbPredicates& p) { p.Between("a", 2, 3); }, {2, 3}},
        {"less than", [](RdbPredicates& p) { p.LessThan("a", 3); }, {1, 2, 5}},
        {"numeric text against INTEGER", [](RdbPredicates& p) { p.EqualTo("a", "2"); }, {2}},
        {"non-canonical numeric text", [](RdbPredicates& p) { p.EqualTo("a", "02"); }, {2}},
        {"numeric text against TEXT", [](RdbPredicates& p) { p.EqualTo("s", "5"); }, {5}},
        {"negative text", [](RdbPredicates& p) { p.EqualTo("a", "-1"); }, {5}},
        {"unsigned text beyond int64", [](RdbPredicates& p) { p.EqualTo("a", "18446744073709551615"); }, {}},
        {"text between numbers", [](RdbPredicates& p) { p.Between("a", "2", "3"); }, {2, 3}},
        {"joiner first is refused", [](RdbPredicates& p) { p.Or().EqualTo("a", 1); }, {-1}},
        {"joiner last is refused", [](RdbPredicates& p) { p.EqualTo("a", 1).And(); }, {-1}},
        {"column not an identifier", [](RdbPredicates& p) { p.EqualTo("a = 1 OR 1", 1); }, {-1}},
    };
    for (const Case& c : cases) {
        RdbPredicates predicates("t");
        c.build(predicates);
        EXPECT_EQ(Ids(predicates), c.ids) << c.name;
    }
}

TEST_F(StoreTest, ValuesAreMatchedLiterallyAndKeepNulBytes)
{
    // Each text would go wrong under a different shortcut. Used as a LIKE pattern, "5_%" would
    // also match "50%"; cut at its NUL byte, "a\0b" would equal the separate "a"; pasted into the
    // SQL, the quoted OR would match each row. The explicit length 3 keeps the bytes after the
    // NUL.
    const std::string texts[] = {"it's", "50%", "5_%", std::string("a\0b", 3), "a", "' OR '1'='1", ""};
    for (size_t i = 0; i < std::size(texts); ++i) {
        Add(static_cast<int64_t>(i + 1), 0, texts[i]);
    }
    for (size_t i = 0; i < std::size(texts); ++i) {
        RdbPredicates predicates("t");
        predicates.EqualTo("s", texts[i]);
        EXPECT_EQ(Ids(predicates), std::set<int64_t>{static_cast<int64_t>(i + 1)}) << i;
    }
    RdbPredicates nulText("t");
    // Id 4 is the text at index 3, the one with the NUL byte.
    nulText.EqualTo("id", 4);
    auto set = store_->Query(nulText, {"s"});
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GoToFirstRow(), E_OK);
    std::string s;
    ASSERT_EQ(set->GetString(0, s), E_OK);
    EXPECT_EQ(s, std::string("a\0b", 3));
    RdbPredicates all("t");
    EXPECT_EQ(Ids(all).size(), std::size(texts)) << "no value changed the table";
}

TEST_F(StoreTest, BlobsRoundTripAndEmptyBlobIsNotNull)
{
    ValuesBucket values;
    values.PutLong("id", 1);
    // Zero bytes at the start and in the middle show that the length is kept and no terminator is
    // looked for.
    values.PutBlob("b", {0, 1, 0, 2});
    int64_t rowId = 0;
    ASSERT_EQ(store_->Insert(rowId, "t", values), E_OK);
    values.PutLong("id", 2);
    // SQLite binds a blob given by a null pointer as NULL, and an empty vector may have a null
    // data pointer, so this case is checked through typeof.
    values.PutBlob("b", {});
    ASSERT_EQ(store_->Insert(rowId, "t", values), E_OK);
    EXPECT_EQ(PragmaText(dir_.File("t.db"), "SELECT typeof(b) FROM t WHERE id = 2"), "blob");
    RdbPredicates predicates("t");
    predicates.EqualTo("id", 1);
    // Two columns are selected, so index 2 below is the first one out of range.
    auto set = store_->Query(predicates, {"b", "s"});
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GoToFirstRow(), E_OK);
    std::vector<uint8_t> blob;
    ASSERT_EQ(set->GetBlob(0, blob), E_OK);
    EXPECT_EQ(blob, (std::vector<uint8_t>{0, 1, 0, 2}));
    int64_t number = 0;
    EXPECT_EQ(set->GetLong(0, number), E_INVALID_COLUMN_TYPE);
    EXPECT_EQ(set->GetLong(2, number), E_COLUMN_OUT_RANGE);
    EXPECT_EQ(set->Close(), E_OK);
    EXPECT_EQ(set->GetBlob(0, blob), E_ALREADY_CLOSED);
}

TEST_F(StoreTest, DuplicatePrimaryKeyIsRefusedAndRowKept)
{
    Add(7, 1, "first");
    ValuesBucket values;
    values.PutLong("id", 7);
    values.PutString("s", "second");
    int64_t rowId = 0;
    // The insert must fail and not replace: a replaced row would hold "second", and the query for
    // "first" would find nothing.
    EXPECT_NE(store_->Insert(rowId, "t", values), E_OK);
    RdbPredicates predicates("t");
    predicates.EqualTo("s", "first");
    EXPECT_EQ(Ids(predicates), std::set<int64_t>{7});
}

TEST_F(StoreTest, UpdateAndDeleteReportRows)
{
    Add(1, 1, "x");
    Add(2, 1, "x");
    Add(3, 2, "y");
    ValuesBucket values;
    values.PutString("s", "z");
    RdbPredicates ones("t");
    // The update changes s and leaves a alone, so the same predicates still match rows 1 and 2
    // when Delete uses them.
    ones.EqualTo("a", 1);
    int changed = -1;
    EXPECT_EQ(store_->Update(changed, values, ones), E_OK);
    EXPECT_EQ(changed, 2);
    RdbPredicates none("t");
    none.EqualTo("a", 9);
    // Matching no row counts as success, and the 2 from the previous call has to be overwritten
    // with 0.
    EXPECT_EQ(store_->Update(changed, values, none), E_OK);
    EXPECT_EQ(changed, 0);
    int deleted = -1;
    EXPECT_EQ(store_->Delete(deleted, ones), E_OK);
    EXPECT_EQ(deleted, 2);
    RdbPredicates all("t");
    EXPECT_EQ(Ids(all), std::set<int64_t>{3});
}

// SQLite can bind values but not table or column names, so names become part of the statement text
// and need a check of their own.
TEST_F(StoreTest, NamesAndStatementsThatCouldChangeTheSqlAreRefused)
{
    Add(1, 1, "x");
    ValuesBucket values;
    values.PutInt("a", 1);
    int64_t rowId = 0;
    int rows = 0;
    EXPECT_EQ(store_->Insert(rowId, "t (a) VALUES (1); --", values), E_INVALID_ARGS);
    ValuesBucket badColumn;
    // Placed in an UPDATE as it stands, this name would assign two columns.
    badColumn.PutInt("a = 0, s", 1);
    RdbPredicates all("t");
    EXPECT_EQ(store_->Update(rows, badColumn, all), E_INVALID_ARGS);
    RdbPredicates badTable("t WHERE 1 = 1 OR");
    EXPECT_EQ(store_->Delete(rows, badTable), E_INVALID_ARGS);
    // Query has no error code to return, so a refusal shows as null.
    EXPECT_EQ(store_->Query(all, {"id FROM t; --"}), nullptr);
    EXPECT_EQ(store_->ExecuteSql("DELETE FROM t; DROP TABLE t"), E_MULTIPLE_STATEMENTS);
    // Row 1 is still there after all the refused calls.
    EXPECT_EQ(Ids(all), std::set<int64_t>{1});
}

TEST(RdbHelperTest, VersionDecidesTheCallbacks)
{
    TempDir dir;
    std::string path = dir.File("v.db");
    struct Step {
        int version;
        std::vector<std::string> calls;
    };
    // The steps share one file, so each starts from the version the previous one stored: 1, 1, 3,
    // then 2. The order matters.
    const Step steps[] = {
        {1, {"create", "open"}},
        {1, {"open"}},
        {3, {"upgrade 1->3", "open"}},
        {2, {"downgrade 3->2", "open"}},
    };
    for (const Step& step : steps) {
        RecordingCallback callback;
        // Store and callback live for one pass, so this test drops its store before the next step
        // opens the file.
        auto store = Open(path, step.version, callback);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(callback.calls, step.calls) << "version " << step.version;
        int version = 0;
        EXPECT_EQ(store->GetVersion(version), E_OK);
        EXPECT_EQ(version, step.version);
    }
}

TEST(RdbHelperTest, ConfigurationIsAppliedAndEncryptionWarnsOnce)
{
    TempDir dir;
    std::string path = dir.File("c.db");
    MIVO::testing::LogCapture capture;
    // LAST is passed here so that the S1 read back later can only come from SetSecurityLevel.
    RdbStoreConfig config(path, MODE_DISK, false, {}, "WAL", "", "", SecurityLevel::LAST, true, false, 1048576, 4096,
                          "sha256");
    config.SetSecurityLevel(SecurityLevel::S1);
    config.SetEncryptStatus(true);
    RecordingCallback callback;
    int err = -1;
    auto store = RdbHelper::GetRdbStore(config, 1, callback, err);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(err, E_OK);
    EXPECT_EQ(config.GetSecurityLevel(), SecurityLevel::S1);
    // Journal mode WAL and the page size are stored in the database file, so another connection
    // sees them. SQLite reports the mode in lower case.
    EXPECT_EQ(PragmaText(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(PragmaText(path, "PRAGMA page_size"), "4096");
    int warnings = 0;
    for (const auto& record : capture.Take()) {
        // Adds 1 for a record that has both the level and the word, else 0.
        warnings += record.level == 5 && record.message.find("encryption") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1);
}

TEST(RdbHelperTest, OpenFailuresAreCleanAndReported)
{
    TempDir dir;
    std::string garbage = dir.File("garbage.db");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened. SQLite does not check the header until it first reads the file.
    std::ofstream(garbage) << std::string(8192, 'x');
    struct Case {
        const char* name;
        RdbStoreConfig config;
        int openResult;
    };
    // The cases fail at different stages, from a path SQLite cannot open to an OnOpen that returns
    // 1234 on an otherwise good file.
    const Case cases[] = {
        {"not a database", RdbStoreConfig(garbage), 0},
        {"missing directory", RdbStoreConfig(dir.File("none/x.db")), 0},
        {"missing file, no create",
         RdbStoreConfig(dir.File("absent.db"), MODE_DISK, false, {}, "WAL", "", "", SecurityLevel::S1, false), 0},
        {"unknown journal mode", RdbStoreConfig(dir.File("j.db"), MODE_DISK, false, {}, "WAL; DROP"), 0},
        {"callback fails", RdbStoreConfig(dir.File("cb.db")), 1234},
    };
    for (const Case& c : cases) {
        RecordingCallback callback;
        callback.openResult = c.openResult;
        // Starts as success, so the check below passes only if the failed open writes a code.
        int err = E_OK;
        EXPECT_EQ(RdbHelper::GetRdbStore(c.config, 1, callback, err), nullptr) << c.name;
        EXPECT_NE(err, E_OK) << c.name;
    }
}

}  // namespace
