// The kit's navigation entries of one page. The browser keeps only URL,
// title and transition per history entry, so the rest of an entry's record
// (referrer, method, first request URL, status, time) is kept from the main
// frame's Page and Network events. A restore replays the entries: each is
// navigated in turn, then the entry at the index is selected. Form and
// scroll state are not restored, and an entry that was posted is replayed
// as GET.
#ifndef ENGINE_KIT_CONTENT_BROWSER_NAVIGATION_CONTROLLER_H
#define ENGINE_KIT_CONTENT_BROWSER_NAVIGATION_CONTROLLER_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/browser/favicon.h"
#include "devtools/connection.h"
#include "devtools/message.h"

class CefBrowserHostCore;

namespace content {

// Referrer policies in the kit's numbering.
enum ReferrerPolicy {
    kReferrerPolicyAlways = 0,
    kReferrerPolicyDefault = 1,
    kReferrerPolicyNoReferrerWhenDowngrade = 2,
    kReferrerPolicyNever = 3,
    kReferrerPolicyOrigin = 4,
    kReferrerPolicyOriginWhenCrossOrigin = 5,
    kReferrerPolicyStrictOriginWhenCrossOrigin = 6,
    kReferrerPolicySameOrigin = 7,
    kReferrerPolicyStrictOrigin = 8,
    kReferrerPolicyLast = kReferrerPolicyStrictOrigin,
};
// The browser's policy names ("strict-origin-when-cross-origin", ...) and back.
int ReferrerPolicyFromName(const std::string& name);
std::string ReferrerPolicyName(int policy);

struct Referrer {
    std::string url;
    int policy = kReferrerPolicyDefault;
};

// One frame of a history item: what the page state carries.
struct FrameState {
    std::string url;
    std::string target;  // the frame's name
    Referrer referrer;
    int64_t item_sequence_number = 0;  // frames of one history item share it
    std::vector<FrameState> children;
};

// Lets entries whose page states name the same history item share it.
class NavigationEntryRestoreContext {
public:
    std::shared_ptr<const FrameState> Share(FrameState frame);

private:
    std::map<int64_t, std::shared_ptr<const FrameState>> items_;
};

// The encoded page state: a kit pickle of a version (1) and the frame tree,
// each frame as url, target, referrer url, referrer policy, item sequence
// number, child count, children.
class PageState {
public:
    PageState() = default;
    static PageState CreateFromURL(const std::string& url);
    static PageState CreateFromFrame(const FrameState& top);
    static PageState CreateFromEncodedData(std::string data);
    const std::string& ToEncodedData() const { return data_; }
    bool IsValid() const { return !data_.empty(); }
    // The decoded frame tree; false (top then partly filled) when the data
    // is not a page state.
    bool Decode(FrameState* top) const;

private:
    std::string data_;
};

struct FaviconStatus {
    bool valid = false;
    std::string url;
    int width = 0, height = 0;
    std::shared_ptr<const IconBitmap> image;
};

class NavigationEntry {
public:
    static std::unique_ptr<NavigationEntry> Create() { return std::unique_ptr<NavigationEntry>(new NavigationEntry); }

