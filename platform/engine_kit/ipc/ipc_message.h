// The framework's legacy IPC message: a pickle with a 16-byte header
// (payload size, routing id, type, flags) and synchronous requests with
// their replies (ipc/FORMAT.md).
#ifndef ENGINE_KIT_IPC_IPC_MESSAGE_H
#define ENGINE_KIT_IPC_IPC_MESSAGE_H

#include <cstdint>
#include <set>
#include <string>

#include "base/pickle.h"
#include "base/values.h"

namespace IPC {

constexpr int32_t MSG_ROUTING_NONE = -2;
constexpr int32_t MSG_ROUTING_CONTROL = 0x7fffffff;

// Message class of a type: its upper 16 bits.
constexpr uint32_t IPC_MESSAGE_CLASS(uint32_t type) { return type >> 16; }

class Message : public base::Pickle {
public:
    enum PriorityValue : uint32_t { PRIORITY_LOW = 1, PRIORITY_NORMAL = 2, PRIORITY_HIGH = 3 };
    static constexpr uint32_t kPriorityMask = 0x03;
    static constexpr uint32_t kSyncBit = 0x04;
    static constexpr uint32_t kReplyBit = 0x08;
    static constexpr uint32_t kReplyErrorBit = 0x10;
    static constexpr size_t kHeaderSize = 16;

    Message();
    Message(int32_t routing_id, uint32_t type, PriorityValue priority = PRIORITY_NORMAL);
    // Parses serialised bytes; check is_valid().
    Message(const char* data, size_t size);

    int32_t routing_id() const { return static_cast<int32_t>(header_word(1)); }
    void set_routing_id(int32_t id) { set_header_word(1, static_cast<uint32_t>(id)); }
    uint32_t type() const { return header_word(2); }
    uint32_t flags() const { return header_word(3); }
    uint32_t priority() const { return flags() & kPriorityMask; }
    bool is_sync() const { return (flags() & kSyncBit) != 0; }
    bool is_reply() const { return (flags() & kReplyBit) != 0; }
    bool is_reply_error() const { return (flags() & kReplyErrorBit) != 0; }
    void set_sync() { set_header_word(3, flags() | kSyncBit); }
    void set_reply() { set_header_word(3, flags() | kReplyBit); }
    void set_reply_error() { set_header_word(3, flags() | kReplyErrorBit); }

    // Local state, never on the wire: a handler could not read the message.
    bool dispatch_error() const { return dispatch_error_; }
    void set_dispatch_error() const { dispatch_error_ = true; }

private:
    mutable bool dispatch_error_ = false;
};

// A synchronous request: its payload starts with the request id.
class SyncMessage {
public:
    // A new request with the next process-wide request id written first.
    static Message Create(int32_t routing_id, uint32_t type);
    // The request id of a request or a reply; 0 when it has none.
    static int32_t GetMessageId(const Message& message);
    // An empty reply to the request: same routing id and type, the reply
    // flag, and the request id as its first word.
    static Message GenerateReply(const Message& request);
    // Positions an iterator after the request id.
    static base::PickleIterator GetDataIterator(const Message& message);
};

// Field encodings of the framework's IPC serialisation.
void WriteParam(Message* m, int32_t value);
void WriteParam(Message* m, bool value);
void WriteParam(Message* m, const std::string& value);
void WriteParam(Message* m, const std::set<std::string>& value);
void WriteParam(Message* m, const base::Value& value);
void WriteParam(Message* m, const base::Value::List& value);

bool ReadParam(base::PickleIterator* it, int32_t* value);
bool ReadParam(base::PickleIterator* it, bool* value);
bool ReadParam(base::PickleIterator* it, std::string* value);
// A negative count is unreadable.
bool ReadParam(base::PickleIterator* it, std::set<std::string>* value);
// Values nested deeper than kMaxValueDepth are unreadable.
constexpr int kMaxValueDepth = 200;
bool ReadParam(base::PickleIterator* it, base::Value* value);
bool ReadParam(base::PickleIterator* it, base::Value::List* value);

}  // namespace IPC

#endif
