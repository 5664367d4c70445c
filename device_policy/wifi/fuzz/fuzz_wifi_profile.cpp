// Request bytes into the profile reader and into a set of 1013 (through
// the profile serializer), with the Wi-Fi fake in process. Byte 0 scripts
// the fake's answer (even: 0, odd: refused). A request the reader refuses answers 0x06040004 and
// reaches no client; the profile never becomes text or a reply.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "call_journal.h"
#include "iplugin_manager.h"
#include "message_parcel_utils.h"

namespace {

void Check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    using namespace MIVO;
    if (size < 1) {
        return 0;
    }
    CallJournal::Reset();
    CallJournal::Script("wifi.apply_result", (bytes[0] & 1) != 0 ? "5" : "0");
    MessageParcel probe;
    probe.WriteUnpadBuffer(bytes + 1, size - 1);
    Wifi::WifiDeviceConfig config;
    bool readable = ZAZ::MessageParcelUtils::ReadWifiDeviceConfig(config, probe);

    auto record = ZAZ::IPluginManager::GetInstance()->GetPluginByCode(1013);
    Check(record != nullptr, "1013 is not registered");
    MessageParcel data;
    data.WriteUnpadBuffer(bytes + 1, size - 1);
    MessageParcel reply;
    std::string text;
    bool changed = false;
    int32_t result = record->OnHandlePolicy((1u << 16) | 1013u, data, reply, text, changed, 100);
    size_t calls = CallJournal::Lines().size();
    if (readable) {
        Check(result == ((bytes[0] & 1) != 0 ? 9200007 : 0), "a readable profile got a wrong result");
        Check(calls == 1, "a readable profile was not handed on once");
    } else {
        Check(result == 0x06040004, "an unreadable profile was not refused");
        Check(calls == 0, "an unreadable profile reached the client");
    }
    Check(text.empty() && !changed, "a profile became policy text");
    Check(reply.GetDataSize() == 0, "a profile reached the reply");
    return 0;
}
