/*
 * Builds a separate request context with its own key, in-memory preferences, proxy tracker, zoom
 * levels and visited links, and ties it to a persistent parent. The constructor creates the
 * request context first, because the key map, the services and the proxy tracker are all attached
 * to it; the destructor undoes these ties before the members go. Zoom changes flow one way, from
 * parent to this context, through two subscriptions. One lock covers the visited set and the two
 * preference getters. Code outside the class reaches the shared instance through
 * GlobalRequestContext or the C function at the end.
 */
#include "port/cef/libcef/browser/alloy/alloy_off_the_record_browser_context.h"

#include <openssl/rand.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "base/logging.h"
#include "components/keyed_service/keyed_service.h"
#include "pexa_application.h"

namespace {

constexpr char kVisitedLinks[] = "Visited Links";
constexpr char kPrintPreviewDisabled[] = "printing.print_preview_disabled";
constexpr char kMediaDeviceIdSalt[] = "media.device_id_salt";

std::unique_ptr<prefs::PrefService> MakeMemoryPrefs()
{
    // Each preference is registered before the service is built from the registry, the proxy
    // tracker's own ones included.
    prefs::PrefRegistrySimple registry;
    registry.RegisterBooleanPref(kPrintPreviewDisabled, false);
    registry.RegisterStringPref(kMediaDeviceIdSalt, "");
    PrefProxyConfigTracker::RegisterPrefs(&registry);
    auto service = std::make_unique<prefs::PrefService>(registry, std::string(), std::set<std::string>());
    unsigned char random[16];
    if (RAND_bytes(random, sizeof(random)) == 1) {
        static const char kHex[] = "0123456789abcdef";
        std::string salt;
        for (unsigned char byte : random) {
            // High half first, two characters a byte: 0xa7 adds "a7", so 16 bytes make a salt of
            // 32 characters.
            salt += kHex[byte >> 4];
            salt += kHex[byte & 15];
        }
        service->SetString(kMediaDeviceIdSalt, salt);
    } else {
        LOG(ERROR) << "no random bytes for the media device id salt";
    }
    return service;
}

// The key of a persistent context: made with its cache path the first time
// an off-the-record context is made from it, kept for the process (the
// persistent contexts live as long).
ProfileKey* PersistentKeyFor(CefRequestContext* context)
{
    static std::mutex lock;
    static auto* keys = new std::vector<std::unique_ptr<ProfileKey>>;
    // Held over lookup and creation, so two contexts made at once from the same parent cannot each
    // create a key for it.
    std::lock_guard<std::mutex> hold(lock);
    if (ProfileKey* key = SimpleKeyMap::GetInstance()->GetForBrowserContext(context)) return key;
    // The vector holds pointers, so keys already handed out stay valid when it grows.
    keys->push_back(std::make_unique<ProfileKey>(context ? context->GetCachePath().ToString() : std::string()));
    // Later calls for this parent find the key through the map and return above.
    SimpleKeyMap::GetInstance()->Associate(context, keys->back().get());
    return keys->back().get();
}

}  // namespace

AlloyOffTheRecordBrowserContext* AlloyOffTheRecordBrowserContext::GetInstance()
{
    // Made once and not deleted, so the destructor does not run for this instance.
    static AlloyOffTheRecordBrowserContext* context = new AlloyOffTheRecordBrowserContext(std::string());
    return context;
}

CefRefPtr<CefRequestContext> AlloyOffTheRecordBrowserContext::GlobalRequestContext()
{
    // Tested before GetInstance, which builds the context once for good: an early call would
    // otherwise fix one made without a running framework.
    if (!MIVO::Pexa::PexaApplication::IsCefInitialized()) {
        LOG(ERROR) << "Check failed: false. the off-the-record context needs an initialised framework";
        return nullptr;
    }
    return GetInstance()->request_context();
}

AlloyOffTheRecordBrowserContext::AlloyOffTheRecordBrowserContext(std::string cache_path,
                                                                 CefRefPtr<CefRequestContext> parent)
    : cache_path_(std::move(cache_path)),
      parent_(parent ? parent : CefRequestContext::GetGlobalContext()),
      prefs_(MakeMemoryPrefs())
{
    CefRequestContextSettings settings;
    settings.cache_path = cache_path_;
    request_context_ = CefRequestContext::CreateContext(settings);
    // The parent's key is fetched or made here, so it exists before the key that refers to it.
    profile_key_ = std::make_unique<ProfileKey>(cache_path_, PersistentKeyFor(parent_.get()));
    // Must come before the services are created, so that a service looking up the key of this
    // context finds it.
    SimpleKeyMap::GetInstance()->Associate(request_context_.get(), profile_key_.get());
    BrowserContextDependencyManager::GetInstance()->CreateBrowserContextServices(request_context_.get());
    if (!cache_path_.empty()) {
        // A missing file just leaves the set empty. No lock is needed, as no other thread can know
        // the object yet.
        std::ifstream in(visited_links_path());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) visited_.insert(line);
        }
    }
    proxy_config_tracker_ = std::make_unique<PrefProxyConfigTracker>(prefs_.get(), request_context_.get());
    profile_key_->SetPrefs(prefs_.get());
    TrackParentZoom();
}

