// Datagrams for methods 14, 22, 3 and 10 through the kit's message parser
// and the port's decoders: a decoded id is never 0:0 (14, 22), a decoded
// message encodes back to the same payload (10: the same values).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mojo/message.h"
#include "port/components/viz/service/frame_sinks/viz_wire_mivo.h"

// Returning 0 covers both refused and accepted input; only an abort reports a broken property. One
// error string serves the parser and then whichever decoder the message name selects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mojo::Message message;
    std::string error;
    if (!mojo::Message::Parse(data, size, {}, &message, &error)) return 0;
    viz::FrameSinkId id;
    bool skip = false;
    switch (message.name) {
        case viz::kDisplayPrivateSetNotifiedFrameSinkId:
            // A refused payload passes without any check on the error text. The id is tested
            // before its encoding is compared with the payload.
            if (viz::DecodeSetNotifiedFrameSinkId(message.payload, &id, &error)) {
                if (!id.is_valid() || viz::EncodeSetNotifiedFrameSinkId(id) != message.payload) std::abort();
            }
            break;
        case viz::kFrameSinkManagerSetSkipAlternateVSync:
            if (viz::DecodeSetSkipAlternateVSync(message.payload, &skip, &id, &error)) {
                if (!id.is_valid() || viz::EncodeSetSkipAlternateVSync(skip, id) != message.payload) std::abort();
            }
            break;
        // The braces give the locals their own scope; without them a jump to a later label would
        // cross their initialisation and not compile. Zero is accepted for client or sink here, as
        // long as the bytes match.
        case viz::kFrameSinkManagerClientOnVSyncFrame: {
            uint32_t client = 0, sink = 0;
            if (viz::DecodeOnVSyncFrame(message.payload, &client, &sink, &error) &&
                viz::EncodeOnVSyncFrame(client, sink) != message.payload) {
                std::abort();
            }
            break;
        }
        case viz::kCompositorFrameSinkReportKeyThreadIds: {
            std::vector<int32_t> ids, again_ids;
            int32_t pid = 0, again_pid = 0;
            bool created = false, again_created = false;
            if (viz::DecodeReportKeyThreadIds(message.payload, &ids, &pid, &created, &error)) {
                std::vector<uint8_t> again = viz::EncodeReportKeyThreadIds(ids, pid, created);
                // The second decode runs first, so the comparisons read filled values. Comparing
                // values and not bytes lets two different encodings of the same ids, pid and flag
                // pass.
                if (!viz::DecodeReportKeyThreadIds(again, &again_ids, &again_pid, &again_created, &error) ||
                    again_ids != ids || again_pid != pid || again_created != created) {
                    std::abort();
                }
            } else if (error.rfind("Validation failed for viz.mojom.CompositorFrameSink method 10: ", 0) != 0) {
                std::abort();
            }
            break;
        }
        default:
            break;
    }
    return 0;
}
