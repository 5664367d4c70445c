// The local cookie store's file, an SQLite data base (FORMAT.md, "Cookies").
// Values are written only encrypted: a value the crypto delegate cannot
// encrypt stays in memory and never reaches the file.
#ifndef ENGINE_KIT_NET_EXTRAS_SQLITE_SQLITE_PERSISTENT_COOKIE_STORE_H
#define ENGINE_KIT_NET_EXTRAS_SQLITE_SQLITE_PERSISTENT_COOKIE_STORE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/task.h"
#include "net/cookies/cookie_monster.h"

struct sqlite3;

namespace net {

class SQLitePersistentCookieStore : public PersistentCookieStore {
public:
    // background: where the writes run (null: on the caller). restore_old_session_cookies:
    // session cookies in the file are loaded too.
    SQLitePersistentCookieStore(std::string path, std::shared_ptr<base::TaskRunner> background,
                                bool restore_old_session_cookies, CookieCryptoDelegate* crypto);
    ~SQLitePersistentCookieStore() override;

    std::vector<std::unique_ptr<CanonicalCookie>> Load() override;
    void AddCookie(const CanonicalCookie& cookie) override;
    void DeleteCookie(const CanonicalCookie& cookie) override;
    void Flush(std::function<void()> done) override;

    struct Backend;

private:
    void ScheduleCommit(std::function<void()> done);

    std::shared_ptr<Backend> backend_;
    std::shared_ptr<base::TaskRunner> background_;
};

}  // namespace net

#endif
