// Any bytes as a web-state record: refused or restored, never a crash; a
// record that restores writes one that restores to the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/logging.h"
#include "port/cef/libcef/browser/navigation_state_serializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        logging::SetLogSink([](logging::LogSeverity, const char*, int, const std::string&) {});
        return true;
    }();
    (void)quiet;
    content::NavigationController first(nullptr);
    if (!NavigationStateSerializer::RestoreNavigationEntries(first, CefBinaryValue::Create(data, size))) return 0;
    if (first.GetEntryCount() == 0) return 0;
    // -1 selects the first entry; the writer writes what it was given.
    CefRefPtr<CefBinaryValue> written = NavigationStateSerializer::WriteNavigationEntries(first);
    if (first.GetLastCommittedEntryIndex() < 0) return 0;
    if (!written) std::abort();
    content::NavigationController second(nullptr);
    if (!NavigationStateSerializer::RestoreNavigationEntries(second, written)) std::abort();
    if (second.GetEntryCount() != first.GetEntryCount()) std::abort();
    for (int i = 0; i < first.GetEntryCount(); ++i) {
        content::NavigationEntry* a = first.GetEntryAtIndex(i);
        content::NavigationEntry* b = second.GetEntryAtIndex(i);
        if (a->GetTitle() != b->GetTitle() || a->GetURL() != b->GetURL() ||
            a->GetHttpStatusCode() != b->GetHttpStatusCode() || a->GetTimestamp() != b->GetTimestamp()) {
            std::abort();
        }
    }
    return 0;
}
