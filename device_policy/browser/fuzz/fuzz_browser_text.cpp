// Stored map texts and app ids into the browser policy's get: byte 0 is
// the app id's length, then the id, then the stored text. Every call
// answers 0 with a string, or the single word 9200007 for an empty id
// (no bundle manager here).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "iplugin_manager.h"
#include "message_parcel.h"
#include "zaz_errors.h"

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
    using namespace MIVO::ZAZ;
    if (size < 1) {
        return 0;
    }
    size_t idSize = std::min<size_t>(bytes[0], size - 1);
    std::string appId(reinterpret_cast<const char*>(bytes + 1), idSize);
    std::string text(reinterpret_cast<const char*>(bytes + 1 + idSize), size - 1 - idSize);
    auto record = IPluginManager::GetInstance()->GetPluginByCode(1024);
    Check(record != nullptr, "the browser policy is registered");
    MIVO::MessageParcel data;
    MIVO::MessageParcel reply;
    data.WriteString(appId);
    ErrCode result = record->OnGetPolicy(text, data, reply, 100);
    int32_t head = reply.ReadInt32();
    Check(head == result, "the reply starts with the result");
    if (result == ERR_OK) {
        (void)reply.ReadString();
        Check(reply.GetReadableBytes() == 0, "nothing after the text");
    } else {
        Check(result == ZAZ_ERR_SYSTEM && appId.empty() && reply.GetReadableBytes() == 0,
              "only an empty id fails, with the one word");
    }
    return 0;
}
