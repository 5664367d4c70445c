// A shared image's name: 16 bytes, made at random by the side that creates
// the image.
#ifndef ENGINE_KIT_GPU_COMMAND_BUFFER_COMMON_MAILBOX_H
#define ENGINE_KIT_GPU_COMMAND_BUFFER_COMMON_MAILBOX_H

#include <array>
#include <cstdint>
#include <random>

namespace gpu {

// Holds a 16-byte name that is all zero until Generate fills it from a random_device kept per
// thread. SharedImageManager refuses the zero name, so a default Mailbox cannot be registered.
// Comparison goes byte by byte from the first, which lets the name serve as a std::map key.
struct Mailbox {
    std::array<uint8_t, 16> name {};

    static Mailbox Generate()
    {
        static thread_local std::random_device device;
        Mailbox mailbox;
        for (size_t i = 0; i < mailbox.name.size(); i += 4) {
            uint32_t bits = device();
            // Lowest byte first: a draw of 0x11223344 is stored as 44 33 22 11.
            for (size_t j = 0; j < 4; ++j) mailbox.name[i + j] = static_cast<uint8_t>(bits >> (8 * j));
        }
        return mailbox;
    }
    bool IsZero() const
    {
        for (uint8_t byte : name) {
            if (byte != 0) return false;
        }
        return true;
    }
    bool operator<(const Mailbox& o) const { return name < o.name; }
    bool operator==(const Mailbox& o) const { return name == o.name; }
    bool operator!=(const Mailbox& o) const { return name != o.name; }
};

}  // namespace gpu

#endif
