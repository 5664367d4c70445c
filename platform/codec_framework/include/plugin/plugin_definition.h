// What a plug-in library tells the framework's registry about itself: its
// package and one definition per plug-in it offers.
#ifndef MIVO_PLATFORM_CODEC_FRAMEWORK_PLUGIN_DEFINITION_H
#define MIVO_PLATFORM_CODEC_FRAMEWORK_PLUGIN_DEFINITION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugin/demuxer_plugin.h"
#include "plugin/plugin_base.h"

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {

constexpr uint32_t PLUGIN_API_VERSION = 0x10000;

enum class LicenseType : uint8_t {
    APACHE_V2 = 0,
    LGPL = 1,
    GPL = 2,
    CC0 = 3,
    UNKNOWN = 4,
};

enum class PluginType : int32_t {
    INVALID_TYPE = -1,
    SOURCE = 0,
    CODEC = 1,
    DEMUXER = 2,
    MUXER = 3,
};

struct PackageDef {
    uint32_t pkgVersion = 0;
    std::string name;
    LicenseType licenseType = LicenseType::UNKNOWN;
};

struct PluginDefBase {
    virtual ~PluginDefBase() = default;
    uint32_t apiVersion = 0;
    PluginType pluginType = PluginType::INVALID_TYPE;
    std::string name;
    std::string description;
    uint32_t rank = 0;
};

using DemuxerPluginCreatorFunc = std::function<std::shared_ptr<DemuxerPlugin>()>;
// Scores how well the plug-in fits the source (0 not at all, 100 best).
using DemuxerPluginSnifferFunc = std::function<int32_t(const std::string& uri)>;

struct DemuxerPluginDef : public PluginDefBase {
    DemuxerPluginDef() { pluginType = PluginType::DEMUXER; }
    DemuxerPluginCreatorFunc creator;
    DemuxerPluginSnifferFunc sniffer;
};

// The registry a plug-in library's register entry fills. It copies what it
// keeps of each record.
class Register {
public:
    virtual ~Register() = default;
    virtual Status AddPluginDef(const PluginDefBase& definition) = 0;
    virtual Status AddPackageDef(const PackageDef& definition) = 0;
};

}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

#endif  // MIVO_PLATFORM_CODEC_FRAMEWORK_PLUGIN_DEFINITION_H
