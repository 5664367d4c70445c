/*
 * Turns a Message into little-endian datagram bytes and back. Serialize lays out seven 32-bit
 * words and then the payload; Parse checks those words before it fills in the result, so a
 * rejected datagram leaves *out untouched. Descriptors travel beside the bytes, which carry only
 * their count.
 */
#include "mojo/message.h"

namespace mojo {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> Message::Serialize() const
{
    std::vector<uint8_t> out;
    out.reserve(kMessagePrefixSize + payload.size());
    Put32(out, kMessageHeaderSize);
    Put32(out, 0);
    Put32(out, name);
    Put32(out, flags);
    // The low half goes first; Parse joins the halves from offsets 16 and 20 in the same order.
    Put32(out, static_cast<uint32_t>(request_id));
    Put32(out, static_cast<uint32_t>(request_id >> 32));
    Put32(out, static_cast<uint32_t>(handles.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool Message::Parse(const uint8_t* data, size_t size, std::vector<base::ScopedFD> fds, Message* out,
                    std::string* error)
{
    auto fail = [error](const char* why) {
        *error = why;
        return false;
    };
    if (size < kMessagePrefixSize) return fail("message shorter than its header");
    if (size > kMaxMessageSize) return fail("message too large");
    if (Get32(data) != kMessageHeaderSize) return fail("bad header size");
    if (Get32(data + 4) != 0) return fail("unknown message version");
    uint32_t flags = Get32(data + 12);
    if (flags & ~(kMessageExpectsResponse | kMessageIsResponse | kMessageIsSync)) return fail("unknown flags");
    bool expects = flags & kMessageExpectsResponse, is_response = flags & kMessageIsResponse;
    if (expects && is_response) return fail("a message cannot both expect and be a response");
    uint64_t request_id = Get32(data + 16) | static_cast<uint64_t>(Get32(data + 20)) << 32;
    // A call or a response needs a nonzero id and a plain message needs zero: expects-response
    // with id 0 fails, and so does no flags with id 5.
    if ((expects || is_response) != (request_id != 0)) return fail("request id does not match the flags");
    // Bytes and descriptors arrive by separate ways, so a lost or extra descriptor is caught here.
    if (Get32(data + 24) != fds.size()) return fail("handle count does not match the descriptors received");
    out->name = Get32(data + 8);
    out->flags = flags;
    out->request_id = request_id;
    out->payload.assign(data + kMessagePrefixSize, data + size);
    out->handles = std::move(fds);
    return true;
}

}  // namespace mojo
