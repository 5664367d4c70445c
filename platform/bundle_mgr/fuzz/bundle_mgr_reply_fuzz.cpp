// Reply parsing of the bundle-manager proxy on arbitrary parcel bytes.
#include <cstddef>
#include <cstdint>

#include "bundle_mgr_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both parsers see the same bytes, each from a fresh parcel, because parsing moves the read
    // position.
    for (int form = 0; form < 2; ++form) {
        MIVO::MessageParcel reply;
        // Empty input skips the write, so the parsers also meet a reply with nothing in it.
        if (size > 0 && !reply.WriteBuffer(data, size)) {
            return 0;
        }
        reply.RewindRead(0);
        if (form == 0) {
            std::string name;
            MIVO::Ravelkit::BundleMgrProxy::ParseBundleNameReply(reply, name);
        } else {
            MIVO::Ravelkit::BundleInfo info;
            MIVO::Ravelkit::BundleMgrProxy::ParseBundleInfoReply(reply, info);
        }
    }
    return 0;
}
