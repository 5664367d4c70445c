// The registry's request handler on arbitrary request bodies.
#include <cstdint>

#include "iservice_registry.h"
#include "registry_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MIVO::sptr<MIVO::RegistryService> registry(new MIVO::RegistryService());
    if (size < 1) {
        return 0;
    }
    uint32_t code = data[0] % 4;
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
