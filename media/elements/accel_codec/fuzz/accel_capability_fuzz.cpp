// Capability records of arbitrary bytes through the listing's conversion and
// the element caps built from the result: logs and codes, never a crash.
#include <gst/gst.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec_component_manager.h"
#include "gst_zoqa_factory.h"
#include "zoqa_init.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        // Caps and buffers only: no plug-in registry to scan or share.
        setenv("GST_REGISTRY_DISABLE", "yes", 1);
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)ready;
    CodecCompCapability cap;
    memset(&cap, 0, sizeof(cap));
    if (size > 0) {
        memcpy(&cap, data, size < sizeof(cap) ? size : sizeof(cap));
    }
    MIVO::Media::CapabilityData record = MIVO::Media::ZoqaInit::ToCapabilityData(cap);
    // The caps texts of the element this record would get must parse or be refused.
    for (GstCaps* caps : {MIVO::Media::GstZoqaFactory::GetSinkCaps(record),
                          MIVO::Media::GstZoqaFactory::GetSrcCaps(record)}) {
        if (caps != nullptr) {
            gst_caps_unref(caps);
        }
    }
    std::string name = record.codecName;
    MIVO::Media::GstZoqaFactory::UpdatePluginName(name);
    if (name.find('.') != std::string::npos) {
        __builtin_trap();  // element names never keep a dot
    }
    return 0;
}
