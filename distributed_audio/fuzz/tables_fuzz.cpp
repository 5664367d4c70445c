// GetAllAdapters over a double that returns built descriptor lists (port
// counts, name lengths, embedded NUL bytes), and both GetExtraParams with
// any buffer length and answer.
#include <cstring>
#include <string>
#include <vector>

#include "audio_hal_abi.h"
#include "fake_daudio.h"

namespace {
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4 && at_ < size_; ++i) {
            value |= static_cast<uint32_t>(data_[at_++]) << (8 * i);
        }
        return value;
    }
    // Long names are repeated bytes, so short inputs reach the 1000 limit.
    std::string Name()
    {
        // Lengths run from 0 to 1099, on both sides of the 1000 limit.
        uint32_t length = U32() % 1100;
        std::string name(length, 'n');
        // Only the first 16 characters come from the input. A zero byte among them shortens the C
        // string: a name of 1050 with a zero at index 3 reads as 3 characters.
        for (size_t i = 0; i < name.size() && at_ < size_ && i < 16; ++i) {
            name[i] = static_cast<char>(data_[at_++]);
        }
        return name;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    fake::sptr<fake::FakeManager> manager(new fake::FakeManager());
    uint32_t adapters = input.U32() % 6;
    for (uint32_t i = 0; i < adapters; ++i) {
        fake::HAL::AudioAdapterDescriptor desc;
        desc.adapterName = input.Name();
        // Up to 103 ports, so the limit of 100 checked below can be exceeded.
        uint32_t ports = input.U32() % 104;
        for (uint32_t p = 0; p < ports; ++p) {
            // Three names per adapter vary; the fixed name of the others uses up no input.
            desc.ports.push_back({1, p, p < 3 ? input.Name() : "port"});
        }
        manager->adapters.push_back(desc);
    }
    fake::SetManager(manager);
    ::AudioManager* table = GetAudioManagerFuncs();
    ::AudioAdapterDescriptor* descs = nullptr;
    // Starts at -1 so that a success that never writes the count is caught. A count below the
    // number of adapters is accepted.
    int32_t count = -1;
    if (table->GetAllAdapters(table, &descs, &count) != 0 || count < 0 || count > static_cast<int32_t>(adapters)) {
        abort();
    }
    for (int32_t i = 0; i < count; ++i) {
        size_t length = strlen(descs[i].adapterName);
        // portNum counts the ports copied: 0 when every name was too long.
        if (length >= 1000 || descs[i].portNum > 100 || (descs[i].portNum > 0 && descs[i].ports == nullptr)) {
            abort();
        }
        for (uint32_t p = 0; p < descs[i].portNum; ++p) {
            if (strlen(descs[i].ports[p].portName) >= 1000) {
                abort();
            }
        }
    }

    ::AudioAdapterDescriptor load = {"fuzz", 0, nullptr};
    ::AudioAdapter* adapter = nullptr;
    if (table->LoadAdapter(table, &load, &adapter) == 0) {
        auto remote = manager->loaded["fuzz"];
        remote->extraAnswer = input.Name();
        // Covers -100 to 1099, so negative and zero lengths are tried as well.
        int32_t length = static_cast<int32_t>(input.U32() % 1200) - 100;
        // One byte is kept even for a length of 0 or less, so data() still points at real storage.
        std::vector<char> buffer(length > 0 ? static_cast<size_t>(length) : 1);
        int32_t ret = adapter->GetExtraParams(adapter, AUDIO_EXT_PARAM_KEY_VOLUME, "q", buffer.data(), length);
        // strnlen returns the full size when it finds no terminator, so a success has to leave a
        // terminated string inside the buffer.
        if (ret == 0 && strnlen(buffer.data(), buffer.size()) == buffer.size()) {
            abort();
        }
        ::AudioDeviceDescriptor device = {0, 0, nullptr};
        ::AudioSampleAttributes attrs = {};
        ::AudioRender* render = nullptr;
        if (adapter->CreateRender(adapter, &device, &attrs, &render) == 0) {
            // back() is the render that the CreateRender call above has just added.
            remote->renders.back()->answerText = input.Name();
            // Same size as the first buffer, so length describes both.
            std::vector<char> list(buffer.size(), 0);
            ret = render->attr.GetExtraParams(render, list.data(), length);
            if (ret == 0 && strnlen(list.data(), list.size()) == list.size()) {
                abort();
            }
        }
    }
    // With the double removed, the extra GetAudioManagerFuncs call destroys the tables and
    // descriptor arrays of this run, so the next input starts without them.
    fake::SetManager(nullptr);
    GetAudioManagerFuncs();
    return 0;
}
