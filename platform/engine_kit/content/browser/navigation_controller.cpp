#include "content/browser/navigation_controller.h"

#include <chrono>

#include "base/logging.h"
#include "base/pickle.h"
#include "include/cef_string.h"
#include "kit/browser_host_core.h"
#include "url/scheme_url_map.h"

namespace content {

using devtools::Json;

namespace {

const char* const kPolicyNames[] = {"unsafe-url",
                                    "",  // the default: the browser's own choice
                                    "no-referrer-when-downgrade",
                                    "no-referrer",
                                    "origin",
                                    "origin-when-cross-origin",
                                    "strict-origin-when-cross-origin",
                                    "same-origin",
                                    "strict-origin"};

// Microseconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochOffsetUs = INT64_C(11644473600) * 1000000;

int64_t FromWallTime(double seconds) { return static_cast<int64_t>(seconds * 1e6) + kUnixEpochOffsetUs; }

int64_t Now()
{
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count() + kUnixEpochOffsetUs;
}

constexpr int kPageStateVersion = 1;
constexpr int kMaxFrameDepth = 32;

void WriteFrame(base::Pickle* p, const FrameState& f)
{
    p->WriteString(f.url);
    p->WriteString(f.target);
    p->WriteString(f.referrer.url);
    p->WriteInt(f.referrer.policy);
    p->WriteInt64(f.item_sequence_number);
    p->WriteInt(static_cast<int>(f.children.size()));
    for (const FrameState& child : f.children) WriteFrame(p, child);
}

bool ReadFrame(base::PickleIterator* it, FrameState* f, int depth)
{
    int children = 0;
    if (depth > kMaxFrameDepth || !it->ReadString(&f->url) || !it->ReadString(&f->target) ||
        !it->ReadString(&f->referrer.url) || !it->ReadInt(&f->referrer.policy) ||
        !it->ReadInt64(&f->item_sequence_number) || !it->ReadInt(&children) || children < 0) {
        return false;
    }
    // Every frame takes at least 28 bytes: no reserving beyond what remains.
    if (static_cast<size_t>(children) > it->RemainingBytes() / 28) return false;
    f->children.resize(static_cast<size_t>(children));
    for (FrameState& child : f->children) {
        if (!ReadFrame(it, &child, depth + 1)) return false;
    }
    return true;
}

void ChildFrames(const Json& tree, std::vector<FrameState>* out, int depth)
{
    if (depth > kMaxFrameDepth || !tree.contains("childFrames") || !tree["childFrames"].is_array()) return;
    for (const Json& child : tree["childFrames"]) {
        if (!child.contains("frame")) continue;
        FrameState f;
        f.url = url::MapFromBrowser(child["frame"].value("url", ""));
        f.target = child["frame"].value("name", "");
        ChildFrames(child, &f.children, depth + 1);
        out->push_back(std::move(f));
    }
}

}  // namespace

int ReferrerPolicyFromName(const std::string& name)
{
    for (int i = 0; i <= kReferrerPolicyLast; ++i) {
        if (i != kReferrerPolicyDefault && name == kPolicyNames[i]) return i;
    }
    return kReferrerPolicyDefault;
}

std::string ReferrerPolicyName(int policy)
{
    return policy >= 0 && policy <= kReferrerPolicyLast ? kPolicyNames[policy] : "";
}

std::shared_ptr<const FrameState> NavigationEntryRestoreContext::Share(FrameState frame)
{
    if (frame.item_sequence_number == 0) return std::make_shared<FrameState>(std::move(frame));
    std::shared_ptr<const FrameState>& shared = items_[frame.item_sequence_number];
    if (!shared) shared = std::make_shared<FrameState>(std::move(frame));
    return shared;
}

PageState PageState::CreateFromURL(const std::string& url)
{
    FrameState top;
    top.url = url;
    return CreateFromFrame(top);
}

PageState PageState::CreateFromFrame(const FrameState& top)
{
    base::Pickle p;
    p.WriteInt(kPageStateVersion);
    WriteFrame(&p, top);
    PageState state;
    state.data_.assign(static_cast<const char*>(p.data()), p.size());
    return state;
}

PageState PageState::CreateFromEncodedData(std::string data)
{
    PageState state;
    state.data_ = std::move(data);
    return state;
}

bool PageState::Decode(FrameState* top) const
{
    base::PickleIterator it;
    int version = 0;
    *top = FrameState();
    return base::PickleIterator::OverRecord(data_.data(), data_.size(), &it) && it.ReadInt(&version) &&
           version == kPageStateVersion && ReadFrame(&it, top, 0);
}

namespace {

// The top frame of a page state without child frames, its strings left in
// the encoded data.
struct SingleFrame {
    const char* url = nullptr;
    size_t url_length = 0;
    const char* referrer = nullptr;
    size_t referrer_length = 0;
    int policy = kReferrerPolicyDefault;
};

// True when data is a valid page state whose top frame has no children;
// false (decode it whole then) otherwise.
bool ReadSingleFrame(const std::string& data, SingleFrame* frame)
{
    base::PickleIterator it;
    int version = 0, children = -1;
    const char* target = nullptr;
    size_t target_length = 0;
    int64_t item_sequence_number = 0;
    return base::PickleIterator::OverRecord(data.data(), data.size(), &it) && it.ReadInt(&version) &&
           version == kPageStateVersion && it.ReadData(&frame->url, &frame->url_length) &&
           it.ReadData(&target, &target_length) && it.ReadData(&frame->referrer, &frame->referrer_length) &&
           it.ReadInt(&frame->policy) && it.ReadInt64(&item_sequence_number) && it.ReadInt(&children) &&
           children == 0;
}

}  // namespace

bool NavigationEntry::SetPageState(PageState state, NavigationEntryRestoreContext* context)
{
    page_state_ = std::move(state);
    // Most history items are one frame: taken straight from the data, with
    // no frame tree built (this runs for every entry of a restore).
    SingleFrame single;
    if (ReadSingleFrame(page_state_.ToEncodedData(), &single)) {
        url_.assign(single.url, single.url_length);
        referrer_.url.assign(single.referrer, single.referrer_length);
        referrer_.policy = single.policy;
        frame_.reset();
        return true;
    }
    FrameState top;
    if (!page_state_.Decode(&top)) return false;
    url_ = std::move(top.url);
    referrer_ = std::move(top.referrer);
    // Only a frame tree below the top is worth sharing between entries.
    frame_.reset();
    if (!top.children.empty()) {
        frame_ = context ? context->Share(std::move(top)) : std::make_shared<FrameState>(std::move(top));
    }
    return true;
}

NavigationController::NavigationController(CefBrowserHostCore* host) : host_(host) {}
NavigationController::~NavigationController() = default;

void NavigationController::Refresh(const devtools::Reply* read)
{
    if (!host_ || (!dirty_ && !committed_.waiting)) return;
    dirty_ = false;
    devtools::Reply own;
    if (!read) own = host_->CallNavigationHistory();
    const devtools::Reply& r = read ? *read : own;
    if (!r.ok) {
        LOG(WARNING) << "navigation history not available: " << r.error;
        dirty_ = true;
        return;
    }
    std::vector<int> ids;
    std::vector<std::pair<std::string, std::string>> items;  // url, title
    int current = r.result.value("currentIndex", -1);
    if (r.result.contains("entries") && r.result["entries"].is_array()) {
        for (const Json& e : r.result["entries"]) {
            ids.push_back(e.value("id", 0));
            items.emplace_back(url::MapFromBrowser(e.value("url", "")), e.value("title", ""));
        }
    }
    // The blank page the target starts with is the kit's own, not history.
    bool initial_only = items.size() == 1 && items[0].first == "about:blank" && records_.count(ids[0]) == 0;
    if (items.size() > 1 && items[0].first == "about:blank" && records_.count(ids[0]) == 0) {
        ids.erase(ids.begin());
        items.erase(items.begin());
        --current;
    }
    entries_.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        std::unique_ptr<NavigationEntry> entry = NavigationEntry::Create();
        auto found = records_.find(ids[i]);
        Record record = found != records_.end() ? found->second : Record();
        FrameState top;
        top.url = items[i].first;
        top.referrer = {record.referrer, record.policy};
        top.item_sequence_number = ids[i];
        top.children = record.children;
        entry->SetPageState(PageState::CreateFromFrame(top), nullptr);
        entry->SetTitle(CefString(items[i].second).ToString16());
        entry->SetMethod(record.method);
        entry->SetOriginalRequestURL(record.original_url.empty() ? items[i].first : record.original_url);
        entry->SetTimestamp(record.timestamp);
        entry->SetHttpStatusCode(record.status);
        entry->GetFavicon() = record.favicon;
        entry->set_initial(initial_only);
        entries_.push_back(std::move(entry));
    }
    ids_ = ids;
    current_ = current;
    AttachCommitted();
}

