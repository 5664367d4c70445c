/*
 * Rewrites a transport stream packet by packet into two outputs, one with encrypted slices and one
 * clear. MakeDrmTs checks the options and runs a Converter, which learns the PMT PID from the PAT
 * and the video PID from the PMT, so these tables must come before the video they describe. Video
 * payload is gathered until the next unit start or the end of the input; then FlushVideo inserts
 * the SEI, encrypts a copy and cuts both versions into new packets. Since the SEI changes the
 * number of video packets, their continuity counters are numbered afresh.
 */
#include "drm_ts.h"

#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <memory>

namespace MIVO {
namespace Media {
namespace testing {
namespace {

constexpr size_t kPacket = 188;
// Cipher block size, and also the length MakeDrmTs demands of the key, key id, IV and system id.
constexpr size_t kBlock = 16;
constexpr size_t kMinSliceSpan = 51;   // a slice must be longer to be encrypted
constexpr size_t kClearSliceHead = 35;  // start code and the NAL's first 32 bytes
const uint8_t kCeiUuid[16] = {0x70, 0xc1, 0xdb, 0x9f, 0x66, 0xae, 0x41, 0x27,
                              0xbf, 0xc0, 0xbb, 0x19, 0x81, 0x69, 0x4b, 0x66};

// The CRC of MPEG sections: most significant bit first, starting from all ones, with no final
// inversion. PmtPacket needs it because the added descriptor makes the old CRC invalid.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= uint32_t{data[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

// Position of the next 00 00 01 at or after `from`, or `size`.
size_t FindStartCode(const Bytes& data, size_t from, size_t size) {
  // Written as i + 2 < size because size - 2 would wrap for inputs shorter than two bytes.
  for (size_t i = from; i + 2 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  }
  return size;
}

// True when a 00 00 00..03 in `data` starts anywhere in [from - 2, to) and
// touches a byte `changed` accepts (all bytes when none is given).
template <typename Changed>
bool HasEmulation(const Bytes& data, size_t from, size_t to, Changed changed) {
  // Starting two bytes early catches a sequence that begins in clear bytes and ends in the first
  // changed one.
  size_t start = from >= 2 ? from - 2 : 0;
  for (size_t i = start; i < to && i + 2 < data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] <= 3 && (changed(i) || changed(i + 1) || changed(i + 2))) {
      return true;
    }
  }
  return false;
}

// Offsets count from the start of the buffer given to EncryptedSpan, which in Protect already
// contains the SEI.
struct Span {
  size_t begin = 0;
  size_t length = 0;  // 0: nothing encrypted
};

// The decoder's derivation for a marked pattern: the first slice (NAL type 1
// or 5) longer than 51 bytes, its first 35 bytes and its last 1..16 bytes
// before the trailing zeros clear.
Span EncryptedSpan(const Bytes& data) {
  size_t size = data.size();
  Span span;
  if (size <= kMinSliceSpan) return span;
  size_t from = 0;
  while (from < size) {
    size_t start = FindStartCode(data, from, size);
    // Covers both no further start code (start equals size) and a start code at the very end with
    // no NAL header byte after it.
    if (start + 3 >= size) return span;
    unsigned type = data[start + 3] & 0x1F;
    if (type != 1 && type != 5) {
      from = start + 3;
      continue;
    }
    size_t end = FindStartCode(data, start + 3, size);
    // A slice that is too short does not end the search; the next slice may still qualify.
    if (end - start <= kMinSliceSpan) {
      from = end;
      continue;
    }
    // Zeros before the next start code are not slice data: the first byte of a four-byte 00 00 00
    // 01 lands here, since FindStartCode reports the position of its last three bytes.
    size_t zeros = 0;
    while (end - zeros > start + 3 && data[end - zeros - 1] == 0) ++zeros;
    size_t head = start + kClearSliceHead;
    if (end - zeros > head) {
      size_t length = end - zeros - head;
      // At least one byte stays clear at the end, and a whole block when the length divides
      // evenly. A 60-byte slice without trailing zeros has 25 bytes after the head: 9 stay clear,
      // 16 are encrypted. A 67-byte slice has 32: 16 stay clear, 16 are encrypted.
      size_t rest = length % kBlock == 0 ? kBlock : length % kBlock;
      span.begin = head;
      // Becomes 0 when trailing zeros leave 16 bytes or fewer after the head, which callers read
      // as nothing to encrypt.
      span.length = length - rest;
    }
    // The first long enough slice settles the result, even with an empty span; later slices of the
    // picture stay clear.
    return span;
  }
  return span;
}

// Null means an unknown scheme or an OpenSSL built without SM4. MakeDrmTs tests for it before any
// packet is converted.
const EVP_CIPHER* CipherOf(DrmScheme scheme) {
  switch (scheme) {
    case DrmScheme::kAesPattern:
    case DrmScheme::kAesFull:
      return EVP_aes_128_cbc();
#ifndef OPENSSL_NO_SM4
    case DrmScheme::kSm4Pattern:
    case DrmScheme::kSm4Full:
      return EVP_sm4_cbc();
#endif
    default:
      return nullptr;
  }
}

bool IsPattern(DrmScheme scheme) { return scheme == DrmScheme::kAesPattern || scheme == DrmScheme::kSm4Pattern; }

// Lets unique_ptr release the context on each return path of Encrypt.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// CBC over the span's blocks; a pattern encrypts the first of every ten and
// chains across the clear ones, as the key session decrypts.
bool Encrypt(const DrmTsOptions& options, const Bytes& iv, uint8_t* data, size_t length) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  const EVP_CIPHER* cipher = CipherOf(options.scheme);
  if (!ctx || cipher == nullptr ||
      EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, options.key.data(), iv.data()) != 1) {
    return false;
  }
  // The span is a whole number of blocks and no final call is made, so the cipher text has exactly
  // the length of the plain text.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  bool pattern = IsPattern(options.scheme);
  for (size_t block = 0; block * kBlock < length; ++block) {
    // Skipped blocks do not pass through the context, so its chaining value stays that of the last
    // encrypted block. In a 400-byte span of 25 blocks, blocks 0, 10 and 20 are encrypted, and
    // block 10 is chained to the cipher text of block 0.
    if (pattern && block % 10 != 0) continue;
    int produced = 0;
    uint8_t* at = data + block * kBlock;
    // Encrypts in place. Each call gets one block and must return one block; any other count is
    // treated as failure.
    if (EVP_EncryptUpdate(ctx.get(), at, &produced, at, kBlock) != 1 || produced != static_cast<int>(kBlock)) {
      return false;
    }
  }
  return true;
}

