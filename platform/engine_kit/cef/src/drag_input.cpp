// Drag and drop over the protocol: data the host drags into the page, and
// the page's own drags, intercepted and handed to the render handler.
#include "base/logging.h"
#include "include/cef_render_handler.h"
#include "kit/browser_host_core.h"
#include "kit/drag_protocol.h"

using devtools::Json;

namespace cef_kit {
namespace {

const std::string* StringField(const Json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end()) return nullptr;
    return it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

CefRefPtr<CefDragData> DragDataFromProtocol(const Json& data)
{
    if (!data.is_object()) return nullptr;
    CefRefPtr<CefDragData> drag = CefDragData::Create();
    auto items = data.find("items");
    if (items != data.end()) {
        if (!items->is_array() || items->size() > kMaxDragItems) return nullptr;
        for (const Json& item : *items) {
            if (!item.is_object()) return nullptr;
            const std::string* mime = StringField(item, "mimeType");
            const std::string* value = StringField(item, "data");
            if (!mime || !value) return nullptr;
            if (item.contains("title") && !item["title"].is_string()) return nullptr;
            if (item.contains("baseURL") && !item["baseURL"].is_string()) return nullptr;
            if (*mime == "text/plain") {
                drag->SetFragmentText(*value);
            } else if (*mime == "text/html") {
                drag->SetFragmentHtml(*value);
                if (const std::string* base = StringField(item, "baseURL")) drag->SetFragmentBaseURL(*base);
            } else if (*mime == "text/uri-list") {
                // The first URL of the list; lines starting with '#' are comments.
                size_t start = 0;
                while (start < value->size()) {
                    size_t end = value->find_first_of("\r\n", start);
                    std::string line = value->substr(start, end == std::string::npos ? std::string::npos : end - start);
                    if (!line.empty() && line[0] != '#') {
                        drag->SetLinkURL(line);
                        break;
                    }
                    if (end == std::string::npos) break;
                    start = end + 1;
                }
                if (const std::string* title = StringField(item, "title")) drag->SetLinkTitle(*title);
            }
        }
    }
    auto files = data.find("files");
    if (files != data.end()) {
        if (!files->is_array() || files->size() > kMaxDragItems) return nullptr;
        for (const Json& file : *files) {
            if (!file.is_string()) return nullptr;
            const std::string& path = file.get_ref<const std::string&>();
            if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
            size_t slash = path.find_last_of('/');
            drag->AddFile(path, slash == std::string::npos ? path : path.substr(slash + 1));
        }
    }
    auto mask = data.find("dragOperationsMask");
    if (mask != data.end() && !mask->is_number_integer()) return nullptr;
    drag->SetReadOnly(true);
    return drag;
}

Json DragDataToProtocol(CefRefPtr<CefDragData> data, int operations_mask)
{
    Json items = Json::array();
    Json files = Json::array();
    if (data) {
        std::string text = data->GetFragmentText().ToString();
        std::string html = data->GetFragmentHtml().ToString();
        std::string link = data->GetLinkURL().ToString();
        if (!text.empty()) items.push_back({{"mimeType", "text/plain"}, {"data", text}});
        if (!html.empty()) {
            items.push_back({{"mimeType", "text/html"},
                             {"data", html},
                             {"baseURL", data->GetFragmentBaseURL().ToString()}});
        }
        if (!link.empty()) {
            items.push_back({{"mimeType", "text/uri-list"}, {"data", link}, {"title", data->GetLinkTitle().ToString()}});
        }
        std::vector<CefString> paths;
        data->GetFilePaths(paths);
        for (const CefString& path : paths) files.push_back(path.ToString());
    }
    // The protocol's mask: copy 1, link 2, move 16 (every one for -1).
    Json out = {{"items", items}, {"dragOperationsMask", operations_mask < 0 ? (1 | 2 | 16) : (operations_mask & 0xFF)}};
    if (!files.empty()) out["files"] = files;
    return out;
}

}  // namespace cef_kit

void CefBrowserHostCore::DragTargetDragEnter(CefRefPtr<CefDragData> drag_data, const CefMouseEvent& event,
                                             CefDragOperationsMask allowed_ops)
{
    target_drag_ = cef_kit::DragDataToProtocol(drag_data, allowed_ops);
    Send("Input.dispatchDragEvent", {{"type", "dragEnter"}, {"x", event.x}, {"y", event.y}, {"data", target_drag_}});
}

void CefBrowserHostCore::DragTargetDragOver(const CefMouseEvent& event, CefDragOperationsMask allowed_ops)
{
    Json data = target_drag_;
    data["dragOperationsMask"] = allowed_ops < 0 ? (1 | 2 | 16) : (allowed_ops & 0xFF);
    Send("Input.dispatchDragEvent", {{"type", "dragOver"}, {"x", event.x}, {"y", event.y}, {"data", data}});
}

void CefBrowserHostCore::DragTargetDragLeave()
{
    Send("Input.dispatchDragEvent", {{"type", "dragCancel"}, {"x", 0}, {"y", 0}, {"data", target_drag_}});
}

void CefBrowserHostCore::DragTargetDrop(const CefMouseEvent& event)
{
    Send("Input.dispatchDragEvent", {{"type", "drop"}, {"x", event.x}, {"y", event.y}, {"data", target_drag_}});
}

void CefBrowserHostCore::DragSourceEndedAt(int x, int y, CefDragOperationsMask)
{
    if (source_drag_.is_null()) return;
    // Dropped where it ended (on the page when there), then over.
    Send("Input.dispatchDragEvent", {{"type", "drop"}, {"x", x}, {"y", y}, {"data", source_drag_}});
    source_drag_ = Json();
}

void CefBrowserHostCore::DragSourceSystemDragEnded()
{
    if (source_drag_.is_null()) return;
    Send("Input.dispatchDragEvent", {{"type", "dragCancel"}, {"x", 0}, {"y", 0}, {"data", source_drag_}});
    source_drag_ = Json();
}

void CefBrowserHostCore::HandleDragIntercepted(const Json& params)
{
    Json data = params.contains("data") ? params["data"] : Json();
    CefRefPtr<CefDragData> drag = cef_kit::DragDataFromProtocol(data);
    if (!drag) {
        LOG(ERROR) << "malformed intercepted drag";
        return;
    }
    source_drag_ = data;
    int mask = data.value("dragOperationsMask", 1);
    CefRefPtr<CefRenderHandler> handler = render_handler();
    bool started = handler && handler->StartDragging(browser_, drag, mask, last_mouse_.x, last_mouse_.y);
    if (!started) DragSourceSystemDragEnded();
}