void NavigationController::OnMainFrameCommitted(const std::string& loader_id, const std::string& url,
                                                bool same_document, const devtools::Reply* read)
{
    committed_ = {loader_id, url, same_document, true, 0};
    dirty_ = true;
    Refresh(read);
}

void NavigationController::OnMainFrameNavigated(const std::string& loader_id, const std::string& url,
                                                const devtools::Reply& history)
{
    if (host_) OnMainFrameCommitted(loader_id, url, false, &history);
}

void NavigationController::AttachCommitted()
{
    // The history can trail the commit event for a moment: the record goes
    // to the current entry once that shows the committed URL.
    if (!committed_.waiting) return;
    bool shown = current_ >= 0 && current_ < static_cast<int>(ids_.size()) &&
                 entries_[static_cast<size_t>(current_)]->GetURL() == committed_.url;
    if (!shown && ++committed_.tries < 20) return;
    committed_.waiting = false;
    if (!shown) {
        LOG(WARNING) << "navigation entry of " << committed_.url << " not in the history";
        if (replay_next_ >= 0) ReplayNext();
        return;
    }
    int id = ids_[static_cast<size_t>(current_)];
    Record& record = records_[id];
    auto found = pending_.find(committed_.loader_id);
    if (!committed_.same_document && found != pending_.end()) {
        record = found->second;
        pending_.erase(found);
    } else if (committed_.same_document) {
        // Same document: no request; the document's own status stays.
        record.method = "GET";
        record.original_url.clear();
        record.timestamp = Now();
        if (record.status == 0 && current_ > 0) {
            auto before = records_.find(ids_[static_cast<size_t>(current_ - 1)]);
            if (before != records_.end()) record.status = before->second.status;
        }
    }
    Record attached = record;
    NavigationEntry& e = *entries_[static_cast<size_t>(current_)];
    e.SetMethod(attached.method);
    if (!attached.original_url.empty()) e.SetOriginalRequestURL(attached.original_url);
    e.SetTimestamp(attached.timestamp);
    e.SetHttpStatusCode(attached.status);
    FrameState top;
    top.url = e.GetURL();
    top.referrer = {attached.referrer, attached.policy};
    top.item_sequence_number = id;
    e.SetPageState(PageState::CreateFromFrame(top), nullptr);
    if (replay_next_ >= 0) ReplayNext();
}