Bytes CeiSei(const DrmTsOptions& options, const Bytes& iv) {
  // The payload size of 50 is UUID 16, flags 1, key id 16, IV length 1 and IV 16. It is a
  // constant, so it holds only for a 16-byte key id and IV. With the 6 bytes here and the 2 at the
  // end the SEI adds 58 bytes.
  Bytes sei = {0x00, 0x00, 0x01, 0x06, 0x05, 50};
  sei.insert(sei.end(), kCeiUuid, kCeiUuid + 16);
  sei.push_back(0x80);  // current key id follows
  sei.insert(sei.end(), options.key_id.begin(), options.key_id.end());
  sei.push_back(static_cast<uint8_t>(iv.size()));
  sei.insert(sei.end(), iv.begin(), iv.end());
  sei.push_back(0x80);  // rbsp trailing bits
  sei.push_back(0x00);  // the slice after it keeps a four-byte start code
  return sei;
}

Bytes PsshBox(const DrmTsOptions& options) {
  // The size of 48 is this 12-byte head, the system id of 16, the data length field of 4 and the
  // key id of 16. Like the SEI size it relies on the length checks in MakeDrmTs.
  Bytes box = {0, 0, 0, 48, 'p', 's', 's', 'h', 0, 0, 0, 0};
  box.insert(box.end(), options.system_id.begin(), options.system_id.end());
  box.insert(box.end(), {0, 0, 0, 16});
  box.insert(box.end(), options.key_id.begin(), options.key_id.end());
  return box;
}

// Good for one run: the PIDs, the counter and the gathered PES carry over from packet to packet.
// It keeps a reference to the options and pointers to the output and error text, which must
// outlive it.
class Converter {
 public:
  Converter(const DrmTsOptions& options, DrmTsOutput* output, std::string* error)
      : options_(options), output_(output), error_(error) {}

  bool Run(const Bytes& input) {
    if (input.empty() || input.size() % kPacket != 0) return Fail("input is not a whole number of 188-byte packets");
    for (size_t at = 0; at < input.size(); at += kPacket) {
      const uint8_t* packet = &input[at];
      if (packet[0] != 0x47) return Fail("no sync byte at offset " + std::to_string(at));
      if (!Packet(packet)) return false;
    }
    // The last picture has no unit start after it, so it must be written out here.
    if (!FlushVideo()) return false;
    // Missing tables can be known only once the whole input has been read. By then the outputs
    // already hold the copied packets.
    if (pmt_pid_ < 0) return Fail("no PAT naming a program");
    if (video_pid_ < 0) return Fail("no PMT with an H.264 stream");
    return true;
  }

