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

bool ReadEntry(base::PickleIterator* it, content::NavigationEntry* e, content::NavigationEntryRestoreContext* context)
{
    std::string virtual_url, referrer, page_state, original_url, base_url;
    const char* url = nullptr;  // item 1 is read and not used: the page state carries the URL
    size_t url_length = 0;
    int policy = 0, status = 0;
    std::u16string title;
    bool post = false, user_agent = false;
    int64_t timestamp = 0;
    if (!it->ReadData(&url, &url_length) || !it->ReadString(&virtual_url) || !it->ReadString(&referrer) ||
        !it->ReadInt(&policy) || !it->ReadString16(&title) || !it->ReadString(&page_state) ||
        !it->ReadBool(&post) || !it->ReadString(&original_url) || !it->ReadString(&base_url) ||
        !it->ReadBool(&user_agent) || !it->ReadInt64(&timestamp) || !it->ReadInt(&status)) {
        return false;
    }
    e->SetURL("");
    if (!virtual_url.empty()) e->SetVirtualURL(std::move(virtual_url));
    e->SetTitle(std::move(title));
    if (policy < 0 || policy > content::kReferrerPolicyLast) policy = content::kReferrerPolicyDefault;
    content::Referrer ref{std::move(referrer), policy};
    // A page state sets the URL, the referrer and the frames.
    if (!page_state.empty()) {
        e->SetReferrer(ref);
        e->SetPageState(content::PageState::CreateFromEncodedData(std::move(page_state)), context);
    } else {
        e->SetPageState(content::PageState::CreateFromURL(e->GetURL()), nullptr);
        e->SetReferrer(ref);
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
    std::vector<uint8_t> bytes(state->GetSize());
    state->GetData(bytes.data(), bytes.size(), 0);
    base::Pickle pickle(bytes.data(), bytes.size());
    base::PickleIterator it(pickle);
    int count = 0, index = 0;
    // An index below -1 would select nothing: refused like one past the end.
    if (!pickle.is_valid() || !it.ReadInt(&count) || !it.ReadInt(&index) || index >= count || index < -1) {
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
