// The wire forms of the port's methods on three kit interfaces, over the
// kit's message pipes (payloads little-endian, after an 8-byte struct
// header of size and version 0):
//
//   viz.mojom.DisplayPrivate 14         SetNotifiedFrameSinkId(FrameSinkId)
//       16 bytes: 16, 0, client id u32, sink id u32
//   viz.mojom.FrameSinkManager 22       SetSkipAlternateVSync(bool, FrameSinkId)
//       24 bytes: 24, 0, skip u8 (0 or 1), 7 zero bytes, client id u32, sink id u32
//   viz.mojom.FrameSinkManagerClient 3  OnVSyncFrame(uint32 client id, uint32 sink id)
//       16 bytes: 16, 0, client id u32, sink id u32
//
// A payload of another size or version, a bool other than 0 or 1, and (for
// 14 and 22) an id whose two values are both 0 are malformed.
//
//   viz.mojom.CompositorFrameSink 10    ReportKeyThreadIds(array<int32> ids, int32 pid, bool created)
//       24 bytes: 24, 0, pointer to the array (8 bytes), pid i32, created in
//       bit 0 of byte 20, 3 bytes padding; the array: 8 + 4 x count, count,
//       the ids. The kit's ten messages keep ordinals 0 to 9.
#ifndef MIVO_PEXA_PORT_VIZ_WIRE_MIVO_H
#define MIVO_PEXA_PORT_VIZ_WIRE_MIVO_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mojo/bindings.h"
#include "port/components/viz/service/frame_sinks/external_begin_frame_source_mivo.h"

namespace viz {

constexpr uint32_t kDisplayPrivateSetNotifiedFrameSinkId = 14;
constexpr uint32_t kFrameSinkManagerSetSkipAlternateVSync = 22;
constexpr uint32_t kFrameSinkManagerClientOnVSyncFrame = 3;
constexpr uint32_t kCompositorFrameSinkReportKeyThreadIds = 10;

std::vector<uint8_t> EncodeSetNotifiedFrameSinkId(const FrameSinkId& id);
std::vector<uint8_t> EncodeSetSkipAlternateVSync(bool skip, const FrameSinkId& id);
std::vector<uint8_t> EncodeOnVSyncFrame(uint32_t client_id, uint32_t sink_id);
// False with the reason for a malformed payload.
bool DecodeSetNotifiedFrameSinkId(const std::vector<uint8_t>& payload, FrameSinkId* id, std::string* error);
bool DecodeSetSkipAlternateVSync(const std::vector<uint8_t>& payload, bool* skip, FrameSinkId* id, std::string* error);
bool DecodeOnVSyncFrame(const std::vector<uint8_t>& payload, uint32_t* client_id, uint32_t* sink_id, std::string* error);
std::vector<uint8_t> EncodeReportKeyThreadIds(const std::vector<int32_t>& ids, int32_t pid, bool created);
bool DecodeReportKeyThreadIds(const std::vector<uint8_t>& payload, std::vector<int32_t>* ids, int32_t* pid,
                              bool* created, std::string* error);

// The display compositor's end of viz.mojom.CompositorFrameSink for the
// port's method 10: each id becomes a task posted with post_to_ui (the
// browser's UI thread) that reports the thread to the resource scheduler
// (created ? 0 : 1, pid, id, role 2). A malformed 10 closes the pipe; the
// kit's own methods go to kit_handler when set.
class CompositorFrameSinkReceiver {
public:
    using Poster = std::function<void(std::function<void()>)>;
    explicit CompositorFrameSinkReceiver(Poster post_to_ui) : post_to_ui_(std::move(post_to_ui)) {}
    bool Bind(base::ScopedFD pipe);
    void set_kit_handler(mojo::Receiver::Handler handler) { kit_handler_ = std::move(handler); }
    mojo::Receiver& receiver() { return receiver_; }

private:
    Poster post_to_ui_;
    mojo::Receiver::Handler kit_handler_;
    mojo::Receiver receiver_;
};

// The renderer compositor's frame sink client: on binding it names the
// binding thread (its getproctid) as created.
class CompositorFrameSinkRemote {
public:
    bool Bind(base::ScopedFD pipe) { return remote_.Bind(std::move(pipe)); }
    bool ReportKeyThreadIds(const std::vector<int32_t>& ids, int32_t pid, bool created);
    mojo::Remote& remote() { return remote_; }

private:
    mojo::Remote remote_;
};

// The compositor's end of viz.mojom.DisplayPrivate for one root sink: method
// 14 goes to its source. Other methods are the kit's (not answered here).
class DisplayPrivateReceiver {
public:
    explicit DisplayPrivateReceiver(BeginFrameSource* source) : source_(source) {}
    bool Bind(base::ScopedFD pipe);
    mojo::Receiver& receiver() { return receiver_; }

private:
    BeginFrameSource* source_;
    mojo::Receiver receiver_;
};

// The compositor's end of viz.mojom.FrameSinkManager: method 22 reaches the
// source of the root sink registered under the id (nothing when none is).
class FrameSinkManagerReceiver {
public:
    explicit FrameSinkManagerReceiver(FrameSinkManagerImpl* manager) : manager_(manager) {}
    bool Bind(base::ScopedFD pipe);
    mojo::Receiver& receiver() { return receiver_; }

private:
    FrameSinkManagerImpl* manager_;
    mojo::Receiver receiver_;
};

// The browser's client as the compositor reaches it: method 3 on a pipe.
class FrameSinkManagerClientRemote : public FrameSinkManagerClient {
public:
    bool Bind(base::ScopedFD pipe) { return remote_.Bind(std::move(pipe)); }
    void OnVSyncFrame(uint32_t client_id, uint32_t sink_id) override;
    mojo::Remote& remote() { return remote_; }

private:
    mojo::Remote remote_;
};

}  // namespace viz

#endif  // MIVO_PEXA_PORT_VIZ_WIRE_MIVO_H
