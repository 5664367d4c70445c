// The host cookie manager before any browser runs: result codes through
// real calls, the encrypted "Cookies" file, a second process over the same
// directory, incognito isolation, deletes, flush and the client-thread guard.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/path_service.h"
#include "net/extras/sqlite/sqlite_persistent_cookie_store.h"
#include "pexa_cookie_manager.h"
#include "port/base/base_paths_mivo.h"
#include "support/kit_log.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaCookieManager;
using MIVO::Pexa::PexaValueCallback;

const char kUrl[] = "https://shop.test.invalid/cart";

// The cache directory of this test process (and of the child it starts).
const std::string& CacheDir()
{
    // A function-local static is initialised once, so the first caller makes the directory and
    // sets the path override, and later callers only get the same string back. The result of mkdir
    // is not checked, so a directory that already exists is simply used.
    static const std::string dir = [] {
        std::string d = web_view_test::Root() + "/cookie_cache";
        mkdir(d.c_str(), 0700);
        base::PathService::Override(base::DIR_CACHE_MIVO, base::FilePath(d));
        return d;
    }();
    return dir;
}

PexaCookieManager* Manager()
{
    // Must come before GetCookieManager(): the override has to be in place by the time the manager
    // looks up its cache directory. Tests reach the manager through here for that reason.
    CacheDir();
    return GetCookieManager();
}

// Hands a callback's value from the manager's thread to the test thread. Every delivery is kept
// rather than only the last, so a test can also detect a callback that answered twice.
template <typename T>
class Waiter : public PexaValueCallback<T> {
public:
    void OnReceiveValue(T value) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        values_.push_back(value);
        cv_.notify_all();
    }
    // Returns the first value, even if it arrived before the call, because the predicate is
    // checked under the lock before sleeping. After five seconds it gives nullopt, which is
    // unequal to any expected value, so a missing answer fails the test instead of hanging it.
    std::optional<T> Wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (!cv_.wait_for(hold, std::chrono::seconds(5), [this] { return !values_.empty(); })) return std::nullopt;
        return values_.front();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return values_.size();
    }

private:
    // Guards values_, which is written on the callback's thread and read on the test's.
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<T> values_;
};

// Shared ownership lets the test keep reading the waiter after passing it to the manager as a
// callback.
template <typename T>
std::shared_ptr<Waiter<T>> MakeWaiter()
{
    return std::make_shared<Waiter<T>>();
}

// One record of the cookies table: value is the plain text column, encrypted the raw bytes of
// encrypted_value.
struct Row {
    std::string name, value, encrypted;
};

