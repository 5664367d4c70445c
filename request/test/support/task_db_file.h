// Test support: the database file of this test process (MIVO_REQUEST_DB
// names it before the layer's first call) and a second connection to it,
// for looking at and preparing rows behind the layer's back.
#ifndef MIVO_REQUEST_TEST_TASK_DB_FILE_H
#define MIVO_REQUEST_TEST_TASK_DB_FILE_H

#include <cstdint>
#include <string>

struct sqlite3;

namespace MIVO {
namespace RequestTest {

class TaskDbFile {
public:
    // Makes a fresh directory and points MIVO_REQUEST_DB at request.db in it.
    TaskDbFile();
    ~TaskDbFile();
    TaskDbFile(const TaskDbFile&) = delete;
    TaskDbFile& operator=(const TaskDbFile&) = delete;

    const std::string& path() const { return path_; }
    // Runs sql on a connection of its own; false (with a test failure) on error.
    bool Exec(const std::string& sql);
    // The first column of the first row as text, "" for none; "NULL" for null.
    std::string Text(const std::string& sql);
    // The first column of the first row as a number, 0 for none.
    int64_t Number(const std::string& sql);

private:
    sqlite3* Db();

    std::string dir_;
    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace RequestTest
}  // namespace MIVO

#endif
