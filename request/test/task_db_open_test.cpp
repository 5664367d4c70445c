/*
 * Checks what opening the store does to the database file: creating the tables, changing task
 * states, dropping former tables and keeping a single version row. Most tests open the file as the
 * layer does, alter it through a separate SQLite connection, open it again and compare the result
 * as text. That connection is made on first use, after the layer has created the file. The last
 * test calls the table drop directly on an open store.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "c_request_database.h"
#include "rdb_errno.h"
#include "request_log_fixture.h"

using namespace MIVO::NativeRdb;
using MIVO::Request::RequestDBOpenCallback;

namespace {

// The request_task columns in order, as the file must hold them.
const std::vector<std::pair<std::string, std::string>> kTaskColumns = {
    {"task_id", "INTEGER"}, {"uid", "INTEGER"}, {"token_id", "INTEGER"}, {"action", "INTEGER"},
    {"mode", "INTEGER"}, {"cover", "INTEGER"}, {"network", "INTEGER"}, {"metered", "INTEGER"},
    {"roaming", "INTEGER"}, {"ctime", "INTEGER"}, {"mtime", "INTEGER"}, {"reason", "INTEGER"},
    {"gauge", "INTEGER"}, {"retry", "INTEGER"}, {"redirect", "INTEGER"}, {"tries", "INTEGER"},
    {"version", "INTEGER"}, {"config_idx", "INTEGER"}, {"begins", "INTEGER"}, {"ends", "INTEGER"},
    {"precise", "INTEGER"}, {"priority", "INTEGER"}, {"background", "INTEGER"}, {"bundle", "TEXT"},
    {"url", "TEXT"}, {"data", "TEXT"}, {"token", "TEXT"}, {"title", "TEXT"}, {"description", "TEXT"},
    {"method", "TEXT"}, {"headers", "TEXT"}, {"config_extras", "TEXT"}, {"mime_type", "TEXT"},
    {"state", "INTEGER"}, {"idx", "INTEGER"}, {"total_processed", "INTEGER"}, {"sizes", "TEXT"},
    {"processed", "TEXT"}, {"extras", "TEXT"}, {"form_items", "BLOB"}, {"file_specs", "BLOB"},
    {"each_file_status", "BLOB"}, {"body_file_names", "BLOB"}, {"certs_paths", "BLOB"},
};

// Each test gets its own directory, so no test sees rows or tables left by another.
class OpenTest : public MIVO::RequestTest::RequestLogTest {
protected:
    OpenTest()
    {
        char pattern[] = "/tmp/request_open-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/request.db";
    }
    ~OpenTest() override
    {
        sqlite3_close_v2(db_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Opens the file as the layer does; the store is closed again at once.
    int OpenAsLayer()
    {
        RdbStoreConfig config(path_);
        config.SetSecurityLevel(SecurityLevel::S1);
        RequestDBOpenCallback callback;
        int err = -1;
        auto store = RdbHelper::GetRdbStore(config, 1, callback, err);
        // A null store counts as a failure even if err says E_OK; -1 is returned then, so that
        // comparisons with E_OK stay reliable.
        return store == nullptr ? (err == E_OK ? -1 : err) : E_OK;
    }
    sqlite3* Db()
    {
        if (db_ == nullptr) {
            sqlite3_open(path_.c_str(), &db_);
        }
        return db_;
    }
    void Exec(const std::string& sql)
    {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(Db(), sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << sql << ": " << message;
        sqlite3_free(message);
    }
    // Every row of sql, columns joined with "|", rows with ",".
    std::string Rows(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(Db(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
        std::string out;
        // A failed prepare leaves stmt null. The loop is then skipped, and the caller gets an
        // empty string besides the reported failure.
        while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
            if (!out.empty()) {
                out += ",";
            }
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* text = sqlite3_column_text(stmt, i);
                // A NULL column is written as the word NULL, so it differs from an empty text. Two
                // rows of two columns read like "1|65,2|65".
                out += (i > 0 ? "|" : "") + std::string(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
            }
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::string Tables() { return Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"); }

    std::string dir_;
    std::string path_;
    sqlite3* db_ = nullptr;
};

TEST_F(OpenTest, MissingFileGetsBothTablesAndOneVersionRow)
{
    ASSERT_EQ(OpenAsLayer(), E_OK);
    // SQLite itself adds sqlite_sequence, because request_version has an AUTOINCREMENT key.
    EXPECT_EQ(Tables(), "request_task,request_version,sqlite_sequence");
    EXPECT_EQ(Rows("SELECT version, task_table FROM request_version"), "API27_8.3-release|request_task");
    // WAL mode is recorded in the database file, so this second connection can see that the layer
    // switched it on.
    EXPECT_EQ(Rows("PRAGMA journal_mode"), "wal");
    // SQLite keeps the column list as it was written, so the comparison covers order, types, case
    // and spacing. The text begins "task_id INTEGER PRIMARY KEY, uid INTEGER".
    std::string defs;
    for (const auto& column : kTaskColumns) {
        defs += (defs.empty() ? "" : ", ") + column.first + " " + column.second +
                (column.first == "task_id" ? " PRIMARY KEY" : "");
    }
    EXPECT_EQ(Rows("SELECT sql FROM sqlite_master WHERE name = 'request_task'"),
              "CREATE TABLE request_task (" + defs + ")");
    EXPECT_EQ(Rows("SELECT sql FROM sqlite_master WHERE name = 'request_version'"),
              "CREATE TABLE request_version (id INTEGER PRIMARY KEY AUTOINCREMENT, version TEXT, task_table TEXT)");
}

TEST_F(OpenTest, ReopeningFailsUnfinishedTasksAndRepairsTheVersionTable)
{
    ASSERT_EQ(OpenAsLayer(), E_OK);
    // After the reopen, states 0, 32, 33 and 96 must have become 65, while 64 and 16 stay. The
    // titles show that nothing else in the rows was rewritten.
    Exec("INSERT INTO request_task (task_id, state, title) VALUES (1, 0, 'a'), (2, 32, 'b'), (3, 33, 'c'), "
         "(4, 96, 'd'), (5, 64, 'e'), (6, 16, 'f')");
    Exec("CREATE TABLE request_task_info (x INTEGER)");
    // This makes two version rows, both with the current version. The reopen must cut them to one
    // and also drop request_task_info, whereas a single current row leaves former tables alone, as
    // the next test shows.
    Exec("INSERT INTO request_version (version, task_table) VALUES ('API27_8.3-release', 'request_task')");
    ASSERT_EQ(OpenAsLayer(), E_OK);
    EXPECT_EQ(Rows("SELECT task_id, state, title FROM request_task ORDER BY task_id"),
              "1|65|a,2|65|b,3|65|c,4|65|d,5|64|e,6|16|f");
    EXPECT_EQ(Tables(), "request_task,request_version,sqlite_sequence");
    EXPECT_EQ(Rows("SELECT version, task_table FROM request_version"), "API27_8.3-release|request_task");
}

TEST_F(OpenTest, VersionRowDecidesWhetherFormerTablesGo)
{
    struct Case {
        const char* name;
        const char* versionRows;  // VALUES of request_version
        bool dropped;
    };
    // The third case has a task_table value that matches no table, which shows that the version
    // column alone decides.
    const Case cases[] = {
        {"other version", "('API10_1.0', 'request_task')", true},
        {"no row", nullptr, true},
        {"current version", "('API27_8.3-release', 'anything')", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path_);
        sqlite3_close_v2(db_);
        // Db opens a new connection only when the handle is null. Without the reset the next case
        // would use a closed handle instead of the new file.
        db_ = nullptr;
        ASSERT_EQ(OpenAsLayer(), E_OK) << c.name;
        Exec("DELETE FROM request_version");
        // A null versionRows leaves the table empty, which must have the same effect as another
        // version.
        if (c.versionRows != nullptr) {
            Exec(std::string("INSERT INTO request_version (version, task_table) VALUES ") + c.versionRows);
        }
        for (const char* table : {"request_task_info", "task_info_attachment", "request_task_config",
                                  "task_config_attachment", "priority_table", "certs_table"}) {
            Exec(std::string("CREATE TABLE ") + table + " (x INTEGER)");
        }
        Exec("INSERT INTO request_task (task_id, state) VALUES (9, 33)");
        ASSERT_EQ(OpenAsLayer(), E_OK) << c.name;
        // Both sides are booleans: the table list equals the three expected names exactly when the
        // former tables had to go.
        EXPECT_EQ(Tables() == "request_task,request_version,sqlite_sequence", c.dropped) << c.name << ": " << Tables();
        EXPECT_EQ(Rows("SELECT count(*) FROM request_version"), "1") << c.name;
        // The state change from 33 to 65 does not depend on the version row, so it is expected in
        // each case.
        EXPECT_EQ(Rows("SELECT task_id, state FROM request_task"), "9|65") << c.name;
    }
}

TEST_F(OpenTest, FailedTableCreationStopsTheOpen)
{
    ASSERT_EQ(OpenAsLayer(), E_OK);
    Exec("DROP TABLE request_task");
    Exec("CREATE TABLE other (state INTEGER)");
    // Tables and indexes share one namespace in SQLite, so an index called request_task makes
    // creating the table of that name fail.
    Exec("CREATE INDEX request_task ON other (state)");
    // Discards what the first open logged, so the search below sees only the failing one.
    capture_.Take();
    EXPECT_NE(OpenAsLayer(), E_OK);
    bool logged = false;
    // Other error lines may appear as well; one with this text is enough.
    for (const std::string& line : Lines()) {
        logged = logged || line.find("Creates request_task table failed, ret: ") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(OpenTest, DropTableTakesOnlyATableName)
{
    RdbStoreConfig config(path_);
    RequestDBOpenCallback callback;
    int err = -1;
    // The store stays open for the whole test, as the drop function works on a live store.
    auto store = RdbHelper::GetRdbStore(config, 1, callback, err);
    ASSERT_NE(store, nullptr);
    // Run as plain SQL, this name would drop both tables, and the next one would hide its tail in
    // a comment. Both must be refused, and the table list at the end proves that nothing was
    // removed.
    EXPECT_NE(MIVO::Request::RequestDBDropTable(*store, "request_task; DROP TABLE request_version"), E_OK);
    EXPECT_NE(MIVO::Request::RequestDBDropTable(*store, "request_version --"), E_OK);
    // Dropping a table that does not exist counts as success.
    EXPECT_EQ(MIVO::Request::RequestDBDropTable(*store, "no_such_table"), E_OK);
    EXPECT_EQ(Tables(), "request_task,request_version,sqlite_sequence");
}

}  // namespace