// Reads the database directly through SQLite, bypassing the manager, so the tests see what is
// really on disk. Any failure to open or prepare yields no rows, so callers must check that the
// row they want was found.
std::vector<Row> ReadCookiesFile()
{
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    // Read-only mode does not create a missing file. The handle is closed on failure too, since
    // SQLite can return one along with an error.
    if (sqlite3_open_v2((CacheDir() + "/Cookies").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, value, encrypted_value FROM cookies", -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            Row r;
            // Column pointers are valid only until the next step, so each value is copied into the
            // row at once.
            r.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            r.value = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            // The length comes from sqlite3_column_bytes because encrypted data may contain zero
            // bytes, where a C string would stop short.
            r.encrypted.assign(static_cast<const char*>(sqlite3_column_blob(s, 2)),
                               static_cast<size_t>(sqlite3_column_bytes(s, 2)));
            rows.push_back(r);
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// Runs one test of this binary in a second process over the same directory.
int RunChild(const std::string& filter)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so only the child has the flag; execl passes the environment on to
        // the new image.
        setenv("COOKIE_TEST_CHILD", "1", 1);
        std::string arg = "--gtest_filter=" + filter;
        // Running the binary afresh drops all memory copied by the fork, so the child can know
        // only what reached the disk.
        execl("/proc/self/exe", "cookie_child", arg.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers inherited from the parent,
        // and 127 reads as a failed run.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Zero means the child's tests passed; a child ended by a signal gives -1, so a crash cannot
    // pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CookieManagerTest, GetCookieManagerIsOneObject)
{
    EXPECT_EQ(Manager(), GetCookieManager());
}

TEST(CookieManagerTest, SynchronousSetCookieCodes)
{
    PexaCookieManager* m = Manager();
    struct Case {
        const char* url;
        const char* value;
        int code;
    };
    // The rows run in order against one store, and the last needs the one before it: guarded=1
    // must be stored as HttpOnly for guarded=2 to be refused. 17100002 answers an unusable URL,
    // 17100005 an unusable cookie line, and -1 a refusal by the store. A host without a scheme is
    // accepted alone but not with a path.
    const Case cases[] = {
        {"https://codes.test.invalid/", "a=1", 0},
        {"codes.test.invalid", "bare=1", 0},  // a bare host is taken as its https form
        {"codes.test.invalid/path", "b=1", 17100002},
        {"", "b=1", 17100002},
        {"not a url", "b=1", 17100002},
        {"https://codes.test.invalid/", "", 17100005},
        {"https://codes.test.invalid/", "novalue", 17100005},
        {"https://codes.test.invalid/", "c=1; Domain=elsewhere.invalid", 17100005},
        {"http://codes.test.invalid/", "d=1; Secure", 17100005},
        {"https://codes.test.invalid/", "guarded=1; HttpOnly", 0},
        {"https://codes.test.invalid/", "guarded=2", -1},  // the store refuses to overwrite an HttpOnly cookie
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m->SetCookie(c.url, c.value, false), c.code) << c.url << " " << c.value;
    }
    // Starts false, so a true result can only come from the call.
    bool valid = false;
    std::string line = m->GetCookie("https://codes.test.invalid/", valid, false);
    EXPECT_TRUE(valid);
    EXPECT_NE(line.find("a=1"), std::string::npos) << line;
    EXPECT_NE(line.find("bare=1"), std::string::npos) << line;
    EXPECT_NE(line.find("guarded=1"), std::string::npos) << "HttpOnly cookies are read too: " << line;
}

TEST(CookieManagerTest, AsynchronousFormsAnswerOnce)
{
    PexaCookieManager* m = Manager();
    struct CodeCase {
        const char* url;
        const char* value;
        int32_t code;
    };
    // Success is 1 in this form, where the synchronous SetCookie returns 0; the error codes are
    // the same in both.
    const CodeCase codes[] = {
        {"https://async.test.invalid/", "x=1", 1},
        {"async.test.invalid/path", "x=1", 17100002},
        {"https://async.test.invalid/", "", 17100005},
    };
    for (const CodeCase& c : codes) {
        auto w = MakeWaiter<int32_t>();
        m->SetCookieWithResultCode(c.url, c.value, w);
        EXPECT_EQ(w->Wait(), std::optional<int32_t>(c.code)) << c.url;
    }
    auto set = MakeWaiter<bool>();
    m->SetCookie("https://async.test.invalid/", "y=2", set);
    EXPECT_EQ(set->Wait(), std::optional<bool>(true));
    // The bool form folds the reason away: the empty value that gave 17100005 above is just false
    // here.
    auto refused = MakeWaiter<bool>();
    m->SetCookie("https://async.test.invalid/", "", refused);
    EXPECT_EQ(refused->Wait(), std::optional<bool>(false));

    auto got = MakeWaiter<std::string>();
    m->GetCookie("async.test.invalid", got);
    std::optional<std::string> line = got->Wait();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("x=1"), std::string::npos);
    EXPECT_NE(line->find("y=2"), std::string::npos);

    // A valid URL without cookies gives an empty string, while a bad URL gives the error code as
    // text, "17100002". The synchronous form returns an empty string for the bad URL and reports
    // the error through valid instead.
    auto none = MakeWaiter<std::string>();
    m->GetCookie("https://empty.test.invalid/", none);
    EXPECT_EQ(none->Wait(), std::optional<std::string>(""));
    auto bad = MakeWaiter<std::string>();
    m->GetCookie("empty.test.invalid/path", bad);
    EXPECT_EQ(bad->Wait(), std::optional<std::string>("17100002"));
    bool valid = true;
    EXPECT_EQ(m->GetCookie("empty.test.invalid/path", valid, false), "");
    EXPECT_FALSE(valid);
    // Wait() returns at the first value, so this pause gives a wrong second answer time to arrive
    // before the counts are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(none->Count(), 1u);
    EXPECT_EQ(got->Count(), 1u);
}

TEST(CookieManagerTest, ValuesReachTheFileOnlyEncrypted)
{
    PexaCookieManager* m = Manager();
    // Max-Age makes the cookie persistent; a session cookie would not serve here, as the test
    // needs a row in the file.
    ASSERT_EQ(m->SetCookie(kUrl, "token=plain-secret-text; Max-Age=3600", false), 0);
    // Flushes pending writes first; without it the row might not be in the file yet when it is
    // read.
    ASSERT_TRUE(m->Store());
    std::vector<Row> rows = ReadCookiesFile();
    bool found = false;
    for (const Row& r : rows) {
        if (r.name != "token") continue;
        found = true;
        EXPECT_NE(r.value, "plain-secret-text");
        // Searches the whole blob, so the clear text would be noticed even with a prefix or
        // padding around it.
        EXPECT_EQ(r.encrypted.find("plain-secret-text"), std::string::npos);
        EXPECT_FALSE(r.encrypted.empty());
    }
    // Without this check an empty or unreadable file would pass, since the loop would have nothing
    // to compare.
    EXPECT_TRUE(found);
}

TEST(CookieManagerTest, ASecondProcessReadsPersistentCookiesButNoIncognitoOnes)
{
    PexaCookieManager* m = Manager();
    ASSERT_EQ(m->SetCookie(kUrl, "kept=yes; Max-Age=3600", false), 0);
    ASSERT_EQ(m->SetCookie(kUrl, "secret=incognito", true), 0);
    // The child opens the same file, so the cookie must be flushed before it starts.
    ASSERT_TRUE(m->Store());
    EXPECT_EQ(RunChild("CookieChild.SeesThePersistentCookie"), 0);
}

TEST(CookieChild, SeesThePersistentCookie)
{
    // An ordinary run of the whole binary also reaches this test, where no parent has prepared the
    // cookie; only RunChild sets the variable.
    if (!getenv("COOKIE_TEST_CHILD")) GTEST_SKIP() << "run by the restart test";
    bool valid = false;
    std::string line = Manager()->GetCookie(kUrl, valid, false);
    EXPECT_TRUE(valid);
    EXPECT_NE(line.find("kept=yes"), std::string::npos) << line;
    EXPECT_EQ(line.find("secret="), std::string::npos) << line;
    // The child's own incognito store is asked as well: the parent's incognito cookie must not
    // have crossed over by either route.
    EXPECT_EQ(Manager()->GetCookie(kUrl, valid, true).find("secret="), std::string::npos);
}

TEST(CookieManagerTest, IncognitoAndNormalStoresDoNotSeeEachOther)
{
    PexaCookieManager* m = Manager();
    const char url[] = "https://private.test.invalid/";
    // Earlier tests may have left incognito cookies in the shared manager, so they are cleared
    // first. The answer is ignored because it depends on whether there were any.
    auto cleared = MakeWaiter<bool>();
    m->DeleteCookieEntirely(cleared, true);
    cleared->Wait();
    EXPECT_FALSE(m->HasCookies(true));
    ASSERT_EQ(m->SetCookie(url, "incog=1", true), 0);
    ASSERT_EQ(m->SetCookie(url, "normal=1", false), 0);
    bool valid = false;
    // Exact equality, not a search, so one extra cookie from the other store would fail the test.
    EXPECT_EQ(m->GetCookie(url, valid, true), "incog=1");
    EXPECT_EQ(m->GetCookie(url, valid, false), "normal=1");
    EXPECT_TRUE(m->HasCookies(true));

    auto empty = MakeWaiter<bool>();
    m->DeleteCookieEntirely(empty, true);
    EXPECT_EQ(empty->Wait(), std::optional<bool>(true));
    // The result tells whether something was deleted: true for the first call, which removed
    // incog=1, and false for this one on an empty store.
    auto again = MakeWaiter<bool>();
    m->DeleteCookieEntirely(again, true);
    EXPECT_EQ(again->Wait(), std::optional<bool>(false)) << "nothing left to delete";
    EXPECT_FALSE(m->HasCookies(true));
    EXPECT_EQ(m->GetCookie(url, valid, false), "normal=1");
}

TEST(CookieManagerTest, DeleteSessionCookiesKeepsPersistentOnes)
{
    PexaCookieManager* m = Manager();
    const char url[] = "https://session.test.invalid/";
    ASSERT_EQ(m->SetCookie(url, "session=1", false), 0);
    // Max-Age alone sets this cookie apart from session=1, so the delete must keep it and drop the
    // other.
    ASSERT_EQ(m->SetCookie(url, "lasting=1; Max-Age=600", false), 0);
    auto deleted = MakeWaiter<bool>();
    m->DeleteSessionCookies(deleted);
    EXPECT_EQ(deleted->Wait(), std::optional<bool>(true));
    bool valid = false;
    EXPECT_EQ(m->GetCookie(url, valid, false), "lasting=1");
    auto has = MakeWaiter<bool>();
    m->HasCookies(has);
    EXPECT_EQ(has->Wait(), std::optional<bool>(true));
}

TEST(CookieManagerTest, StoreReturnsWithinTheFlushWait)
{
    PexaCookieManager* m = Manager();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m->Store());
    // Bounds how long the synchronous flush may block its caller. The steady clock is used because
    // changes to the system time do not affect it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    auto flushed = MakeWaiter<bool>();
    m->Store(flushed);
    EXPECT_EQ(flushed->Wait(), std::optional<bool>(true));
}

TEST(CookieManagerTest, PolicySettingsRoundTrip)
{
    PexaCookieManager* m = Manager();
    EXPECT_TRUE(m->IsAcceptCookieAllowed());
    EXPECT_FALSE(m->IsThirdPartyCookieAllowed());
    m->PutAcceptCookieEnabled(false);
    m->PutAcceptThirdPartyCookieEnabled(true);
    EXPECT_FALSE(m->IsAcceptCookieAllowed());
    EXPECT_TRUE(m->IsThirdPartyCookieAllowed());
    // The manager is one object for the whole process, so the starting values are put back for the
    // tests that follow.
    m->PutAcceptCookieEnabled(true);
    m->PutAcceptThirdPartyCookieEnabled(false);
    // The local store exists by now and keeps its schemes.
    m->PutAcceptFileURLSchemeCookiesEnabled(true);
    EXPECT_FALSE(m->IsFileURLSchemeCookiesAllowed());
}

// A synchronous form called from a callback, which runs on the manager's
// client thread, would wait for itself: it fails at once instead.
TEST(CookieManagerTest, SynchronousFormsOnTheClientThreadFailAtOnce)
{
    PexaCookieManager* m = Manager();
    // Makes the synchronous calls from inside a callback and records their results. Each field
    // starts at the opposite of what is expected, such as code 0 against -1, so a call that left
    // its result unset would be noticed.
    struct Inner : public PexaValueCallback<bool> {
        explicit Inner(PexaCookieManager* manager) : m(manager) {}
        void OnReceiveValue(bool) override
        {
            bool valid = true;
            line = m->GetCookie(kUrl, valid, false);
            is_valid = valid;
            code = m->SetCookie(kUrl, "inner=1", false);
            has = m->HasCookies(false);
            // The results are written before done is set under the lock, so the test thread, which
            // sees done under the same lock, also sees them.
            std::lock_guard<std::mutex> hold(lock);
            done = true;
            cv.notify_all();
        }
        PexaCookieManager* m;
        std::string line = "unset";
        bool is_valid = true;
        int code = 0;
        bool has = true;
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    web_view_test::KitLog log;
    auto inner = std::make_shared<Inner>(m);
    m->SetCookie(kUrl, "outer=1", inner);
    std::unique_lock<std::mutex> hold(inner->lock);
    ASSERT_TRUE(inner->cv.wait_for(hold, std::chrono::seconds(5), [&] { return inner->done; }));
    EXPECT_EQ(inner->line, "");
    EXPECT_FALSE(inner->is_valid);
    EXPECT_EQ(inner->code, -1);
    EXPECT_FALSE(inner->has);
}

// Values the crypto delegate cannot encrypt never reach the file.
TEST(CookieStoreTest, AFailingCryptoDelegateKeepsValuesOutOfTheFile)
{
    // Asks for encryption and then fails it, which forces the store to choose between dropping the
    // value and writing it in clear.
    struct Failing : public net::CookieCryptoDelegate {
        bool ShouldEncrypt() override { return true; }
        bool EncryptString(const std::string&, std::string*) override { return false; }
        bool DecryptString(const std::string&, std::string*) override { return false; }
    } failing;
    std::string path = web_view_test::Root() + "/failing_Cookies";
    {
        net::SQLitePersistentCookieStore store(path, nullptr, true, &failing);
        // The store lives on the stack, so the shared pointer gets a deleter that does nothing. It
        // is declared before the monster and thus outlives it, as locals are destroyed in reverse
        // order.
        net::CookieMonster monster(std::shared_ptr<net::PersistentCookieStore>(&store, [](auto*) {}));
        auto cookie = net::CanonicalCookie::Create(GURL("https://a.test.invalid/"), "k=clear-text; Max-Age=60", 1e9,
                                                   std::string(), nullptr);
        ASSERT_TRUE(cookie);
        net::CookieInclusionStatus status;
        // The lambda writes to a local by reference and the status is checked on the next line, so
        // the callback has to run before this call returns.
        monster.SetCanonicalCookie(std::move(cookie), GURL("https://a.test.invalid/"), net::CookieOptions(),
                                   [&](net::CookieInclusionStatus s) { status = s; });
        EXPECT_TRUE(status.IsInclude());  // kept in memory
        monster.FlushStore(nullptr);
        EXPECT_TRUE(store.Load().empty());
    }
    // Read after the scope has closed the store, and as raw bytes, so the text would be found in
    // any column or leftover page.
    EXPECT_EQ(web_view_test::ReadFile(path).find("clear-text"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
