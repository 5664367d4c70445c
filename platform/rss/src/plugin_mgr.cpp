/*
 * Keeps one process-wide list of subscription changes: subscribing and unsubscribing append a line
 * of text, Calls copies the list out and ClearCalls empties it, each under the same mutex.
 */
#include "plugin_mgr.h"

namespace MIVO {
namespace ResourceSchedule {

PluginMgr& PluginMgr::GetInstance()
{
    // Never deleted, so it outlives static destructors.
    static PluginMgr* instance = new PluginMgr();  // plug-ins may call it at exit
    return *instance;
}

void PluginMgr::SubscribeResource(const std::string& pluginLib, uint32_t resType)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("subscribe " + pluginLib + " " + std::to_string(resType));
}

void PluginMgr::UnSubscribeResource(const std::string& pluginLib, uint32_t resType)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("unsubscribe " + pluginLib + " " + std::to_string(resType));
}

std::vector<std::string> PluginMgr::Calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock, so callers can iterate while others append.
    return calls_;
}

void PluginMgr::ClearCalls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

}  // namespace ResourceSchedule
}  // namespace MIVO
