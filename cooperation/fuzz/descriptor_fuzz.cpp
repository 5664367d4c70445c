// IsRemote, MakeNetworkId and GenerateDescriptor on arbitrary names, paths,
// unique ids and numbers, checked against what their rules give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coordination_device_manager.h"
#include "fuzz_input.h"
#include "host_context.h"

using namespace MIVO::Kovra::DeviceStatus;

namespace {

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    std::string piece;
    for (char c : text) {
        if (c == '|') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    pieces.push_back(piece);
    return pieces;
}

void Check(bool holds)
{
    if (!holds) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    HostDeviceInfo info;
    info.id = input.Int32();
    info.vendor = input.Int32();
    info.product = input.Int32();
    info.keyboardType = input.Int32();
    info.name = input.Text();
    info.phys = input.Text();
    info.uniq = input.Text();
    CoordinationDeviceManager::Device device(std::make_shared<HostDevice>(info));
    const bool remote = info.name.find("DistributedInput ") != std::string::npos;
    Check(device.IsRemote() == remote);
    std::vector<std::string> pieces = Split(info.phys);
    Check(CoordinationDeviceManager::Device::MakeNetworkId(info.phys) == (pieces.size() == 3 ? pieces[1] : ""));
    std::string raw;
    std::string dhid = device.GenerateDescriptor(&raw);
    Check(dhid == device.GetDhid());
    if (remote && !info.phys.empty()) {
        Check(dhid == (pieces.size() == 3 ? pieces[2] : ""));
        Check(device.GetNetworkId() == (pieces.size() == 3 ? pieces[1] : ""));
    } else {
        Check(dhid.size() == 6 + 64 && dhid.compare(0, 6, "Input_") == 0);
        Check(raw.compare(0, 1, ":") == 0);
        std::string name;
        for (char c : info.name) {
            if (c != ' ') {
                name.push_back(c);
            }
        }
        if (!info.name.empty()) {
            Check(raw.size() >= name.size() + 5 && raw.compare(raw.size() - name.size() - 5, std::string::npos,
                                                                "name:" + name) == 0);
        }
    }
    return 0;
}
