// ReadBufferHandle on parcels built from the input: each byte chooses the
// next item (counts, scalars, flags, real memfds, integers) and the input
// may stop anywhere. No descriptor may outlive the parcel and the handle.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "buffer_handle_utils.h"
#include "fuzz_quiet.h"
#include "message_parcel.h"
#include "mivo_testing/open_descriptors.h"

namespace {

using MIVO::testing::OpenDescriptors;

// Hands out the input byte by byte without owning it, so the data must outlive the reader. Past
// the end it yields zeros instead of failing, which lets an item that has been started still be
// completed.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // The first byte becomes the highest. If only 01 02 are left, the result is 0x01020000.
    uint32_t Word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | Byte();
        }
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void)FuzzScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Taken before the parcel exists, as the baseline for the comparison at the end.
    int before = OpenDescriptors();
    {
        MIVO::MessageParcel parcel;
        Reader in(data, size);
        int items = 0;
        // The cap of 64 items bounds the work and the number of descriptors for a long input.
        while (in.More() && items++ < 64) {
            uint8_t op = in.Byte();
            // Remainders 0 to 5 each write a single item and 6 writes the header; a byte of 13
            // therefore gives the header.
            switch (op % 7) {
                case 0: parcel.WriteUint32(in.Byte() % 8); break;  // a small count
                case 1: parcel.WriteUint32(in.Word()); break;      // any count
                case 2: parcel.WriteInt32(static_cast<int32_t>(in.Word())); break;
                case 3: parcel.WriteUint64((static_cast<uint64_t>(in.Word()) << 32) | in.Word()); break;
                case 4: parcel.WriteBool((in.Byte() & 1) != 0); break;
                case 5: {
                    int fd = memfd_create("fuzz", MFD_CLOEXEC);
                    if (fd >= 0) {
                        parcel.WriteFileDescriptor(fd);
                        // The local descriptor is closed whether or not the write succeeded, so
                        // anything still open later belongs to the parcel or the handle.
                        close(fd);
                    }
                    break;
                }
                default: {
                    // A well-formed header, so that reads get past the scalars.
                    parcel.WriteUint32(in.Byte() % 4);
                    // Both leading numbers stay within 0 to 3, so the few items that follow have a
                    // chance of satisfying them.
                    parcel.WriteUint32(in.Byte() % 4);
                    for (int i = 0; i < 5; ++i) {
                        parcel.WriteInt32(i);
                    }
                    parcel.WriteInt64(1);
                    parcel.WriteUint64(2);
                    break;
                }
            }
        }
        BufferHandle* handle = MIVO::ReadBufferHandle(parcel);
        // Null is an accepted result for input that does not form a handle; the descriptor check
        // below applies to it all the same.
        if (handle != nullptr) {
            // A handle fresh from a parcel must not carry a mapped address. The trap ends the
            // process, so the fuzzer records the input.
            if (handle->mappedAddress != nullptr) {
                __builtin_trap();
            }
            FreeBufferHandle(handle);
        }
    }
    // Compared only after the inner block has ended, because the parcel may hold descriptors until
    // it is destroyed.
    if (OpenDescriptors() != before) {
        __builtin_trap();
    }
    return 0;
}