void NavigationController::OnProtocolEvent(const devtools::Message& message)
{
    if (!host_) return;
    const std::string& m = message.method;
    const Json& p = message.body;
    const std::string& top = host_->target_id();
    if (m == "Network.requestWillBeSent") {
        if (p.value("type", "") != "Document" || p.value("frameId", "") != top || !p.contains("request")) return;
        std::string loader = p.value("loaderId", "");
        const Json& request = p["request"];
        if (pending_.size() >= 64) pending_.erase(pending_.begin());
        Record& record = pending_[loader];
        bool redirect = p.contains("redirectResponse");
        if (!redirect) {
            record = Record();
            record.original_url = url::MapFromBrowser(request.value("url", ""));
            record.method = request.value("method", "GET");
            record.policy = ReferrerPolicyFromName(request.value("referrerPolicy", ""));
            record.timestamp = FromWallTime(p.value("wallTime", 0.0));
            if (request.contains("headers") && request["headers"].is_object()) {
                for (auto it = request["headers"].begin(); it != request["headers"].end(); ++it) {
                    if (it.value().is_string() && (it.key() == "Referer" || it.key() == "referer")) {
                        record.referrer = url::MapFromBrowser(it.value().get<std::string>());
                    }
                }
            }
        }
    } else if (m == "Network.responseReceived") {
        if (p.value("type", "") != "Document" || p.value("frameId", "") != top || !p.contains("response")) return;
        auto found = pending_.find(p.value("loaderId", ""));
        if (found != pending_.end()) found->second.status = p["response"].value("status", 0);
    } else if (m == "Page.navigatedWithinDocument") {
        if (p.value("frameId", "") == top) OnMainFrameCommitted("", url::MapFromBrowser(p.value("url", "")), true);
    } else if (m == "Page.loadEventFired") {
        // The titles are read when the entries are asked for; the current
        // entry is known since its commit.
        dirty_ = true;
        if (committed_.waiting) Refresh();
        if (current_ < 0 || current_ >= static_cast<int>(ids_.size())) return;
        int id = ids_[static_cast<size_t>(current_)];
        NavigationController* self = this;
        CefRefPtr<CefBrowserHostCore> host(host_);
        host_->Send("Page.getFrameTree", Json::object(), [self, host, id](devtools::Reply r) {
            if (!r.ok || host->is_closed() || !r.result.contains("frameTree")) return;
            auto found = self->records_.find(id);
            if (found == self->records_.end()) return;
            found->second.children.clear();
            ChildFrames(r.result["frameTree"], &found->second.children, 0);
            self->dirty_ = true;
        });
    } else if (m == "Target.targetInfoChanged" || m == "Page.domContentEventFired") {
        dirty_ = true;
    }
}

