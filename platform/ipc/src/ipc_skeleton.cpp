/*
 * Forwards the static IPC calls to the process-wide Runtime, which holds the per-thread calling
 * identity, the worker threads and the context object. Calling identity can leave as text and come
 * back: ResetCallingIdentity returns the current one and switches the thread to the process's own,
 * and SetCallingIdentity parses such text and installs it. A separate mutex-guarded factory maps
 * protocol numbers to invoker creators, with a built-in fallback for protocol 0.
 */
#include "ipc_skeleton.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "ipc_runtime.h"
#include "ipc_thread_skeleton.h"

namespace MIVO {

namespace {
// Every process of the stand-in runs on one device.
constexpr const char* LOCAL_DEVICE_ID = "mivo-local-device-0";

// Reads one decimal field starting at pos and moves pos past its separator, so successive calls
// walk the text. An end of '\0' means the field runs to the end of the text. On failure pos stays
// where it was.
bool ParseNumber(const std::string& text, size_t& pos, char end, unsigned long long& value)
{
    size_t stop = text.find(end, pos);
    if (end == '\0') {
        stop = text.size();
    }
    // Rejects a missing separator and an empty field. The largest 64-bit value,
    // 18446744073709551615, has 20 digits, so anything longer cannot fit.
    if (stop == std::string::npos || stop == pos || stop - pos > 20) {
        return false;
    }
    // strtoull would accept leading spaces and a sign, so every character is checked first.
    for (size_t i = pos; i < stop; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    // strtoull leaves errno alone on success, so a stale value would look like overflow. A
    // 20-digit field such as 99999999999999999999 is caught here.
    errno = 0;
    value = strtoull(text.substr(pos, stop - pos).c_str(), nullptr, 10);
    if (errno != 0) {
        return false;
    }
    pos = stop + 1;
    return true;
}
}  // namespace

sptr<IRemoteObject> IPCSkeleton::GetContextObject()
{
    return ipc::Runtime::Get().GetContextObject();
}

void IPCSkeleton::JoinWorkThread()
{
    ipc::Runtime::Get().JoinWorkThread();
}

void IPCSkeleton::StopWorkThread()
{
    ipc::Runtime::Get().StopWorkThread();
}

int32_t IPCSkeleton::GetCallingPid()
{
    return ipc::Runtime::Get().CallingIdentity().pid;
}

int32_t IPCSkeleton::GetCallingUid()
{
    return ipc::Runtime::Get().CallingIdentity().uid;
}

uint32_t IPCSkeleton::GetCallingTokenID()
{
    return static_cast<uint32_t>(ipc::Runtime::Get().CallingIdentity().tokenId);
}

uint64_t IPCSkeleton::GetCallingFullTokenID()
{
    return ipc::Runtime::Get().CallingIdentity().fullTokenId;
}

uint64_t IPCSkeleton::GetFirstFullTokenID()
{
    return ipc::Runtime::Get().CallingIdentity().firstTokenId;
}

uint64_t IPCSkeleton::GetSelfTokenID()
{
    return ipc::Runtime::Get().SelfIdentity().tokenId;
}

bool IPCSkeleton::SetMaxWorkThreadNum(int maxThreadNum)
{
    return ipc::Runtime::Get().SetMaxThreads(maxThreadNum);
}

bool IPCSkeleton::IsLocalCalling()
{
    return true;
}

std::string IPCSkeleton::GetLocalDeviceID()
{
    return LOCAL_DEVICE_ID;
}

std::string IPCSkeleton::GetCallingDeviceID()
{
    return LOCAL_DEVICE_ID;
}

// Identity text: "<token>;<first token>;<pid>;<uid>[;<full token>]"; without
// the last field the full token is the token.
std::string IPCSkeleton::ResetCallingIdentity()
{
    ipc::Identity current = ipc::Runtime::Get().CallingIdentity();
    // The uid is written unsigned because the parser takes no minus sign: -1 becomes 4294967295,
    // and the casts in SetCallingIdentity turn it back into -1.
    std::string saved = std::to_string(current.tokenId) + ";" + std::to_string(current.firstTokenId) + ";" +
                        std::to_string(current.pid) + ";" + std::to_string(static_cast<uint32_t>(current.uid)) +
                        ";" + std::to_string(current.fullTokenId);
    ipc::Runtime::Get().SetCallingIdentity(ipc::Runtime::Get().SelfIdentity());
    return saved;
}

bool IPCSkeleton::SetCallingIdentity(const std::string& identity)
{
    size_t pos = 0;
    unsigned long long token = 0;
    unsigned long long first = 0;
    unsigned long long pid = 0;
    unsigned long long uid = 0;
    unsigned long long full = 0;
    // Four separators mean five fields. With any other count the uid must be the last field, so
    // surplus separators fail its digit check.
    bool hasFull = std::count(identity.begin(), identity.end(), ';') == 4;
    if (!ParseNumber(identity, pos, ';', token) || !ParseNumber(identity, pos, ';', first) ||
        !ParseNumber(identity, pos, ';', pid) || !ParseNumber(identity, pos, hasFull ? ';' : '\0', uid) ||
        (hasFull && !ParseNumber(identity, pos, '\0', full)) || pid > INT32_MAX || uid > UINT32_MAX) {
        return false;
    }
    // Reached only once every field has parsed, so bad text leaves the thread's identity
    // unchanged.
    ipc::Identity restored;
    restored.tokenId = token;
    restored.fullTokenId = hasFull ? full : token;
    restored.firstTokenId = first;
    restored.pid = static_cast<int32_t>(pid);
    restored.uid = static_cast<int32_t>(static_cast<uint32_t>(uid));
    ipc::Runtime::Get().SetCallingIdentity(restored);
    return true;
}

bool IPCSkeleton::SetCallingIdentity(std::string& identity)
{
    // The cast selects the const overload; without it this function would call itself forever.
    return SetCallingIdentity(static_cast<const std::string&>(identity));
}

namespace IPC_SINGLE {

InvokerFactory& InvokerFactory::Get()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static InvokerFactory* factory = new InvokerFactory();
    return *factory;
}

bool InvokerFactory::Register(int protocol, InvokerCreator creator)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The first creator for a protocol stays; a duplicate returns false.
    return creators_.emplace(protocol, std::move(creator)).second;
}

void InvokerFactory::Unregister(int protocol)
{
    std::lock_guard<std::mutex> lock(mutex_);
    creators_.erase(protocol);
}

IRemoteInvoker* InvokerFactory::newInstance(int protocol)
{
    // Copied under the lock but called after it is released, so a creator may itself use the
    // factory without deadlocking.
    InvokerCreator creator;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = creators_.find(protocol);
        if (it != creators_.end()) {
            creator = it->second;
        }
    }
    if (creator) {
        return creator();
    }
    // A creator registered for protocol 0 takes precedence over this default. Other unregistered
    // protocols, or a failed allocation, give null.
    return protocol == 0 ? new (std::nothrow) BinderInvoker() : nullptr;
}

IRemoteInvoker* IPCThreadSkeleton::GetActiveInvoker()
{
    return ipc::Runtime::Get().ActiveInvoker();
}

}  // namespace IPC_SINGLE
}  // namespace MIVO
