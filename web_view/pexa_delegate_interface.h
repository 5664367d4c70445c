// What the web-view object asks of its browser delegate.
#ifndef MIVO_PEXA_DELEGATE_INTERFACE_H
#define MIVO_PEXA_DELEGATE_INTERFACE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

class PexaInputMethodHandler;

class PexaDelegateInterface {
public:
    virtual ~PexaDelegateInterface() = default;
    virtual bool IsReady() = 0;
    virtual void OnDestroy(bool is_last) = 0;
    virtual void SetPexaId(uint32_t id) = 0;
    virtual int32_t GetFixedLayoutWidth() = 0;
    virtual void Resize(uint32_t width, uint32_t height, bool is_keyboard) = 0;
    virtual void SetVirtualPixelRatio(float ratio) = 0;
    virtual void PutRenderUpdateCallback(std::function<void(const char*, uint32_t, uint32_t)> callback) = 0;
    virtual void RegisterInputMethodClient(std::shared_ptr<PexaInputMethodHandler> client) = 0;
    virtual void RegisterDelegateInterfaceClient(std::shared_ptr<PexaDelegateInterface> client) = 0;
    virtual int32_t Load(const std::string& url) = 0;
    virtual int32_t Load(const std::string& url, const std::map<std::string, std::string>& headers) = 0;
    virtual int32_t PostUrl(const std::string& url, const std::vector<char>& post_data) = 0;
    virtual std::string GetUrl() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DELEGATE_INTERFACE_H
