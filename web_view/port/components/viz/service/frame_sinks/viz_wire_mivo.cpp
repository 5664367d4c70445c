/*
 * Turns calls into byte payloads and back, and connects the decoded calls to a source, the manager
 * or the UI thread. The fixed-size messages are written and read by hand with Put32 and Get32,
 * while the one that carries an array goes through the struct writer and reader. Each receiver's
 * handler first compares the message's ordinal, then decodes, and reports a bad message when that
 * fails, so a target is reached only with a payload that passed its decoder.
 */
#include "port/components/viz/service/frame_sinks/viz_wire_mivo.h"

#include "mojo/struct_codec.h"
#include "service_adapters.h"

namespace viz {
namespace {

// Appends the lowest byte first, whatever the host's byte order: 258 (0x102) becomes 02 01 00 00.
void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Does no bounds check, so the caller must know that four bytes exist from at onward. The casts
// come before the shifts because a byte of 128 or more, promoted to int, would not fit once
// shifted by 24.
uint32_t Get32(const std::vector<uint8_t>& in, size_t at)
{
    return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
           static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

bool CheckHeader(const std::vector<uint8_t>& payload, uint32_t size, std::string* error)
{
    // The length test comes first and short-circuits, so the two reads happen only on a payload of
    // exactly size bytes. The size stored inside must agree with that real length.
    if (payload.size() != size || Get32(payload, 0) != size || Get32(payload, 4) != 0) {
        *error = "unexpected parameter struct size or version";
        return false;
    }
    return true;
}

FrameSinkId IdAt(const std::vector<uint8_t>& payload, size_t at) { return FrameSinkId{Get32(payload, at), Get32(payload, at + 4)}; }

}  // namespace

std::vector<uint8_t> EncodeSetNotifiedFrameSinkId(const FrameSinkId& id)
{
    std::vector<uint8_t> out;
    Put32(&out, 16);
    Put32(&out, 0);
    Put32(&out, id.client_id);
    Put32(&out, id.sink_id);
    return out;
}

std::vector<uint8_t> EncodeSetSkipAlternateVSync(bool skip, const FrameSinkId& id)
{
    std::vector<uint8_t> out;
    Put32(&out, 24);
    Put32(&out, 0);
    // The bool sits at offset 8 and seven zeros fill up to 16, which puts the client id at 16 and
    // the sink id at 20, 24 bytes in all.
    out.push_back(skip ? 1 : 0);
    out.insert(out.end(), 7, 0);
    Put32(&out, id.client_id);
    Put32(&out, id.sink_id);
    return out;
}

std::vector<uint8_t> EncodeOnVSyncFrame(uint32_t client_id, uint32_t sink_id)
{
    return EncodeSetNotifiedFrameSinkId(FrameSinkId{client_id, sink_id});
}

bool DecodeSetNotifiedFrameSinkId(const std::vector<uint8_t>& payload, FrameSinkId* id, std::string* error)
{
    // Below 8 bytes CheckHeader is not called and leaves no text, so an empty error is filled in
    // here: 5 bytes give "short parameter struct", 12 bytes give the size-or-version text.
    if (payload.size() < 8 || !CheckHeader(payload, 16, error)) {
        if (error->empty()) *error = "short parameter struct";
        return false;
    }
    *id = IdAt(payload, 8);
    if (!id->is_valid()) {
        *error = "frame sink id 0:0";
        return false;
    }
    return true;
}

bool DecodeSetSkipAlternateVSync(const std::vector<uint8_t>& payload, bool* skip, FrameSinkId* id, std::string* error)
{
    if (payload.size() < 8 || !CheckHeader(payload, 24, error)) {
        if (error->empty()) *error = "short parameter struct";
        return false;
    }
    if (payload[8] > 1) {
        *error = "bool is neither 0 nor 1";
        return false;
    }
    for (size_t i = 9; i < 16; ++i) {
        if (payload[i] != 0) {
            *error = "padding is not zero";
            return false;
        }
    }
    *skip = payload[8] == 1;
    *id = IdAt(payload, 16);
    // Both outputs have been written by now, even when the id is refused, so a caller may use them
    // only after a true return.
    if (!id->is_valid()) {
        *error = "frame sink id 0:0";
        return false;
    }
    return true;
}

// Unlike the other two hand-written decoders this one accepts the id 0:0; only size and version
// can make it fail.
bool DecodeOnVSyncFrame(const std::vector<uint8_t>& payload, uint32_t* client_id, uint32_t* sink_id, std::string* error)
{
    if (payload.size() < 8 || !CheckHeader(payload, 16, error)) {
        if (error->empty()) *error = "short parameter struct";
        return false;
    }
    *client_id = Get32(payload, 8);
    *sink_id = Get32(payload, 12);
    return true;
}

bool DisplayPrivateReceiver::Bind(base::ScopedFD pipe)
{
    return receiver_.Bind(std::move(pipe), [this](mojo::Message message, mojo::Responder) {
        if (message.name != kDisplayPrivateSetNotifiedFrameSinkId) return;  // the kit's own methods
        FrameSinkId id;
        std::string error;
        if (!DecodeSetNotifiedFrameSinkId(message.payload, &id, &error)) {
            receiver_.ReportBadMessage("DisplayPrivate.SetNotifiedFrameSinkId: " + error);
            return;
        }
        if (source_) source_->SetNotifiedFrameSinkId(id);
    });
}

bool FrameSinkManagerReceiver::Bind(base::ScopedFD pipe)
{
    return receiver_.Bind(std::move(pipe), [this](mojo::Message message, mojo::Responder) {
        if (message.name != kFrameSinkManagerSetSkipAlternateVSync) return;
        bool skip = false;
        FrameSinkId id;
        std::string error;
        if (!DecodeSetSkipAlternateVSync(message.payload, &skip, &id, &error)) {
            receiver_.ReportBadMessage("FrameSinkManager.SetSkipAlternateVSync: " + error);
            return;
        }
        if (BeginFrameSource* source = manager_->FindRootSource(id)) source->SetSkipAlternateVSync(skip);
    });
}

void FrameSinkManagerClientRemote::OnVSyncFrame(uint32_t client_id, uint32_t sink_id)
{
    remote_.Send(kFrameSinkManagerClientOnVSyncFrame, EncodeOnVSyncFrame(client_id, sink_id));
}

std::vector<uint8_t> EncodeReportKeyThreadIds(const std::vector<int32_t>& ids, int32_t pid, bool created)
{
    mojo::StructWriter writer(24);
    // WriteArray takes the offset of the pointer field and returns where the first element goes.
    // Three ids make an array of 8 + 4 x 3 = 20 bytes.
    size_t first = writer.WriteArray(8, static_cast<uint32_t>(ids.size()), 4);
    for (size_t i = 0; i < ids.size(); ++i) writer.WriteInt32(first + 4 * i, ids[i]);
    writer.WriteInt32(16, pid);
    writer.WriteUint32(20, created ? 1 : 0);
    return writer.Finish();
}

bool DecodeReportKeyThreadIds(const std::vector<uint8_t>& payload, std::vector<int32_t>* ids, int32_t* pid,
                              bool* created, std::string* error)
{
    mojo::StructReader reader(payload, 0);
    size_t first = 0;
    uint32_t count = 0;
    uint32_t flags = 0;
    bool ok = reader.ReadRoot(24) && reader.ReadArray(8, 4, &first, &count) && reader.ReadInt32(16, pid) &&
              reader.ReadUint32(20, &flags);
    std::vector<int32_t> read;
    // Stops at the first failed read. The ids gather in a local vector, so *ids keeps its old
    // content on failure, while pid is read straight into the caller's variable.
    for (uint32_t i = 0; ok && i < count; ++i) {
        int32_t id = 0;
        ok = reader.ReadInt32(first + 4 * static_cast<size_t>(i), &id);
        read.push_back(id);
    }
    if (!ok) {
        *error = mojo::ValidationError("viz.mojom.CompositorFrameSink", kCompositorFrameSinkReportKeyThreadIds,
                                       reader.error());
        return false;
    }
    *ids = std::move(read);
    *created = (flags & 1) != 0;
    return true;
}

bool CompositorFrameSinkReceiver::Bind(base::ScopedFD pipe)
{
    return receiver_.Bind(std::move(pipe), [this](mojo::Message message, mojo::Responder responder) {
        if (message.name != kCompositorFrameSinkReportKeyThreadIds) {
            if (kit_handler_) kit_handler_(std::move(message), std::move(responder));
            return;
        }
        std::vector<int32_t> ids;
        int32_t pid = 0;
        bool created = false;
        std::string error;
        // The method carries no handles and has no reply, so either one makes the message
        // malformed before its payload is looked at.
        if (!message.handles.empty() || responder) {
            error = mojo::ValidationError("viz.mojom.CompositorFrameSink", message.name, "unexpected handles or reply");
        } else {
            // The result can be ignored because a failure also leaves text in error, which is
            // tested next.
            DecodeReportKeyThreadIds(message.payload, &ids, &pid, &created, &error);
        }
        if (!error.empty()) {
            receiver_.ReportBadMessage(error);
            return;
        }
        for (int32_t id : ids) {
            // The values are captured by copy since the task may run after this handler has
            // returned. An empty id list posts nothing.
            post_to_ui_([created, pid, id] {
                MIVO::Pexa::LoadwardenClientAdapter::ReportKeyThread(
                    static_cast<MIVO::Pexa::LoadwardenStatusAdapter>(created ? 0 : 1), pid, id,
                    MIVO::Pexa::LoadwardenRoleAdapter::IMPORTANT_DISPLAY);
            });
        }
    });
}

bool CompositorFrameSinkRemote::ReportKeyThreadIds(const std::vector<int32_t>& ids, int32_t pid, bool created)
{
    return remote_.Send(kCompositorFrameSinkReportKeyThreadIds, EncodeReportKeyThreadIds(ids, pid, created));
}

}  // namespace viz
