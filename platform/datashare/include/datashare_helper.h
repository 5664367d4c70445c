// Data-share client over the settings store: one SQLite file (the path in
// MIVO_DATASHARE_DB, default /var/lib/mivo/settingsdata.db) with the table
// SETTINGSDATA(KEYWORD TEXT PRIMARY KEY, VALUE TEXT). A change notified for
// a URI, by any process, reaches the observers registered for that exact
// URI in every process, on that process's change thread (README.md).
#ifndef MIVO_PLATFORM_DATASHARE_HELPER_H
#define MIVO_PLATFORM_DATASHARE_HELPER_H

#include <memory>
#include <string>
#include <vector>

#include "data_ability_observer_stub.h"
#include "datashare_predicates.h"
#include "datashare_result_set.h"
#include "iremote_object.h"
#include "uri.h"

struct sqlite3;

namespace MIVO {
namespace DataShare {

class DataShareHelper {
public:
    // A helper on the store, or null without a token or when the store
    // cannot be opened.
    static std::shared_ptr<DataShareHelper> Creator(const sptr<IRemoteObject>& token, const std::string& strUri,
                                                    const std::string& extUri);
    ~DataShareHelper();
    DataShareHelper(const DataShareHelper&) = delete;
    DataShareHelper& operator=(const DataShareHelper&) = delete;

    // The named columns of the rows of the URI's table (its last path
    // segment) that meet the predicates; null for an unknown table or
    // column, a released helper or a failed statement.
    std::shared_ptr<DataShareResultSet> Query(Uri& uri, const DataSharePredicates& predicates,
                                              std::vector<std::string>& columns);
    void RegisterObserver(const Uri& uri, const sptr<TessRun::DataAbilityObserverStub>& dataObserver);
    void UnregisterObserver(const Uri& uri, const sptr<TessRun::DataAbilityObserverStub>& dataObserver);
    void NotifyChange(const Uri& uri);
    // Closes the store; true on success (false a second time).
    bool Release();

private:
    explicit DataShareHelper(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

}  // namespace DataShare
}  // namespace MIVO

#endif
