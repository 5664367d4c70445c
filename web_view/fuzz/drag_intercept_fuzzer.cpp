// A page's intercepted drag (items and file names) into the kit's drag
// data and the render handler's drag start: malformed payloads are refused,
// image files land only inside the drag directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cef_delegate/pexa_render_handler.h"
#include "kit/drag_protocol.h"
#include "mivo_testing/temp_dir.h"
#include "pexa_delegate_interface.h"

namespace {

// The temp directory of the drags, made once and removed at exit.
const std::string& DragDir()
{
    static const MIVO::testing::TempDir dir("drag_intercept_fuzzer");
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    devtools::Json json = devtools::Json::parse(text, nullptr, false);
    CefRefPtr<CefDragData> drag = cef_kit::DragDataFromProtocol(json);
    if (!drag) return 0;
    if (!drag->IsReadOnly()) std::abort();
    devtools::Json back = cef_kit::DragDataToProtocol(drag, -1);
    if (!back.contains("items")) std::abort();
    // The first file's path names the image; its bytes are the input.
    std::vector<CefString> paths;
    drag->GetFilePaths(paths);
    if (!paths.empty()) drag->SetFileContents(paths.front(), std::vector<uint8_t>(data, data + std::min<size_t>(size, 64)),
                                              "image/png");
    CefRefPtr<MIVO::Pexa::PexaRenderHandler> handler = MIVO::Pexa::PexaRenderHandler::Create();
    if (DragDir().empty()) return 0;
    // The default directory is the device's; here the temp directory stands in.
    class Delegate : public MIVO::Pexa::PexaDelegateInterface {
    public:
        bool IsReady() override { return true; }
        std::shared_ptr<MIVO::Pexa::PexaPreferenceDelegate> GetPreference() override { return nullptr; }
        void OnDestroy(bool) override {}
        void SetPexaId(uint32_t) override {}
        int32_t GetFixedLayoutWidth() override { return -1; }
        void Resize(uint32_t, uint32_t, bool) override {}
        void SetVirtualPixelRatio(float) override {}
        void PutRenderUpdateCallback(std::function<void(const char*, uint32_t, uint32_t)>) override {}
        void RegisterInputMethodClient(std::shared_ptr<MIVO::Pexa::PexaInputMethodHandler>) override {}
        void RegisterDelegateInterfaceClient(std::shared_ptr<MIVO::Pexa::PexaDelegateInterface>) override {}
        int32_t Load(const std::string&) override { return 0; }
        int32_t Load(const std::string&, const std::map<std::string, std::string>&) override { return 0; }
        int32_t PostUrl(const std::string&, const std::vector<char>&) override { return 0; }
        std::string GetUrl() override { return ""; }
        int32_t LoadWithData(const std::string&, const std::string&, const std::string&) override { return 0; }
        std::string GetOriginalUrl() override { return ""; }
        std::string Title() override { return ""; }
        int32_t PageLoadProgress() override { return 0; }
        bool IsNavigatebackwardAllowed() override { return false; }
        bool IsNavigateForwardAllowed() override { return false; }
        bool CanNavigateBackOrForward(int32_t) override { return false; }
        void NavigateBack() override {}
        void NavigateForward() override {}
        void NavigateBackOrForward(int32_t) override {}
        void DeleteNavigateHistory() override {}
        void Reload() override {}
        void Stop() override {}
        std::shared_ptr<MIVO::Pexa::PexaHistoryListImpl> GetHistoryList() override { return nullptr; }
        std::string GetAppTempDirectory() override { return DragDir(); }
    };
    auto delegate = std::make_shared<Delegate>();
    handler->RegisterDelegateInterfaceClient(delegate);
    handler->StartDragging(nullptr, drag, 1, 0, 0);
    // Nothing but the drag directory may appear in the temp directory.
    struct stat st;
    std::string escaped = DragDir() + "/" + (paths.empty() ? std::string("x") : paths.front().ToString());
    std::string name = paths.empty() ? "" : paths.front().ToString();
    if (!name.empty() && name != "." && name != ".." && name != "dragdrop" && name.find('/') == std::string::npos &&
        ::lstat(escaped.c_str(), &st) == 0) {
        std::abort();
    }
    return 0;
}