AlloyOffTheRecordBrowserContext::~AlloyOffTheRecordBrowserContext()
{
    // Services go first, while the key and its map entry still exist for them to use.
    BrowserContextDependencyManager::GetInstance()->DestroyBrowserContextServices(request_context_.get());
    // Before the key is freed, or the map would be left with a dangling pointer.
    SimpleKeyMap::GetInstance()->Dissociate(request_context_.get());
    profile_key_.reset();
    // The tracker reads from prefs_, so it must let go of it before the members are destroyed.
    proxy_config_tracker_->DetachFromPrefService();
    // The parent outlives this context, but its callbacks must not.
    default_zoom_subscription_.reset();
    zoom_subscription_.reset();
}

bool AlloyOffTheRecordBrowserContext::IsPrintPreviewSupported()
{
    std::lock_guard<std::mutex> hold(lock_);
    return !prefs_->GetBoolean(kPrintPreviewDisabled);
}

std::string AlloyOffTheRecordBrowserContext::GetMediaDeviceIDSalt()
{
    std::lock_guard<std::mutex> hold(lock_);
    return prefs_->GetString(kMediaDeviceIdSalt);
}

content::HostZoomMap* AlloyOffTheRecordBrowserContext::host_zoom_map() const
{
    return content::HostZoomMap::GetForRequestContext(request_context_);
}

void AlloyOffTheRecordBrowserContext::TrackParentZoom()
{
    content::HostZoomMap* parent = content::HostZoomMap::GetForRequestContext(parent_);
    content::HostZoomMap* own = host_zoom_map();
    if (!parent || !own) return;
    // Starts from the parent's present levels, as the subscriptions below report later changes
    // only. The default level is set separately.
    own->CopyFrom(*parent);
    own->SetDefaultZoomLevel(parent->GetDefaultZoomLevel());
    // Both maps live as long as their request contexts, which this object holds.
    zoom_subscription_ = parent->AddZoomLevelChangedCallback([own](const content::HostZoomMap::ZoomLevelChange& change) {
        switch (change.mode) {
            case content::HostZoomMap::ZOOM_CHANGED_FOR_HOST:
                own->SetZoomLevelForHost(change.host, change.zoom_level);
                break;
            case content::HostZoomMap::ZOOM_CHANGED_FOR_SCHEME_AND_HOST:
                own->SetZoomLevelForHostAndScheme(change.scheme, change.host, change.zoom_level);
                break;
            // Other kinds of change stay with the parent.
            default:
                break;
        }
    });
    // The default level has its own callback, so both subscriptions are needed to follow the
    // parent and both must be reset in the destructor.
    default_zoom_subscription_ = parent->AddDefaultZoomLevelChangedCallback([own](double level) {
        own->SetDefaultZoomLevel(level);
    });
}

// Example: cache path "/data/otr" gives "/data/otr/Visited Links".
std::string AlloyOffTheRecordBrowserContext::visited_links_path() const
{
    return cache_path_.empty() ? std::string() : cache_path_ + "/" + kVisitedLinks;
}

void AlloyOffTheRecordBrowserContext::AddVisitedURLs(const std::vector<std::string>& urls)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> added;
    for (const std::string& url : urls) {
        // A URL holding a line break would be read back as two entries from the line-based file,
        // so it is skipped, as an empty one is.
        if (url.empty() || url.find('\n') != std::string::npos) continue;
        // Only URLs new to the set are written, so a repeated one, in this call or an earlier one,
        // adds no second line to the file.
        if (visited_.insert(url).second) added.push_back(url);
    }
    if (cache_path_.empty() || added.empty()) return;
    // Appends under the lock, so lines from two threads cannot mix.
    std::ofstream out(visited_links_path(), std::ios::app);
    for (const std::string& url : added) out << url << '\n';
}

bool AlloyOffTheRecordBrowserContext::IsVisited(const std::string& url)
{
    std::lock_guard<std::mutex> hold(lock_);
    return visited_.count(url) != 0;
}

CefRequestContext* cef_request_context_get_global_otrcontext()
{
    CefRefPtr<CefRequestContext> context = AlloyOffTheRecordBrowserContext::GlobalRequestContext();
    // Taken before the local smart pointer gives up its own reference at return. The caller must
    // release this one.
    if (context) context->AddRef();
    return context.get();
}
