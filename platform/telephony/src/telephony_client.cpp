/*
 * Answers SIM and data-slot queries by parsing a text table afresh for each one, so an edited file
 * takes effect at the next call. Both clients are singletons without fields of their own. What
 * lasts between calls is the list of slots asked about, which sits behind a mutex and grows until
 * it is cleared.
 */
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "core_service_client.h"

namespace MIVO {
namespace Telephony {
namespace {

struct SimTable {
    int32_t simCount = 0;
    std::set<int32_t> active;
    int32_t dataSlot = -1;
    std::map<int32_t, bool> roaming;
    std::set<int32_t> noState;
};

SimTable LoadTable()
{
    SimTable table;
    const char* path = getenv("MIVO_TELEPHONY_FILE");
    if (path == nullptr) {
        return table;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        int32_t a = 0;
        int32_t b = 0;
        // The number is read inside the condition, so a simcount line without a valid one matches
        // no branch and leaves the table unchanged.
        if (key == "simcount" && (words >> a)) {
            table.simCount = a;
        } else if (key == "active") {
            while (words >> a) {
                table.active.insert(a);
            }
        } else if (key == "dataslot" && (words >> a)) {
            table.dataSlot = a;
        } else if (key == "roaming" && (words >> a >> b)) {
            // A later line for the same slot replaces the earlier one.
            table.roaming[a] = b != 0;
        } else if (key == "nostate" && (words >> a)) {
            table.noState.insert(a);
        }
    }
    return table;
}

std::mutex g_queriesMutex;
std::vector<int32_t> g_queries;

}  // namespace

CoreServiceClient& CoreServiceClient::GetInstance()
{
    static CoreServiceClient client;
    return client;
}

int32_t CoreServiceClient::GetMaxSimCount()
{
    return LoadTable().simCount;
}

bool CoreServiceClient::IsSimActive(int32_t slotId)
{
    return LoadTable().active.count(slotId) > 0;
}

int32_t CoreServiceClient::GetNetworkState(int32_t slotId, sptr<NetworkState>& networkState)
{
    {
        // Recorded before the slot is checked, so failed queries are listed too; the scope ends
        // the lock before the file is read.
        std::lock_guard<std::mutex> lock(g_queriesMutex);
        g_queries.push_back(slotId);
    }
    SimTable table = LoadTable();
    // With simcount 2, slots 0 and 1 pass while -1 and 2 fail. Being active is not required.
    if (slotId < 0 || slotId >= table.simCount || table.noState.count(slotId) > 0) {
        networkState = nullptr;
        return -1;
    }
    auto it = table.roaming.find(slotId);
    networkState = sptr<NetworkState>(new NetworkState(it != table.roaming.end() && it->second));
    return 0;
}

std::vector<int32_t> CoreServiceClient::NetworkStateQueries()
{
    std::lock_guard<std::mutex> lock(g_queriesMutex);
    return g_queries;
}

void CoreServiceClient::ClearQueries()
{
    std::lock_guard<std::mutex> lock(g_queriesMutex);
    g_queries.clear();
}

CellularDataClient& CellularDataClient::GetInstance()
{
    static CellularDataClient client;
    return client;
}

int32_t CellularDataClient::GetDefaultCellularDataSlotId()
{
    return LoadTable().dataSlot;
}

}  // namespace Telephony
}  // namespace MIVO
