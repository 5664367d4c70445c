#include "port/cef/libcef/browser/navigation_state_serializer.h"

#include <algorithm>
#include <vector>

#include "base/logging.h"
#include "base/pickle.h"

namespace {

// The smallest entry record: eight empty strings or ints and one int64.
constexpr size_t kMinEntryBytes = 52;

void WriteEntry(base::Pickle* p, content::NavigationEntry& e)
{
    p->WriteString(e.GetURL());
    p->WriteString(e.GetVirtualURL());
    p->WriteString(e.GetReferrer().url);
    p->WriteInt(e.GetReferrer().policy);
    p->WriteString16(e.GetTitle());
    p->WriteString(e.GetPageState().ToEncodedData());
    p->WriteBool(e.GetHasPostData());
    p->WriteString(e.GetOriginalRequestURL());
    p->WriteString(e.GetBaseURLForDataURL());
    p->WriteBool(e.GetIsOverridingUserAgent());
    p->WriteInt64(e.GetTimestamp());
    p->WriteInt(e.GetHttpStatusCode());
}

// Sizes as the pickle lays them out: a length word and the bytes padded
// to four.
size_t StringBytes(size_t length) { return 4 + ((length + 3) & ~static_cast<size_t>(3)); }

size_t EntryBytes(content::NavigationEntry& e)
{
    return StringBytes(e.GetURL().size()) + StringBytes(e.GetVirtualURL().size()) +
           StringBytes(e.GetReferrer().url.size()) + StringBytes(e.GetTitle().size() * 2) +
           StringBytes(e.GetPageState().ToEncodedData().size()) + StringBytes(e.GetOriginalRequestURL().size()) +
           StringBytes(e.GetBaseURLForDataURL().size()) + 6 * 4 + 8;
}

bool ReadEntry(base::PickleIterator* it, content::NavigationEntry* e, content::NavigationEntryRestoreContext* context)
{
    std::string page_state, original_url, base_url;
    // Items 1 to 3 are read in place: the page state carries the URL and
    // the referrer, and the virtual URL is kept only when it differs.
    const char *url = nullptr, *virtual_url = nullptr, *referrer = nullptr;
    size_t url_length = 0, virtual_length = 0, referrer_length = 0;
    int policy = 0, status = 0;
    std::u16string title;
    bool post = false, user_agent = false;
    int64_t timestamp = 0;
    if (!it->ReadData(&url, &url_length) || !it->ReadData(&virtual_url, &virtual_length) ||
        !it->ReadData(&referrer, &referrer_length) || !it->ReadInt(&policy) || !it->ReadString16(&title) ||
        !it->ReadString(&page_state) || !it->ReadBool(&post) || !it->ReadString(&original_url) ||
        !it->ReadString(&base_url) || !it->ReadBool(&user_agent) || !it->ReadInt64(&timestamp) ||
        !it->ReadInt(&status)) {
        return false;
    }
    e->SetTitle(std::move(title));
    if (policy < 0 || policy > content::kReferrerPolicyLast) policy = content::kReferrerPolicyDefault;
    // A page state sets the URL, the referrer and the frames.
    if (!page_state.empty()) {
        if (!e->SetPageState(content::PageState::CreateFromEncodedData(std::move(page_state)), context)) {
            e->SetReferrer({std::string(referrer, referrer_length), policy});
        }
    } else {
        e->SetPageState(content::PageState::CreateFromURL(e->GetURL()), nullptr);
        e->SetReferrer({std::string(referrer, referrer_length), policy});
    }
    if (virtual_length && e->GetURL().compare(0, std::string::npos, virtual_url, virtual_length) != 0) {
        e->SetVirtualURL(std::string(virtual_url, virtual_length));
    }
    e->SetMethod(post ? "POST" : "GET");
    e->SetOriginalRequestURL(std::move(original_url));
    e->SetBaseURLForDataURL(std::move(base_url));
    e->SetIsOverridingUserAgent(user_agent);
    e->SetTimestamp(timestamp);
    e->SetHttpStatusCode(status);
    return true;
}

}  // namespace

CefRefPtr<CefBinaryValue> NavigationStateSerializer::WriteNavigationEntries(content::NavigationController& controller)
{
    content::NavigationEntry* last = controller.GetLastCommittedEntry();
    if (!last || last->IsInitialEntry()) {
        LOG(ERROR) << "navigation controller invalid";
        return nullptr;
    }
    base::Pickle p;
    int count = controller.GetEntryCount();
    size_t bytes = 8;
    for (int i = 0; i < count; ++i) {
        if (content::NavigationEntry* e = controller.GetEntryAtIndex(i)) bytes += EntryBytes(*e);
    }
    p.Reserve(bytes);
    p.WriteInt(count);
    p.WriteInt(controller.GetLastCommittedEntryIndex());
    for (int i = 0; i < count; ++i) {
        content::NavigationEntry* e = controller.GetEntryAtIndex(i);
        if (e) WriteEntry(&p, *e);
    }
    return CefBinaryValue::Create(p.data(), p.size());
}

bool NavigationStateSerializer::RestoreNavigationEntries(content::NavigationController& controller,
                                                         CefRefPtr<CefBinaryValue> state)
{
    if (!state) {
        LOG(ERROR) << "web state is nullptr.";
        return false;
    }
    if (state->GetSize() == 0) {
        LOG(ERROR) << "web state size invalid.";
        return false;
    }
    // Read in place: the record stays alive in state meanwhile.
    base::PickleIterator it;
    int count = 0, index = 0;
    // An index below -1 would select nothing: refused like one past the end.
    if (!base::PickleIterator::OverRecord(state->GetRawData(), state->GetSize(), &it) || !it.ReadInt(&count) ||
        !it.ReadInt(&index) || index >= count || index < -1) {
        LOG(ERROR) << "web state size invalid.";
        return false;
    }
    content::NavigationEntryRestoreContext context;
    std::vector<std::unique_ptr<content::NavigationEntry>> entries;
    entries.reserve(std::min(static_cast<size_t>(count), it.RemainingBytes() / kMinEntryBytes));
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<content::NavigationEntry> entry = content::NavigationEntry::Create();
        if (!ReadEntry(&it, entry.get(), &context)) {
            LOG(ERROR) << "restore navigation entry failed.";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    controller.Restore(index, content::RestoreType::kRestored, &entries);
    controller.LoadIfNecessary();
    return true;
}