 private:
  // Returns false so that callers can report and leave in one statement.
  bool Fail(const std::string& text) {
    *error_ = text;
    return false;
  }

  static size_t PayloadOffset(const uint8_t* packet) {
    // Bit 0 says a payload is present, bit 1 an adaptation field.
    unsigned control = (packet[3] >> 4) & 3;
    if (!(control & 1)) return kPacket;
    // 5 is the 4-byte header plus the field's length byte, so a field of 7 bytes puts the payload
    // at 12. A corrupt length can give more than 188, which Packet refuses before using the
    // offset.
    return (control & 2) ? 5 + packet[4] : 4;
  }

  void Both(const uint8_t* packet) {
    output_->protected_ts.insert(output_->protected_ts.end(), packet, packet + kPacket);
    output_->clear_ts.insert(output_->clear_ts.end(), packet, packet + kPacket);
  }

  bool Packet(const uint8_t* packet) {
    int pid = ((packet[1] & 0x1F) << 8) | packet[2];
    bool unit_start = packet[1] & 0x40;
    size_t offset = PayloadOffset(packet);
    if (offset > kPacket) return Fail("adaptation field runs past its packet");
    // Until a PMT has been read video_pid_ is -1 and matches no packet, so earlier video packets
    // are copied as they are.
    if (pid == video_pid_) return VideoPacket(packet, unit_start, offset);
    if (pid == 0 && unit_start && offset < kPacket) {
      ReadPat(packet + offset, kPacket - offset);
    } else if (pid == pmt_pid_ && unit_start && offset < kPacket) {
      // PmtPacket writes to both outputs itself, so the copy below must not run as well. The PAT
      // needs no change and does reach that copy.
      return PmtPacket(packet, offset);
    }
    Both(packet);
    return true;
  }

  // The first program's PMT PID.
  void ReadPat(const uint8_t* payload, size_t size) {
    // The first payload byte is the pointer field: the number of bytes to skip before the section
    // starts.
    size_t section = 1 + payload[0];
    if (section + 8 > size || payload[section] != 0x00) return;
    size_t length = ((payload[section + 1] & 0x0F) << 8) | payload[section + 2];
    // The section length counts from after its first 3 bytes, and the last 4 are the CRC, which
    // must not be read as a program entry.
    size_t end = std::min(size, section + 3 + length) - 4;
    for (size_t i = section + 8; i + 4 <= end; i += 4) {
      int program = (payload[i] << 8) | payload[i + 1];
      // Program number 0 gives the network PID, not a PMT.
      if (program != 0) {
        pmt_pid_ = ((payload[i + 2] & 0x1F) << 8) | payload[i + 3];
        return;
      }
    }
  }