NavigationEntry* NavigationController::Entry(int index)
{
    if (!host_) {
        return index >= 0 && index < static_cast<int>(restored_.size()) ? restored_[static_cast<size_t>(index)].get()
                                                                         : nullptr;
    }
    Refresh();
    return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(index)].get()
                                                                   : nullptr;
}

int NavigationController::GetEntryCount()
{
    if (!host_) return static_cast<int>(restored_.size());
    Refresh();
    return static_cast<int>(entries_.size());
}

int NavigationController::GetLastCommittedEntryIndex()
{
    if (!host_) return restored_index_;
    Refresh();
    return current_;
}

NavigationEntry* NavigationController::GetEntryAtIndex(int index) { return Entry(index); }

NavigationEntry* NavigationController::GetLastCommittedEntry() { return Entry(GetLastCommittedEntryIndex()); }

void NavigationController::SetLastCommittedFavicon(const FaviconStatus& favicon)
{
    NavigationEntry* entry = GetLastCommittedEntry();
    if (!entry || entry->IsInitialEntry()) return;
    entry->GetFavicon() = favicon;
    int index = GetLastCommittedEntryIndex();
    if (index >= 0 && index < static_cast<int>(ids_.size())) records_[ids_[static_cast<size_t>(index)]].favicon = favicon;
}

void NavigationController::Restore(int selected_index, RestoreType, std::vector<std::unique_ptr<NavigationEntry>>* entries)
{
    restored_.reserve(restored_.size() + entries->size());
    if (!host_) {
        for (auto& e : *entries) restored_.push_back(std::move(e));
        restored_index_ = selected_index;
        entries->clear();
        return;
    }
    restored_.clear();
    for (auto& e : *entries) restored_.push_back(std::move(e));
    entries->clear();
    restored_index_ = selected_index;
    Refresh();
    bool initial = entries_.empty() || (entries_.size() == 1 && entries_[0]->IsInitialEntry());
    replay_base_ = initial ? 0 : static_cast<int>(entries_.size());
}

void NavigationController::LoadIfNecessary()
{
    if (!host_ || restored_.empty() || replay_next_ >= 0) return;
    replay_next_ = 0;
    ReplayNext();
}

void NavigationController::ReplayNext()
{
    if (replay_next_ < static_cast<int>(restored_.size())) {
        const NavigationEntry& e = *restored_[static_cast<size_t>(replay_next_++)];
        // Entries restored with an empty URL show the blank page.
        std::string url = e.GetURL().empty() ? "about:blank" : url::MapToBrowser(e.GetURL());
        Json params = {{"url", url}};
        if (!e.GetReferrer().url.empty()) {
            params["referrer"] = url::MapToBrowser(e.GetReferrer().url);
            std::string policy = ReferrerPolicyName(e.GetReferrer().policy);
            if (!policy.empty()) params["referrerPolicy"] = policy;
        }
        host_->Send("Page.navigate", params);
        return;
    }
    // All replayed: select the entry at the index.
    // An index of -1 selects the first entry.
    int target = replay_base_ + (restored_index_ < 0 ? 0 : restored_index_);
    replay_next_ = -1;
    restored_.clear();
    Refresh();
    if (target >= 0 && target < static_cast<int>(ids_.size()) && target != current_) {
        host_->Send("Page.navigateToHistoryEntry", {{"entryId", ids_[static_cast<size_t>(target)]}});
    }
}

}  // namespace content
