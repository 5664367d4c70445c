/*
 * Builds messages and moves typed values in and out of their payload. Header words 1 to 3 hold
 * routing id, type and flags, and a synchronous message puts its request id first in the payload,
 * so that a reply can be matched to its request. The WriteParam and ReadParam overloads mirror
 * each other: whatever one writes, the other must read in the same order and width. Reads go
 * through a shared iterator that has moved on even when a read fails, so after a false the rest of
 * the message should not be read.
 */
#include "ipc/ipc_message.h"

#include <atomic>

namespace IPC {

Message::Message() : base::Pickle(kHeaderSize) {}

Message::Message(int32_t routing_id, uint32_t type, PriorityValue priority) : base::Pickle(kHeaderSize)
{
    set_header_word(1, static_cast<uint32_t>(routing_id));
    set_header_word(2, type);
    // The mask keeps the priority out of the sync and reply bits. A normal request has flags 2,
    // and set_sync makes them 6.
    set_header_word(3, priority & kPriorityMask);
}

Message::Message(const char* data, size_t size) : base::Pickle(data, size, kHeaderSize) {}

Message SyncMessage::Create(int32_t routing_id, uint32_t type)
{
    static std::atomic<int32_t> next_id{0};
    Message message(routing_id, type);
    message.set_sync();
    int32_t id = ++next_id;
    // After the largest int32 the counter wraps to a negative number, and numbering restarts at 1.
    // Ids thus stay positive, and 0 remains free to mean "no id" in GetMessageId.
    if (id <= 0) id = next_id = 1;
    // Must be the first write, because GetMessageId and GetDataIterator expect the id at the start
    // of the payload.
    message.WriteInt(id);
    return message;
}

int32_t SyncMessage::GetMessageId(const Message& message)
{
    base::PickleIterator it(message);
    int id = 0;
    return it.ReadInt(&id) ? id : 0;
}

Message SyncMessage::GenerateReply(const Message& request)
{
    // The new message has normal priority and no sync bit, whatever the request had, so its flags
    // are 2 | 8 = 10. The handler appends its results after the id.
    Message reply(request.routing_id(), request.type());
    reply.set_reply();
    reply.WriteInt(GetMessageId(request));
    return reply;
}

base::PickleIterator SyncMessage::GetDataIterator(const Message& message)
{
    base::PickleIterator it(message);
    // Steps over the 4-byte id; reading parameters from a fresh iterator instead would take the id
    // for the first one.
    it.SkipBytes(sizeof(int32_t));
    return it;
}

void WriteParam(Message* m, int32_t value) { m->WriteInt(value); }
void WriteParam(Message* m, bool value) { m->WriteBool(value); }
void WriteParam(Message* m, const std::string& value) { m->WriteString(value); }

void WriteParam(Message* m, const std::set<std::string>& value)
{
    m->WriteInt(static_cast<int>(value.size()));
    for (const std::string& s : value) m->WriteString(s);
}

// Writes the type's number, then the body it calls for; NONE has no body. The enum's numeric
// values are therefore part of the wire format, and renumbering them would break a peer built with
// the old ones. Containers recurse: a dictionary holding one entry becomes type, 1, key, then the
// member's own type and body.
void WriteParam(Message* m, const base::Value& value)
{
    m->WriteInt(static_cast<int>(value.type()));
    switch (value.type()) {
        case base::Value::Type::NONE: break;
        case base::Value::Type::BOOLEAN: m->WriteBool(value.GetBool()); break;
        case base::Value::Type::INTEGER: m->WriteInt(value.GetInt()); break;
        case base::Value::Type::DOUBLE: m->WriteDouble(value.GetDouble()); break;
        case base::Value::Type::STRING: m->WriteString(value.GetString()); break;
        case base::Value::Type::BINARY:
            m->WriteData(reinterpret_cast<const char*>(value.GetBlob().data()), value.GetBlob().size());
            break;
        case base::Value::Type::DICT:
            m->WriteInt(static_cast<int>(value.GetDict().size()));
            for (const auto& entry : value.GetDict()) {
                m->WriteString(entry.first);
                WriteParam(m, entry.second);
            }
            break;
        // The list overload writes the count, so none is written here.
        case base::Value::Type::LIST: WriteParam(m, value.GetList()); break;
    }
}

void WriteParam(Message* m, const base::Value::List& value)
{
    m->WriteInt(static_cast<int>(value.size()));
    for (const base::Value& v : value) WriteParam(m, v);
}

bool ReadParam(base::PickleIterator* it, int32_t* value) { return it->ReadInt(value); }
bool ReadParam(base::PickleIterator* it, bool* value) { return it->ReadBool(value); }
bool ReadParam(base::PickleIterator* it, std::string* value) { return it->ReadString(value); }

// Inserts straight into the caller's set: earlier contents stay, duplicates merge, and a failure
// part way leaves the strings read so far.
bool ReadParam(base::PickleIterator* it, std::set<std::string>* value)
{
    size_t count = 0;
    if (!it->ReadLength(&count)) return false;
    for (size_t i = 0; i < count; ++i) {
        std::string s;
        if (!it->ReadString(&s)) return false;
        value->insert(std::move(s));
    }
    return true;
}

namespace {

bool ReadListAt(base::PickleIterator* it, base::Value::List* value, int depth);

// Reads one value, with depth counting the containers around it. The outermost is at 0 and a value
// at 200 is still read, but one at 201 is refused, which bounds the recursion on input from the
// peer. The result is assigned only after its body has been read, so a failure leaves value
// unchanged.
bool ReadValueAt(base::PickleIterator* it, base::Value* value, int depth)
{
    if (depth > kMaxValueDepth) return false;
    int type = 0;
    if (!it->ReadInt(&type)) return false;
    switch (static_cast<base::Value::Type>(type)) {
        case base::Value::Type::NONE: *value = base::Value(); return true;
        case base::Value::Type::BOOLEAN: {
            bool b = false;
            if (!it->ReadBool(&b)) return false;
            *value = base::Value(b);
            return true;
        }
        case base::Value::Type::INTEGER: {
            int i = 0;
            if (!it->ReadInt(&i)) return false;
            *value = base::Value(i);
            return true;
        }
        case base::Value::Type::DOUBLE: {
            double d = 0;
            if (!it->ReadDouble(&d)) return false;
            *value = base::Value(d);
            return true;
        }
        case base::Value::Type::STRING: {
            std::string s;
            if (!it->ReadString(&s)) return false;
            *value = base::Value(std::move(s));
            return true;
        }
        case base::Value::Type::BINARY: {
            const char* data = nullptr;
            size_t length = 0;
            if (!it->ReadData(&data, &length)) return false;
            *value = base::Value(base::Value::BlobStorage(data, data + length));
            return true;
        }
        case base::Value::Type::DICT: {
            size_t count = 0;
            if (!it->ReadLength(&count)) return false;
            base::Value::Dict dict;
            for (size_t i = 0; i < count; ++i) {
                std::string key;
                base::Value member;
                if (!it->ReadString(&key) || !ReadValueAt(it, &member, depth + 1)) return false;
                // A repeated key overwrites the earlier member, so the last one wins.
                dict[std::move(key)] = std::move(member);
            }
            *value = base::Value(std::move(dict));
            return true;
        }
        case base::Value::Type::LIST: {
            base::Value::List list;
            // The list takes the extra level here and ReadListAt passes it on unchanged to its
            // members, so each nesting counts once. A list value at depth 200 is refused even when
            // empty.
            if (!ReadListAt(it, &list, depth + 1)) return false;
            *value = base::Value(std::move(list));
            return true;
        }
    }
    // Reached by a type number outside the enum, whose body length cannot be known.
    return false;
}

bool ReadListAt(base::PickleIterator* it, base::Value::List* value, int depth)
{
    if (depth > kMaxValueDepth) return false;
    size_t count = 0;
    if (!it->ReadLength(&count)) return false;
    // Every member takes at least its type word: a count beyond that is a lie.
    if (count > it->RemainingBytes() / sizeof(int32_t)) return false;
    base::Value::List list;
    // The check above bounds this reservation: with 40 bytes remaining, count is at most 10.
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        base::Value member;
        if (!ReadValueAt(it, &member, depth)) return false;
        list.push_back(std::move(member));
    }
    *value = std::move(list);
    return true;
}

}  // namespace

bool ReadParam(base::PickleIterator* it, base::Value* value) { return ReadValueAt(it, value, 0); }

// Starts at 0 like a single value, so members of a bare list are at depth 0, while those of a list
// wrapped in a Value are at 1.
bool ReadParam(base::PickleIterator* it, base::Value::List* value) { return ReadListAt(it, value, 0); }

}  // namespace IPC
