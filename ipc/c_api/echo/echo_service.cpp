// The echo test service: a system service whose stub is made with the C
// interface. Registered at load under id 4242, published on start.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "c_process.h"
#include "c_remote_object.h"
#include "echo_protocol.h"
#include "system_ability.h"
#include "vulog/log.h"

namespace {

constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {3, 0xD0057C9, "EchoService"};

// Requests inside ECHO_CONCURRENT at this moment; each one adds itself on entry and takes itself
// off after its wait.
std::atomic<int> g_active{0};
// Highest value g_active has reached. It is never lowered, so after four requests have once
// overlapped, a later request for 4 or fewer returns without waiting.
std::atomic<int> g_highest{0};
// Guards g_kept, which requests append to on IPC threads while a dump may be reading its size.
std::mutex g_keptMutex;
// Each entry holds the strong reference that came with reading the object from the parcel, and
// nothing here gives it back, which is what keeps the objects alive.
std::vector<CRemoteObject*> g_kept;

// Storage callback for both text reads and ResetCallingIdentity; value must point to a
// std::string, since the cast is unchecked.
bool AllocString(void* value, char** buffer, int32_t len)
{
    auto* text = static_cast<std::string*>(value);
    text->resize(static_cast<size_t>(len));
    *buffer = &(*text)[0];
    return true;
}

struct StringList {
    std::vector<std::string> items;
};

// Collects a lent string list as narrow text. It stops at the first element that cannot be read,
// leaving the earlier ones in the list.
bool DrainStrings(const void* array, void* value, uint32_t len)
{
    auto* list = static_cast<StringList*>(value);
    for (uint32_t i = 0; i < len; ++i) {
        std::vector<uint16_t> units;
        // Captures nothing, so it converts to the plain function pointer the C interface takes;
        // the vector reaches it through slot instead.
        auto alloc = [](void* slot, uint16_t** buffer, int32_t n) -> bool {
            auto* out = static_cast<std::vector<uint16_t>*>(slot);
            // One unit more than the string's length, so even an empty string gives the reader a
            // real buffer.
            out->resize(static_cast<size_t>(n) + 1);
            *buffer = out->data();
            return true;
        };
        if (!CParcelReadString16Element(i, array, &units, alloc)) {
            return false;
        }
        std::string ascii;
        // Skips the extra last unit: "-h" has n = 2, so units holds 3 and k takes 0 and 1. Writing
        // k + 1 < size rather than k < size - 1 avoids wrapping if units is empty.
        for (size_t k = 0; k + 1 < units.size(); ++k) {
            // Only ASCII is kept, which is enough to compare options; a character outside the
            // basic plane takes two units and so becomes two question marks.
            ascii.push_back(units[k] < 0x80 ? static_cast<char>(units[k]) : '?');
        }
        list->items.push_back(ascii);
    }
    return true;
}

// Appends one identity record of three int64 values and a bool. It always returns 0, so
// ECHO_IDENTITY can use its last call as the result of the request.
int32_t Identity(CParcel* reply)
{
    CParcelWriteInt64(reply, static_cast<int64_t>(GetCallingPid()));
    CParcelWriteInt64(reply, static_cast<int64_t>(GetCallingUid()));
    CParcelWriteInt64(reply, static_cast<int64_t>(GetCallingTokenId()));
    CParcelWriteBool(reply, IsHandlingTransaction());
    return 0;
}

// Serves every EchoCode. Arguments are read in the order the enum lists them, and -1 answers an
// unknown code or an argument that cannot be read where the case checks for it. The user data is
// unused, because the state lives in the globals above.
int32_t OnRequest(const void*, int code, const CParcel* data, CParcel* reply)
{
    switch (code) {
        case ECHO_TEXT: {
            std::string text;
            if (!CParcelReadString16(data, &text, AllocString)) {
                return -1;
            }
            // The length is in UTF-8 bytes, taken from the string itself, so text of any length
            // goes back as it was read.
            CParcelWriteString16(reply, text.data(), static_cast<int32_t>(text.size()));
            CParcelWriteInt32(reply, static_cast<int32_t>(GetCallingUid()));
            CParcelWriteInt32(reply, static_cast<int32_t>(GetCallingPid()));
            return 0;
        }
        case ECHO_SLEEP: {
            int32_t ms = 0;
            CParcelReadInt32(data, &ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return 0;
        }
        case ECHO_ASHMEM: {
            CAshmem* region = CParcelReadAshmem(data);
            if (region == nullptr) {
                return -1;
            }
            int32_t size = GetCAshmemSize(region);
            bool mapped = MapReadOnlyCAshmem(region);
            // Points into the mapping, so it may be used only until UnmapCAshmem below.
            const uint8_t* bytes = mapped ? ReadFromCAshmem(region, size, 0) : nullptr;
            uint8_t probe = 1;
            // Tries a single byte at offset 0 after the read-only mapping is in place; the result
            // is inverted, so true means the write did not go through.
            bool writeRefused = !WriteToCAshmem(region, &probe, 1, 0);
            CParcelWriteInt32(reply, size);
            // Without a mapping the buffer is left out of the reply and the request returns -1, so
            // a caller must check the result before it reads the fields.
            if (bytes != nullptr) {
                CParcelWriteBuffer(reply, bytes, static_cast<uint32_t>(size));
            }
            CParcelWriteBool(reply, writeRefused);
            // Unmapped only after the bytes are in the reply, then the reference from
            // CParcelReadAshmem is given back.
            UnmapCAshmem(region);
            CAshmemDecStrongRef(region);
            return bytes != nullptr ? 0 : -1;
        }
        case ECHO_FD: {
            int32_t fd = -1;
            if (!CParcelReadFileDescriptor(data, &fd)) {
                return -1;
            }
            struct stat st {};
            fstat(fd, &st);
            CParcelWriteInt64(reply, static_cast<int64_t>(st.st_ino));
            bool ok = CParcelWriteFileDescriptor(reply, fd);
            // The descriptor read from the parcel belongs to this handler, so it is closed whether
            // or not the write worked, but not before it.
            close(fd);
            return ok ? 0 : -1;
        }
        // A full reply holds three records, nine int64 values and three bools: as called, after
        // the reset, and after the restore.
        case ECHO_IDENTITY: {
            Identity(reply);
            std::string saved;
            if (!ResetCallingIdentity(&saved, AllocString)) {
                return -1;
            }
            Identity(reply);
            // Hands back the very string the reset produced; the third record should then match
            // the first.
            if (!SetCallingIdentity(saved.c_str())) {
                return -1;
            }
            return Identity(reply);
        }
        case ECHO_CONCURRENT: {
            int32_t wanted = 0;
            CParcelReadInt32(data, &wanted);
            // The increment returns this request's own count, so two requests entering together
            // cannot both see the same number.
            int now = ++g_active;
            int seen = g_highest.load();
            // Raises the maximum without a lock. A failed exchange loads the current maximum into
            // seen, so the loop ends once this request has stored its count or another has stored
            // one at least as high: with now = 2 and seen reloaded as 3, it stops.
            while (now > seen && !g_highest.compare_exchange_weak(seen, now)) {
            }
            // A steady clock keeps the limit at five seconds even if the system time is changed
            // meanwhile.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (g_highest.load() < wanted && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            --g_active;
            // May be larger than the number asked for, as it is the maximum over the life of the
            // process.
            CParcelWriteInt32(reply, g_highest.load());
            return 0;
        }
        case ECHO_CALL_BACK: {
            CRemoteObject* object = CParcelReadRemoteObject(data);
            int32_t inner = 0;
            if (object == nullptr || !CParcelReadInt32(data, &inner)) {
                // The object may have been read although the code after it was not, and its
                // reference must then still be given back.
                if (object != nullptr) {
                    RemoteObjectDecStrongRef(object);
                }
                return -1;
            }
            CParcel* request = CParcelObtain();
            CParcel* answer = CParcelObtain();
            int rc = RemoteObjectSendRequest(object, static_cast<uint32_t>(inner), request, answer, false);
            int32_t value = -1;
            CParcelReadInt32(answer, &value);
            // A failed inner call is reported in the reply, not as the result of this request: rc
            // -32 writes -32 and returns 0, so the caller cannot tell it from an object that
            // answered -32.
            CParcelWriteInt32(reply, rc == 0 ? value : rc);
            CParcelDecStrongRef(request);
            CParcelDecStrongRef(answer);
            RemoteObjectDecStrongRef(object);
            return 0;
        }
        case ECHO_KEEP: {
            CRemoteObject* object = CParcelReadRemoteObject(data);
            if (object == nullptr) {
                return -1;
            }
            std::lock_guard<std::mutex> lock(g_keptMutex);
            // The reference moves into the list, hence no decrement here, unlike in
            // ECHO_CALL_BACK.
            g_kept.push_back(object);
            return 0;
        }
        case ECHO_NEW_CHILD: {
            // The child answers 77 to any code, which makes its reply easy to recognise. It needs
            // no user data, so its destroy callback is empty.
            auto child = [](const void*, int, const CParcel*, CParcel* out) -> int32_t {
                CParcelWriteInt32(out, 77);
                return 0;
            };
            CRemoteObject* stub = CreateRemoteStub("mivo.test.IChild", child, [](const void*) {}, nullptr, nullptr);
            bool ok = stub != nullptr && CParcelWriteRemoteObject(reply, stub);
            RemoteObjectDecStrongRef(stub);
            return ok ? 0 : -1;
        }
        case ECHO_RAW: {
            int32_t size = 0;
            // The size travels ahead of the raw data because CParcelReadRawData must be told how
            // much to read; zero and negative sizes are refused before the cast to unsigned.
            if (!CParcelReadInt32(data, &size) || size <= 0) {
                return -1;
            }
            const uint8_t* raw = CParcelReadRawData(data, static_cast<uint32_t>(size));
            if (raw == nullptr) {
                return -1;
            }
            // 64 bits wide, since 255 times a large int32 size would overflow 32. Bytes 1, 2 and
            // 255 give size 3 and sum 258.
            int64_t sum = 0;
            for (int32_t i = 0; i < size; ++i) {
                sum += raw[i];
            }
            CParcelWriteInt32(reply, size);
            CParcelWriteInt64(reply, sum);
            return 0;
        }
        default:
            return -1;
    }
}

// The parcel holds the output descriptor first and then the argument list. This function owns the
// descriptor once it is read.
int32_t OnDumpRequest(const void*, const CParcel* data)
{
    int32_t fd = -1;
    if (!CParcelReadFileDescriptor(data, &fd)) {
        return -1;
    }
    StringList args;
    // The result is not checked, so a missing or unreadable list simply leads to the state text.
    CParcelReadString16Array(data, &args, DrainStrings);
    std::string text;
    // Only the first argument is looked at; an empty list gives the state, for example "echo
    // service 4242: kept objects 2".
    if (!args.items.empty() && args.items[0] == "-h") {
        text = "Usage: echo service dump\n  -h  this help\n  (none)  state\n";
    } else {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        text = "echo service " + std::to_string(ECHO_SERVICE_ID) + ": kept objects " + std::to_string(g_kept.size()) +
               "\n";
    }
    ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    // A short write counts as failure just like an error, where written is -1.
    return written == static_cast<ssize_t>(text.size()) ? 0 : -1;
}

// Ties the C stub to the ability's start and stop; the requests themselves go to the free
// functions above.
class EchoService : public MIVO::SystemAbility {
public:
    EchoService() : SystemAbility(ECHO_SERVICE_ID, true) {}
    std::string GetClassName() override { return "EchoService"; }
    void OnStart() override
    {
        stub_ = CreateRemoteStub(ECHO_DESCRIPTOR, OnRequest, [](const void*) {}, nullptr, OnDumpRequest);
        // The void pointer is cast back without a check, so it must denote an IRemoteObject. A
        // null stub is caught first and is never passed on.
        if (stub_ == nullptr ||
            !Publish(static_cast<MIVO::IRemoteObject*>(GetCIRemoteObject(stub_)))) {
            MIVO::VuviewDFX::VuLog::Error(LABEL, "in %{public}s, Publish EchoService failed", "OnStart");
            return;
        }
        MIVO::VuviewDFX::VuLog::Info(LABEL, "in %{public}s, EchoService published", "OnStart");
    }
    void OnStop() override { MIVO::VuviewDFX::VuLog::Info(LABEL, "in %{public}s, EchoService stopped", "OnStop"); }

private:
    // Keeps the reference from CreateRemoteStub after OnStart returns; OnStop does not give it
    // back.
    CRemoteObject* stub_ = nullptr;
};

// Must stay above g_registered: objects in one source file are initialised in order of definition,
// so the service is fully built when its address is registered.
EchoService g_service;
const bool g_registered = MIVO::SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
