// Turns a clear MPEG transport stream with H.264 video into a protected one
// the way the platform's DRM scheme lays it out, plus its clear twin.
//
// Protected stream, against the input:
//   PMT     a program-level descriptor, CRC recomputed:
//             C0 len | algorithm | 00 | pssh box
//           pssh box (48 bytes): size | "pssh" | 00 00 00 00 | system id (16)
//                                | 00 00 00 10 | key id (16)
//   video   every PES whose payload holds a slice gets, just before its first
//           slice, a CEI SEI (H.264 NAL type 6, payload type 5, 50 bytes):
//             UUID 70c1db9f-66ae-4127-bfc0-bb1981694b66 (16) | flags 0x80
//             | key id (16) | IV length 16 | IV (16)
//           and the first slice of at least 52 bytes (start code included)
//           is encrypted from its 36th byte on: whole 16-byte blocks, the
//           last 1 to 16 bytes before its trailing zeros left clear. The
//           decoder derives the same span from the bytes alone.
//   others  copied unchanged.
// Clear twin: the same packets with the same SEI, no descriptor, nothing
// encrypted, so the two differ only in the PMT and the encrypted spans.
//
// Every picture has the same IV, as the decoder may decrypt a gathered
// picture with the protection information of the one after it. The demuxer
// and the decoder read the SEI and the cipher text without emulation
// prevention: a key id or IV holding 00 00 00..03 is refused, and pictures
// whose cipher text happens to hold such bytes are counted (their start code
// search goes astray; none in the test fixtures).
#ifndef MIVO_MEDIA_DRM_TS_H
#define MIVO_MEDIA_DRM_TS_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace Media {
namespace testing {

using Bytes = std::vector<uint8_t>;

// Video algorithm codes of the descriptor and the cipher each stands for.
enum class DrmScheme : uint8_t {
  kSm4Pattern = 1,  // "sm4s": SM4-CBC, 1 of 10 blocks encrypted
  kAesPattern = 2,  // "cbcs": AES-128-CBC, 1 of 10 blocks encrypted
  kSm4Full = 3,     // "sm4c": SM4-CBC, every block
  kAesFull = 5,     // "cbc1": AES-128-CBC, every block
};

// Parses "cbcs", "cbc1", "sm4s", "sm4c"; false for anything else.
bool ParseDrmScheme(const std::string& name, DrmScheme* scheme);

struct DrmTsOptions {
  DrmScheme scheme = DrmScheme::kAesPattern;
  Bytes key;        // 16 bytes
  Bytes key_id;     // 16 bytes
  Bytes iv;         // 16 bytes
  Bytes system_id;  // 16 bytes: the key system's UUID in the pssh box
};

struct DrmTsOutput {
  Bytes protected_ts;
  Bytes clear_ts;
  int pictures = 0;   // PES packets that got a CEI
  int encrypted = 0;  // of them, those with an encrypted span
  int emulated = 0;   // of those, cipher text holding 00 00 00..03
};

// Builds both streams from `input`. False with `error` set when the input is
// not a transport stream of 188-byte packets, has no PAT, PMT or H.264
// stream, a PMT that would not fit one packet with the descriptor, when the
// options are not 16 bytes each or the key id or IV cannot be carried.
bool MakeDrmTs(const Bytes& input, const DrmTsOptions& options, DrmTsOutput* output, std::string* error);

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
