// The codec framework's plug-in base: status values, parameter tags and
// values, the event callback, allocators and the lifecycle every plug-in
// kind shares.
#ifndef MIVO_PLATFORM_CODEC_FRAMEWORK_PLUGIN_BASE_H
#define MIVO_PLATFORM_CODEC_FRAMEWORK_PLUGIN_BASE_H

#include <any>
#include <cstdint>
#include <memory>
#include <string>

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {

// Results of the framework's own calls.
enum class Status : int32_t {
    OK = 0,
    ERROR_UNKNOWN = -1,
    ERROR_INVALID_PARAMETER = -2,
    ERROR_NO_MEMORY = -3,
    ERROR_WRONG_STATE = -4,
    ERROR_NOT_EXISTED = -5,
    ERROR_UNIMPLEMENTED = -6,
};

// Keys of plug-in parameters.
enum class Tag : uint32_t {
    INVALID = 0,
    MEDIA_DURATION,
    MEDIA_BITRATE,
    MEDIA_TITLE,
};

// A parameter value of any type.
using Any = std::any;

// Events a plug-in raises towards its host.
class Callback {
public:
    virtual ~Callback() = default;
    virtual void OnEvent(int32_t event, const std::string& description) = 0;
};

// Memory a plug-in may lend its host for sample buffers.
class Allocator {
public:
    virtual ~Allocator() = default;
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* pointer) = 0;
};

class PluginBase {
public:
    explicit PluginBase(std::string name) : pluginName_(std::move(name)) {}
    virtual ~PluginBase() = default;
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    // Lifecycle, in the order the host calls them.
    virtual Status Init() { return Status::OK; }
    virtual Status Deinit() { return Status::OK; }
    virtual Status Prepare() { return Status::OK; }
    virtual Status Reset() { return Status::OK; }
    virtual Status Start() { return Status::OK; }
    virtual Status Stop() { return Status::OK; }

    virtual Status GetParameter(Tag tag, Any& value)
    {
        (void)tag;
        (void)value;
        return Status::ERROR_UNIMPLEMENTED;
    }
    virtual Status SetParameter(Tag tag, const Any& value)
    {
        (void)tag;
        (void)value;
        return Status::ERROR_UNIMPLEMENTED;
    }
    virtual std::shared_ptr<Allocator> GetAllocator() { return nullptr; }
    // The plug-in may keep the callback until it is destroyed.
    virtual Status SetCallback(Callback* callback)
    {
        (void)callback;
        return Status::ERROR_UNIMPLEMENTED;
    }

    const std::string& GetName() const { return pluginName_; }

protected:
    const std::string pluginName_;
};

}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

#endif  // MIVO_PLATFORM_CODEC_FRAMEWORK_PLUGIN_BASE_H