  bool PmtPacket(const uint8_t* packet, size_t offset) {
    const uint8_t* payload = packet + offset;
    size_t size = kPacket - offset;
    size_t at = 1 + payload[0];
    if (at + 12 > size || payload[at] != 0x02) return Fail("malformed PMT");
    size_t length = ((payload[at + 1] & 0x0F) << 8) | payload[at + 2];
    // 13 is the smallest possible length: 9 fixed bytes after the length field and the 4-byte CRC.
    // Sections that continue in another packet are refused.
    if (length < 13 || at + 3 + length > size) return Fail("PMT longer than its packet");
    Bytes section(payload + at, payload + at + 3 + length);
    size_t info_length = ((section[10] & 0x0F) << 8) | section[11];
    if (12 + info_length + 4 > section.size()) return Fail("malformed PMT");
    for (size_t i = 12 + info_length; i + 5 <= section.size() - 4;) {
      int pid = ((section[i + 1] & 0x1F) << 8) | section[i + 2];
      size_t es_info = ((section[i + 3] & 0x0F) << 8) | section[i + 4];
      // 0x1B is the stream type of H.264. The first such stream is chosen and kept, even when
      // later PMTs are read.
      if (section[i] == 0x1B && video_pid_ < 0) video_pid_ = pid;
      i += 5 + es_info;
    }
    if (video_pid_ < 0) return Fail("the PMT lists no H.264 stream");

    // Protected copy: the descriptor ahead of the program's own.
    Bytes box = PsshBox(options_);
    // The descriptor length counts the 2 bytes after it and the 48-byte box, which makes 50; the
    // whole descriptor takes 52 bytes.
    Bytes descriptor = {0xC0, static_cast<uint8_t>(2 + box.size()), static_cast<uint8_t>(options_.scheme), 0x00};
    descriptor.insert(descriptor.end(), box.begin(), box.end());
    // Leaves out the old CRC, which is computed anew once the lengths are final.
    Bytes patched(section.begin(), section.end() - 4);
    patched.insert(patched.begin() + 12, descriptor.begin(), descriptor.end());
    size_t new_info = info_length + descriptor.size();
    // The section length includes the new CRC but not the first 3 bytes. A 21-byte section with
    // one stream and no descriptors becomes 17 + 52 = 69 bytes without CRC, so the new length is
    // 70.
    size_t new_length = patched.size() + 4 - 3;
    // The packet must also hold the pointer field and the CRC, hence 1 and 4. The check comes
    // before anything is written for this packet.
    if (new_info > 0x3FF || new_length > 0x3FD || 1 + patched.size() + 4 > size) {
      return Fail("PMT with the descriptor does not fit one packet");
    }
    // The upper four bits are flags and reserved bits that share the byte with the length, so they
    // are carried over.
    patched[1] = static_cast<uint8_t>((patched[1] & 0xF0) | (new_length >> 8));
    patched[2] = static_cast<uint8_t>(new_length);
    patched[10] = static_cast<uint8_t>((patched[10] & 0xF0) | (new_info >> 8));
    patched[11] = static_cast<uint8_t>(new_info);
    // Must follow the length updates, since the CRC covers those bytes.
    uint32_t crc = Crc32(patched.data(), patched.size());
    patched.insert(patched.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                   static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    // Keeps the packet header and any adaptation field. One packet is replaced by one packet, so
    // the PMT's continuity counter stays valid.
    Bytes out(packet, packet + offset);
    out.push_back(0x00);  // pointer field
    out.insert(out.end(), patched.begin(), patched.end());
    // Fills the rest with 0xFF, the stuffing value after a section.
    out.resize(kPacket, 0xFF);
    output_->protected_ts.insert(output_->protected_ts.end(), out.begin(), out.end());
    output_->clear_ts.insert(output_->clear_ts.end(), packet, packet + kPacket);
    return true;
  }

  bool VideoPacket(const uint8_t* packet, bool unit_start, size_t offset) {
    if (offset >= kPacket) {
      // Adaptation only (a PCR): passed on, its counter the last one sent.
      Bytes out(packet, packet + kPacket);
      // counter_ holds the next value to use, and a packet without payload does not advance the
      // count, so it repeats the previous value. It goes out at once, ahead of the PES still being
      // gathered.
      out[3] = static_cast<uint8_t>((out[3] & 0xF0) | ((counter_ - 1) & 0x0F));
      output_->protected_ts.insert(output_->protected_ts.end(), out.begin(), out.end());
      output_->clear_ts.insert(output_->clear_ts.end(), out.begin(), out.end());
      return true;
    }
    if (unit_start) {
      // Must come first: the lines below overwrite the header, adaptation field and data of the
      // previous PES.
      if (!FlushVideo()) return false;
      header_ = Bytes(packet, packet + 4);
      adaptation_.clear();
      // The kept fields go into the first packet that Packetize builds for this PES.
      if (offset > 4 && packet[4] > 0) adaptation_ = KeptAdaptation(packet + 5, packet[4]);
      pes_.assign(packet + offset, packet + kPacket);
      open_ = true;
    } else if (open_) {
      pes_.insert(pes_.end(), packet + offset, packet + kPacket);
    } else {
      Both(packet);  // data before the first unit start
    }
    return true;
  }

  // The adaptation field's flags and fields without its stuffing.
  static Bytes KeptAdaptation(const uint8_t* field, size_t length) {
    uint8_t flags = field[0];
    // Counts the flags byte, then 6 bytes each for PCR and OPCR, 1 for the splice countdown, and
    // two parts that start with their own length byte. A field with only a PCR keeps 7 bytes,
    // whatever stuffing followed.
    size_t used = 1;
    if (flags & 0x10) used += 6;
    if (flags & 0x08) used += 6;
    if (flags & 0x04) used += 1;
    if ((flags & 0x02) && used < length) used += 1 + field[used];
    if ((flags & 0x01) && used < length) used += 1 + field[used];
    // The cap keeps a wrong inner length from reading past the field.
    return Bytes(field, field + std::min(used, length));
  }

  bool FlushVideo() {
    // Nothing is open at the first unit start or in a stream without video, and both cases count
    // as success.
    if (!open_) return true;
    open_ = false;
    // If the data turns out not to be a PES, these unchanged copies are what gets packetized.
    Bytes clear_pes = pes_;
    Bytes protected_pes = pes_;
    // Byte 8 holds the length of the optional header fields that follow the first 9 bytes, so it
    // may be read only if 9 bytes are there.
    size_t header_length = pes_.size() >= 9 ? 9 + pes_[8] : 0;
    bool is_pes = header_length > 0 && pes_[0] == 0 && pes_[1] == 0 && pes_[2] == 1 && header_length <= pes_.size();
    if (is_pes) {
      Bytes es(pes_.begin() + header_length, pes_.end());
      Bytes clear_es;
      Bytes protected_es;
      if (!Protect(es, &clear_es, &protected_es)) return false;
      Bytes header(pes_.begin(), pes_.begin() + header_length);
      // A length of 0 means unbounded and stays so. Any other length must grow by the inserted
      // SEI.
      if (header[4] != 0 || header[5] != 0) {
        // The length field counts the bytes after itself, and it ends at byte 6: a 14-byte header
        // with 1058 bytes of data gives 1066.
        size_t length = header_length - 6 + clear_es.size();
        if (length > 0xFFFF) length = 0;  // unbounded, allowed for video
        header[4] = static_cast<uint8_t>(length >> 8);
        header[5] = static_cast<uint8_t>(length);
      }
      clear_pes = header;
      clear_pes.insert(clear_pes.end(), clear_es.begin(), clear_es.end());
      protected_pes = header;
      protected_pes.insert(protected_pes.end(), protected_es.begin(), protected_es.end());
    }
    uint8_t counter = counter_;
    Packetize(protected_pes, &output_->protected_ts);
    // Both versions have the same length and start from the same counter, so they split into
    // packets at the same places and leave counter_ at the same value.
    counter_ = counter;
    Packetize(clear_pes, &output_->clear_ts);
    return true;
  }

  // Inserts the CEI before the first slice and encrypts; `es` unchanged in
  // both when it holds no slice.
  bool Protect(const Bytes& es, Bytes* clear, Bytes* protected_es) {
    size_t slice = es.size();
    // Goes from NAL to NAL up to the first slice, so parameter sets and other units stay ahead of
    // the SEI.
    for (size_t at = FindStartCode(es, 0, es.size()); at + 3 < es.size(); at = FindStartCode(es, at + 3, es.size())) {
      unsigned type = es[at + 3] & 0x1F;
      if (type == 1 || type == 5) {
        slice = at;
        break;
      }
    }
    if (slice == es.size()) {
      *clear = es;
      *protected_es = es;
      return true;
    }
    Bytes sei = CeiSei(options_, options_.iv);
    // The cut is at the slice's 00 00 01. If a fourth zero stood before it, that zero stays here
    // and now precedes the SEI, while the zero ending the SEI takes its place for the slice.
    Bytes unit(es.begin(), es.begin() + slice);
    size_t sei_at = unit.size();
    unit.insert(unit.end(), sei.begin(), sei.end());
    unit.insert(unit.end(), es.begin() + slice, es.end());
    // The SEI's body, from its NAL header to the trailing bits.
    if (HasEmulation(unit, sei_at + 5, sei_at + sei.size() - 1, [](size_t) { return true; })) {
      return Fail("the key id or IV holds 00 00 00..03, which the CEI cannot carry");
    }
    // Derived from the data with the SEI already in it, the same bytes a decoder receives.
    Span span = EncryptedSpan(unit);
    Bytes encrypted = unit;
    // A picture with no slice long enough still gets the SEI and counts in pictures, but not in
    // encrypted.
    if (span.length > 0) {
      if (!Encrypt(options_, options_.iv, encrypted.data() + span.begin, span.length)) {
        return Fail("the cipher failed");
      }
      // Only the encrypted blocks: the clear ones keep the slice's own
      // emulation prevention bytes.
      bool pattern = IsPattern(options_.scheme);
      // Tells whether a position lies in an encrypted block; in a pattern those are span bytes 0
      // to 15, 160 to 175 and so on.
      auto in_cipher = [&](size_t at) {
        return at >= span.begin && at < span.begin + span.length &&
               (!pattern || ((at - span.begin) / kBlock) % 10 == 0);
      };
      if (HasEmulation(encrypted, span.begin, span.begin + span.length, in_cipher)) output_->emulated++;
      output_->encrypted++;
    }
    *clear = std::move(unit);
    *protected_es = std::move(encrypted);
    output_->pictures++;
    return true;
  }

  void Packetize(const Bytes& pes, Bytes* out) {
    size_t at = 0;
    bool first = true;
    // The test of first makes even an empty PES produce one packet.
    while (at < pes.size() || first) {
      Bytes adaptation = first ? adaptation_ : Bytes();
      size_t left = pes.size() - at;
      // 184 bytes follow the packet header. An adaptation field of 7 bytes also needs its length
      // byte, leaving 176.
      size_t room = 184 - (adaptation.empty() ? 0 : 1 + adaptation.size());
      size_t take = std::min(left, room);
      // Above 0 only in the last packet, where the data no longer fills the room. A 400-byte PES
      // without adaptation gives 184, 184 and 32 bytes, the last with 152 of stuffing.
      size_t stuffing = room - take;
      bool has_field = !adaptation.empty() || stuffing > 0;
      // Rebuilt from the PID of the packet that opened the PES. The unit start bit is set on the
      // first packet alone.
      uint8_t packet_header[4] = {0x47, static_cast<uint8_t>((header_[1] & 0x1F) | (first ? 0x40 : 0)), header_[2],
                                  static_cast<uint8_t>((has_field ? 0x30 : 0x10) | (counter_++ & 0x0F))};
      out->insert(out->end(), packet_header, packet_header + 4);
      if (has_field) {
        if (adaptation.empty()) {
          // Stuffing alone: the length byte, then flags and 0xFF.
          out->push_back(static_cast<uint8_t>(stuffing - 1));
          // A single stuffing byte is just a length byte of 0, with no room for flags. With 84 to
          // fill, the length is 83, followed by the flags byte and 82 bytes of 0xFF.
          if (stuffing > 1) {
            out->push_back(0x00);
            out->insert(out->end(), stuffing - 2, 0xFF);
          }
        } else {
          // The length byte itself is not counted here; room already allowed for it.
          out->push_back(static_cast<uint8_t>(adaptation.size() + stuffing));
          out->insert(out->end(), adaptation.begin(), adaptation.end());
          out->insert(out->end(), stuffing, 0xFF);
        }
      }
      out->insert(out->end(), pes.begin() + at, pes.begin() + at + take);
      at += take;
      first = false;
    }
  }

  const DrmTsOptions& options_;
  DrmTsOutput* output_;
  std::string* error_;
  // -1 means not seen yet; PIDs have 13 bits, so no packet matches it.
  int pmt_pid_ = -1;
  int video_pid_ = -1;
  // The video PES being gathered.
  bool open_ = false;
  Bytes header_;
  Bytes adaptation_;
  Bytes pes_;
  // The next continuity counter for video. Masking to 4 bits happens on writing, and since 256 is
  // a multiple of 16 the byte's own wrap leaves no gap.
  uint8_t counter_ = 0;
};

}  // namespace

