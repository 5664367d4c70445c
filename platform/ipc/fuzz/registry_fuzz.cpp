// The registry's request handler on arbitrary request bodies.
#include <cstdint>

#include "iservice_registry.h"
#include "registry_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Waits by name end at once: nothing else registers meanwhile.
    static MIVO::sptr<MIVO::RegistryService> registry(new MIVO::RegistryService(std::chrono::milliseconds(1)));
    if (size < 1) {
        return 0;
    }
    // Low bits choose the code: 0 to 3, then the three named codes.
    static const uint32_t codes[] = {0, 1, MIVO::SAMGR_GET_SYSTEM_ABILITY, MIVO::SAMGR_ADD_SYSTEM_ABILITY,
                                     MIVO::SAMGR_ADD_NAMED_SERVICE, MIVO::SAMGR_GET_NAMED_SERVICE,
                                     MIVO::SAMGR_WAIT_NAMED_SERVICE};
    uint32_t code = codes[(data[0] & 0x7F) % 7];
    MIVO::MessageParcel request;
    if (data[0] & 0x80) {
        request.WriteInterfaceToken(MIVO::SAMGR_INTERFACE_TOKEN);
    }
    if (size > 1) {
        request.WriteBuffer(data + 1, size - 1);
    }
    MIVO::MessageParcel reply;
    MIVO::MessageOption option;
    registry->OnRemoteRequest(code, request, reply, option);
    return 0;
}
