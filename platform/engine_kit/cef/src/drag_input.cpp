// Drag and drop over the protocol: data the host drags into the page, and
// the page's own drags, intercepted and handed to the render handler.
#include "base/logging.h"
#include "include/cef_render_handler.h"
#include "kit/browser_host_core.h"
#include "content/frame_decoder.h"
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
    Send("Input.dispatchDragEvent", {{"type", "dragEnter"}, {"x", PageCoordinate(event.x)}, {"y", PageCoordinate(event.y)}, {"data", target_drag_}});
}

void CefBrowserHostCore::DragTargetDragOver(const CefMouseEvent& event, CefDragOperationsMask allowed_ops)
{
    Json data = target_drag_;
    data["dragOperationsMask"] = allowed_ops < 0 ? (1 | 2 | 16) : (allowed_ops & 0xFF);
    Send("Input.dispatchDragEvent", {{"type", "dragOver"}, {"x", PageCoordinate(event.x)}, {"y", PageCoordinate(event.y)}, {"data", data}});
}

void CefBrowserHostCore::DragTargetDragLeave()
{
    Send("Input.dispatchDragEvent", {{"type", "dragCancel"}, {"x", 0}, {"y", 0}, {"data", target_drag_}});
}

void CefBrowserHostCore::DragTargetDrop(const CefMouseEvent& event)
{
    Send("Input.dispatchDragEvent", {{"type", "drop"}, {"x", PageCoordinate(event.x)}, {"y", PageCoordinate(event.y)}, {"data", target_drag_}});
}

void CefBrowserHostCore::DragSourceEndedAt(int x, int y, CefDragOperationsMask)
{
    if (source_drag_.is_null()) return;
    // Dropped where it ended (on the page when there), then over.
    Send("Input.dispatchDragEvent", {{"type", "drop"}, {"x", PageCoordinate(x)}, {"y", PageCoordinate(y)}, {"data", source_drag_}});
    source_drag_ = Json();
}

void CefBrowserHostCore::DragSourceSystemDragEnded()
{
    if (source_drag_.is_null()) return;
    Send("Input.dispatchDragEvent", {{"type", "dragCancel"}, {"x", 0}, {"y", 0}, {"data", source_drag_}});
    source_drag_ = Json();
}

// The image under a press, read while the page is free to answer (once
// its drag started the page waits for the drag): its file name, bytes and
// picture go with a drag from that press.
void CefBrowserHostCore::ReadImageUnderPress(const CefPoint& point)
{
    press_image_ = PressImage();
    press_image_.point = point;
    int generation = ++press_image_generation_;
    CefRefPtr<CefBrowserHostCore> self(this);
    auto current = [self, generation] { return self->press_image_generation_ == generation && !self->closed_; };
    Send("DOM.getNodeForLocation", {{"x", point.x}, {"y", point.y}}, [self, current](devtools::Reply at) {
        if (!current() || !at.ok || !at.result.contains("backendNodeId")) return;
        self->Send("DOM.describeNode", {{"backendNodeId", at.result["backendNodeId"]}}, [self, current](devtools::Reply node) {
            if (!current() || !node.ok || !node.result.contains("node") ||
                node.result["node"].value("nodeName", "") != "IMG") {
                return;
            }
            std::string src;
            const Json& attributes = node.result["node"].value("attributes", Json::array());
            for (size_t i = 0; attributes.is_array() && i + 1 < attributes.size(); i += 2) {
                if (attributes[i] == "src" && attributes[i + 1].is_string()) src = attributes[i + 1].get<std::string>();
            }
            if (src.empty()) return;
            // The URL as the page resolved it.
            Json expression = {{"expression", "new URL(" + Json(src).dump() + ", document.baseURI).href"},
                               {"returnByValue", true}};
            self->Send("Runtime.evaluate", expression, [self, current, src](devtools::Reply resolved) {
                if (!current()) return;
                std::string url = src;
                if (resolved.ok && resolved.result.contains("result") && resolved.result["result"].contains("value") &&
                    resolved.result["result"]["value"].is_string()) {
                    url = resolved.result["result"]["value"].get<std::string>();
                }
                self->Send("Page.getResourceContent", {{"frameId", self->target_id_}, {"url", url}},
                           [self, current, url](devtools::Reply content) {
                               if (!current() || !content.ok || !content.result.contains("content") ||
                                   !content.result["content"].is_string()) {
                                   return;
                               }
                               std::vector<uint8_t> bytes;
                               const std::string& text = content.result["content"].get_ref<const std::string&>();
                               if (content.result.value("base64Encoded", false)) {
                                   if (!content::DecodeBase64(text, &bytes)) return;
                               } else {
                                   bytes.assign(text.begin(), text.end());
                               }
                               std::string path = url.substr(0, url.find_first_of("?#"));
                               self->press_image_.name = path.substr(path.find_last_of('/') + 1);
                               self->press_image_.bytes = std::move(bytes);
                               self->press_image_.ready = true;
                           });
            });
        });
    });
}

void CefBrowserHostCore::AddImageUnderPress(CefRefPtr<CefDragData> drag)
{
    if (!press_image_.ready || press_image_.point.x != last_mouse_.x || press_image_.point.y != last_mouse_.y) return;
    std::vector<uint8_t> bytes = press_image_.bytes;
    std::string mime = "image/png";
    content::BgraFrame frame;
    std::string error;
    if (content::DecodeImage(bytes.data(), bytes.size(), &frame, &error)) {
        CefRefPtr<CefImage> image = CefImage::CreateImage();
        if (image->AddBitmap(1.0f, frame.width, frame.height, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED,
                             frame.pixels.data(), frame.pixels.size())) {
            drag->SetImage(image, CefPoint(frame.width / 2, frame.height / 2));
        }
        if (bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) mime = "image/jpeg";
    }
    drag->SetFileContents(press_image_.name, std::move(bytes), mime);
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
    AddImageUnderPress(drag);
    int mask = data.value("dragOperationsMask", 1);
    CefRefPtr<CefRenderHandler> handler = render_handler();
    bool started = handler && handler->StartDragging(browser_, drag, mask, last_mouse_.x, last_mouse_.y);
    if (!started) DragSourceSystemDragEnded();
}