bool ParseDrmScheme(const std::string& name, DrmScheme* scheme) {
  static const std::map<std::string, DrmScheme> kNames = {{"sm4s", DrmScheme::kSm4Pattern},
                                                          {"cbcs", DrmScheme::kAesPattern},
                                                          {"sm4c", DrmScheme::kSm4Full},
                                                          {"cbc1", DrmScheme::kAesFull}};
  auto it = kNames.find(name);
  // Leaves the caller's scheme untouched for an unknown name.
  if (it == kNames.end()) return false;
  *scheme = it->second;
  return true;
}

bool MakeDrmTs(const Bytes& input, const DrmTsOptions& options, DrmTsOutput* output, std::string* error) {
  *output = DrmTsOutput();
  // These lengths are relied on further down: the SEI and pssh sizes are constants, and the cipher
  // reads key and IV through bare pointers.
  for (const Bytes* field : {&options.key, &options.key_id, &options.iv, &options.system_id}) {
    if (field->size() != kBlock) {
      *error = "key, key id, IV and system id must be 16 bytes each";
      return false;
    }
  }
  if (CipherOf(options.scheme) == nullptr) {
    *error = "no cipher for this scheme in the installed OpenSSL";
    return false;
  }
  Converter converter(options, output, error);
  // On failure the output may hold the packets converted so far, so it is usable only when this
  // returns true.
  return converter.Run(input);
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO
