// Completion records as the kernel side could hand them over, encoded into
// slots of the size the size functions give; types beyond the name tables,
// nips above 64 and long strLen values must be refused within the slot.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bpf_event_receiver.h"

namespace {
template <typename T, typename Size, typename Encode>
void Run(const uint8_t* data, size_t size, Size sizeFn, Encode encode)
{
    T e;
    memset(&e, 0, sizeof(e));
    memcpy(&e, data, size < sizeof(e) ? size : sizeof(e));
    uint32_t slotSize = sizeFn(e);
    std::vector<char> slot(slotSize, 0);
    (void)encode(&e, slot.data(), slotSize);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::shared_ptr<BPFEventReceiver> receiver = BPFEventReceiver::MakeShared({});
    if (size < 1) {
        return 0;
    }
    uint8_t kind = data[0] % 4;
    data++;
    size--;
    BPFEventReceiver* r = receiver.get();
    switch (kind) {
        case 0:
            Run<fstrace_cmplt_event_t>(data, size, BPFEventReceiver::GetFSTraceTLVItemSize,
                                       [r](auto* e, void* s, uint32_t n) { return r->EncodeFSTraceEvent(e, s, n); });
            break;
        case 1:
            Run<pftrace_cmplt_event_t>(data, size, BPFEventReceiver::GetPFTraceTLVItemSize,
                                       [r](auto* e, void* s, uint32_t n) { return r->EncodePFTraceEvent(e, s, n); });
            break;
        case 2:
            Run<biotrace_cmplt_event_t>(data, size, BPFEventReceiver::GetBIOTraceTLVItemSize,
                                        [r](auto* e, void* s, uint32_t n) { return r->EncodeBIOTraceEvent(e, s, n); });
            break;
        default:
            Run<strtrace_cmplt_event_t>(data, size, BPFEventReceiver::GetSTRTraceTLVItemSize,
                                        [r](auto* e, void* s, uint32_t n) { return r->EncodeSTRTraceEvent(e, s, n); });
            break;
    }
    return 0;
}