    const std::string& GetURL() const { return url_; }
    void SetURL(std::string url) { url_ = std::move(url); }
    // The display URL: the URL itself when none of its own is set.
    const std::string& GetVirtualURL() const { return virtual_url_.empty() ? url_ : virtual_url_; }
    void SetVirtualURL(std::string url) { virtual_url_ = std::move(url); }
    const Referrer& GetReferrer() const { return referrer_; }
    void SetReferrer(const Referrer& referrer) { referrer_ = referrer; }
    const std::u16string& GetTitle() const { return title_; }
    void SetTitle(std::u16string title) { title_ = std::move(title); }
    // The page state; setting a decodable one also sets the URL and the
    // referrer from its top frame (shared through the context when given)
    // and answers true.
    const PageState& GetPageState() const { return page_state_; }
    bool SetPageState(PageState state, NavigationEntryRestoreContext* context);
    const std::string& GetMethod() const { return method_; }
    void SetMethod(const std::string& method) { method_ = method; }
    bool GetHasPostData() const { return method_ == "POST"; }
    const std::string& GetOriginalRequestURL() const { return original_request_url_; }
    void SetOriginalRequestURL(std::string url) { original_request_url_ = std::move(url); }
    const std::string& GetBaseURLForDataURL() const { return base_url_for_data_url_; }
    void SetBaseURLForDataURL(std::string url) { base_url_for_data_url_ = std::move(url); }
    bool GetIsOverridingUserAgent() const { return overriding_user_agent_; }
    void SetIsOverridingUserAgent(bool on) { overriding_user_agent_ = on; }
    // Microseconds since 1601-01-01 00:00 UTC.
    int64_t GetTimestamp() const { return timestamp_; }
    void SetTimestamp(int64_t timestamp) { timestamp_ = timestamp; }
    int GetHttpStatusCode() const { return http_status_code_; }
    void SetHttpStatusCode(int status) { http_status_code_ = status; }
    FaviconStatus& GetFavicon() { return favicon_; }
    // The blank entry every new page starts with.
    bool IsInitialEntry() const { return initial_; }
    void set_initial(bool initial) { initial_ = initial; }
    // The frames below the top one (null without any), shared between the
    // entries of one history item.
    std::shared_ptr<const FrameState> frame() const { return frame_; }

private:
    NavigationEntry() = default;
    std::string url_, virtual_url_;
    Referrer referrer_;
    std::u16string title_;
    PageState page_state_;
    std::shared_ptr<const FrameState> frame_;
    std::string method_ = "GET";
    std::string original_request_url_, base_url_for_data_url_;
    bool overriding_user_agent_ = false;
    int64_t timestamp_ = 0;
    int http_status_code_ = 0;
    FaviconStatus favicon_;
    bool initial_ = false;
};

enum class RestoreType { kRestored };

class NavigationController {
public:
    // host null: a controller without a page (entries restored into it are
    // only kept).
    explicit NavigationController(CefBrowserHostCore* host);
    ~NavigationController();

    int GetEntryCount();
    int GetLastCommittedEntryIndex();
    NavigationEntry* GetEntryAtIndex(int index);
    NavigationEntry* GetLastCommittedEntry();
    // Marks the last committed entry's favicon; kept while the entry is.
    void SetLastCommittedFavicon(const FaviconStatus& favicon);
    // Takes the entries; they are appended after the real history (the
    // initial entry is dropped) with the one at selected_index current.
    void Restore(int selected_index, RestoreType type, std::vector<std::unique_ptr<NavigationEntry>>* entries);
    // Starts loading restored entries that were not loaded yet.
    void LoadIfNecessary();
    // Whether a restore is still replaying its entries.
    bool IsRestoring() const { return replay_next_ >= 0; }

    // The page's events, before the page handles them (UI thread).
    void OnProtocolEvent(const devtools::Message& message);
    // The page's main frame committed a new document; history is the page's
    // read of the browser's history at that commit (UI thread).
    void OnMainFrameNavigated(const std::string& loader_id, const std::string& url, const devtools::Reply& history);
    // The page went away: no more commands.
    void DetachHost() { host_ = nullptr; }

private:
    struct Record {  // what the browser's history lacks, per history entry id
        std::string original_url, method = "GET", referrer;
        int policy = kReferrerPolicyDefault;
        int64_t timestamp = 0;
        int status = 0;
        std::vector<FrameState> children;
        FaviconStatus favicon;
    };
    // Reads the history again if it may have changed; read, when given, is
    // a read the page already made.
    void Refresh(const devtools::Reply* read = nullptr);
    void OnMainFrameCommitted(const std::string& loader_id, const std::string& url, bool same_document,
                              const devtools::Reply* read = nullptr);
    void AttachCommitted();
    struct Committed {
        std::string loader_id, url;
        bool same_document = false;
        bool waiting = false;  // not yet in the history
        int tries = 0;
    };
    Committed committed_;
    void ReplayNext();
    NavigationEntry* Entry(int index);

    CefBrowserHostCore* host_;
    bool dirty_ = true;
    std::vector<std::unique_ptr<NavigationEntry>> entries_;
    std::vector<int> ids_;
    int current_ = -1;
    std::map<int, Record> records_;
    std::map<std::string, Record> pending_;  // main-frame document requests by loader id
    // Restored entries: kept (no page) or replayed one at a time.
    std::vector<std::unique_ptr<NavigationEntry>> restored_;
    int restored_index_ = -1;
    int replay_next_ = -1;
    int replay_base_ = 0;  // entries of the real history before the replayed ones
};

}  // namespace content

#endif
