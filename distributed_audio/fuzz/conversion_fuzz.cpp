// Route conversion with chosen node types, texts and counts, and
// InitAudioPortCapability with any formatNum against any list length.
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_conversions.h"

namespace {
namespace DH = MIVO::DistributedHardware;

// Hands out the fuzz bytes front to back as numbers and texts. Once the bytes run out, U32 returns
// 0 instead of failing.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The first byte is the lowest: with only 01 02 left the result is 0x0201, or 513, and the
    // missing high bytes count as zero.
    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4 && at_ < size_; ++i) {
            value |= static_cast<uint32_t>(data_[at_++]) << (8 * i);
        }
        return value;
    }
    std::string Text(size_t max)
    {
        size_t length = std::min<size_t>(U32() % (max + 1), size_ - at_);
        std::string text(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return text;
    }
    bool Done() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    // Texts live in their own buffers so a read past one is seen.
    std::vector<std::string> texts;
    std::vector<::AudioRouteNode> nodes(input.U32() % 16);
    // At most one text is added per node, so this keeps push_back from reallocating. A
    // reallocation would move short strings and leave earlier desc pointers dangling.
    texts.reserve(nodes.size());
    for (::AudioRouteNode& node : nodes) {
        node.portId = static_cast<int32_t>(input.U32());
        node.role = static_cast<int32_t>(input.U32());
        // Yields 0 to 5, so 4 and 5 lie past the named node types.
        node.type = static_cast<int32_t>(input.U32() % 6);
        // ext is a union: for a device node these two writes also become its moduleId and type.
        node.ext.mix.moduleId = static_cast<int32_t>(input.U32());
        node.ext.mix.streamId = static_cast<int32_t>(input.U32());
        if (node.type == AUDIO_PORT_DEVICE_TYPE) {
            texts.push_back(input.Text(80));
            node.ext.device.desc = (input.U32() & 1) ? nullptr : texts.back().c_str();
        }
    }
    // With 5 nodes and a split at 2, the sinks are the 3 nodes from index 2 on.
    uint32_t sources = nodes.empty() ? 0 : input.U32() % (nodes.size() + 1);
    ::AudioRoute route = {sources, nodes.data(), static_cast<uint32_t>(nodes.size() - sources),
                          nodes.data() + sources};
    DH::HAL::AudioRoute routeHal;
    DH::ConvertAudioRoute(route, routeHal);
    for (const auto& node : routeHal.sources) {
        if (node.device.desc.size() > DH::ROUTE_NODE_DESC_MAX) {
            abort();
        }
    }

    DH::HAL::AudioPortCapability capabilityHal;
    // One draw in four may be any 32-bit count; the others stay within 0 to 119, around the
    // accepted range. The list length is drawn separately, so the two often disagree.
    capabilityHal.formatNum = input.U32() % 4 == 0 ? input.U32() : input.U32() % 120;
    capabilityHal.formats.resize(input.U32() % 130, 7);
    ::AudioPortCapability capability = {};
    int32_t ret = DH::InitAudioPortCapability(capability, capabilityHal);
    bool inRange = capabilityHal.formatNum >= 1 && capabilityHal.formatNum <= DH::PORT_CAPABILITY_FORMATS_MAX;
    // Success must coincide exactly with an accepted count, and a failure must leave no array
    // behind.
    if ((ret == 0) != inRange || (ret != 0 && capability.formats != nullptr)) {
        abort();
    }
    if (ret == 0) {
        // Every entry of the array is readable.
        volatile uint32_t sum = 0;
        for (uint32_t i = 0; i < capability.formatNum; ++i) {
            sum += capability.formats[i];
        }
        free(capability.formats);
    }
    return 0;
}
