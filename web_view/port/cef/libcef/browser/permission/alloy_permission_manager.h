// The permission controller delegate of every browser context of the
// engine: grants some kinds at once, asks the host for the others through
// the frame's browser host, merges a request with an identical one already
// waiting, and fans one answer out to every waiting request of the same
// origin and kind.
#ifndef CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_PERMISSION_MANAGER_H_
#define CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_PERMISSION_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/browser/permission_controller_delegate.h"
#include "include/cef_browser.h"

class CefBrowserHostCore;

class AlloyPermissionManager : public content::PermissionControllerDelegate {
public:
    using PermissionType = blink::PermissionType;
    using PermissionStatus = blink::mojom::PermissionStatus;

    // Every browser context's delegate, and every browser's permission
    // objects from its creation on.
    static void Install();

    AlloyPermissionManager();
    ~AlloyPermissionManager() override;

    void RequestPermission(PermissionType permission, const content::RenderFrameHostRef& frame,
                           const std::string& requesting_origin, bool user_gesture,
                           std::function<void(PermissionStatus)> callback);
    void RequestPermissions(const std::vector<PermissionType>& permissions, const content::RenderFrameHostRef& frame,
                            const std::string& requesting_origin, bool user_gesture,
                            StatusesCallback callback) override;
    PermissionStatus GetPermissionStatus(PermissionType permission, const std::string& requesting_origin,
                                         const std::string& embedding_origin) override;

    size_t pending_requests() const { return pending_.size(); }

private:
    struct PendingRequest {
        std::vector<PermissionType> permissions;
        CefRefPtr<CefBrowserHostCore> frame_host;
        std::string frame_id;
        std::string origin;
        StatusesCallback callback;
        std::vector<PermissionStatus> results;
        std::map<PermissionType, size_t> index;
        std::set<PermissionType> answered;
        bool cancelled = false;
        bool Has(PermissionType p) const { return index.count(p) != 0; }
        bool Done() const { return answered.size() == index.size(); }
        void Set(PermissionType p, PermissionStatus s)
        {
            results[index.at(p)] = s;
            answered.insert(p);
        }
    };
    void Ask(int request_id, PermissionType permission);
    void OnPermissionRequestResponse(int request_id, PermissionType permission, bool allowed);
    void FinishIfDone(int request_id);
    bool ClipboardGatePasses();

    std::map<int, std::unique_ptr<PendingRequest>> pending_;
    int next_id_ = 1;
    std::shared_ptr<AlloyPermissionManager*> weak_self_;
};

#endif
