// A minimal MPEG transport stream writer for tests and fuzz targets: null
// packets, PAT, a PMT (H.264 video and AAC audio, an optional 0xC0
// descriptor) and PES packets, the video PID carrying the PCR.
#ifndef MIVO_MEDIA_TS_WRITER_H
#define MIVO_MEDIA_TS_WRITER_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace MIVO {
namespace Media {
namespace testing {

// Builds the stream in memory: the table and PES writers assemble a whole unit, and Packets cuts
// it into 188-byte packets appended to data_. The continuity counters live as long as the object,
// so tables and PES data can be repeated or interleaved in whatever order the caller picks.
// Nothing is emitted on its own; a caller that wants a playable stream writes the PAT and PMT
// itself.
class TsWriter {
 public:
  static constexpr uint16_t kPmtPid = 0x100;
  static constexpr uint16_t kVideoPid = 0x101;
  static constexpr uint16_t kAudioPid = 0x102;

  // Null packets: the demuxer locks on the packet size only after several.
  void Null(int count) {
    // Built directly rather than through Packets, so counters_ is left alone; null packets need no
    // running counter.
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> packet = {0x47, 0x1F, 0xFF, 0x10};
      packet.resize(188, 0xFF);
      data_.insert(data_.end(), packet.begin(), packet.end());
    }
  }
  void Pat() {
    std::vector<uint8_t> body = {0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, static_cast<uint8_t>(0xE0 | (kPmtPid >> 8)),
                  static_cast<uint8_t>(kPmtPid & 0xFF)};
    Section(0, 0x00, body);
  }
  // `drm` is the 0xC0 descriptor payload (empty: none).
  void Pmt(const std::vector<uint8_t>& drm) {
    // The descriptor length is a single byte, so `drm` may hold at most 255 bytes. With 20 bytes,
    // program_info is 22 long: 0xC0, 0x14 and the payload, announced in the body as 0xF0 0x16.
    std::vector<uint8_t> program_info;
    if (!drm.empty()) {
      program_info = {0xC0, static_cast<uint8_t>(drm.size())};
      program_info.insert(program_info.end(), drm.begin(), drm.end());
    }
    std::vector<uint8_t> body = {0x00, 0x01, 0xC1, 0x00, 0x00, static_cast<uint8_t>(0xE0 | (kVideoPid >> 8)),
                  static_cast<uint8_t>(kVideoPid & 0xFF), static_cast<uint8_t>(0xF0 | (program_info.size() >> 8)),
                  static_cast<uint8_t>(program_info.size() & 0xFF)};
    body.insert(body.end(), program_info.begin(), program_info.end());
    // The trailing 0xF0 0x00 is an empty descriptor loop for the stream.
    for (auto [type, pid] : {std::pair<uint8_t, uint16_t>{0x1B, kVideoPid}, {0x0F, kAudioPid}}) {
      body.insert(body.end(), {type, static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid & 0xFF), 0xF0,
                               0x00});
    }
    Section(kPmtPid, 0x02, body);
  }
  void Pes(uint16_t pid, uint8_t stream_id, uint64_t pts, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> pes = {0x00, 0x00, 0x01, stream_id, 0, 0, 0x80, 0x80, 0x05};
    size_t length = 3 + 5 + payload.size();
    // A zero PES length is allowed for video only, where a frame may exceed 16 bits. Other streams
    // need the real count of bytes after the field: 100 payload bytes give 108, from 3 flag and
    // length bytes, 5 PTS bytes and the payload.
    if (stream_id != 0xE0) {
      pes[4] = static_cast<uint8_t>(length >> 8);
      pes[5] = static_cast<uint8_t>(length);
    }
    // The 33-bit PTS is split 3/15/15, with a marker bit set after each part. A PTS of 90000
    // becomes 21 00 05 BF 21.
    pes.insert(pes.end(), {static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<uint8_t>(pts >> 22),
                           static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)), static_cast<uint8_t>(pts >> 7),
                           static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE))});
    pes.insert(pes.end(), payload.begin(), payload.end());
    // The video PID carries the PCR, a little ahead of the PTS.
    Packets(pid, pes, false, pid == kVideoPid ? static_cast<int64_t>(pts - 9000) : -1);
  }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  // The MPEG-2 section CRC: most significant bit first, starting from all ones, with no final
  // inversion. The common reflected CRC-32 would give a different value and demuxers would drop
  // the section.
  static uint32_t Crc32(const std::vector<uint8_t>& data) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : data) {
      crc ^= uint32_t{byte} << 24;
      for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
  }
  void Section(uint16_t pid, uint8_t table_id, const std::vector<uint8_t>& body) {
    // Counts everything after the length field, CRC included: the 9-byte PAT body gives 13.
    size_t length = body.size() + 4;
    std::vector<uint8_t> section = {table_id, static_cast<uint8_t>(0xB0 | (length >> 8)), static_cast<uint8_t>(length & 0xFF)};
    section.insert(section.end(), body.begin(), body.end());
    uint32_t crc = Crc32(section);
    section.insert(section.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                   static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    // Added after the CRC is computed, because the pointer field is outside the section and must
    // not be covered by it.
    section.insert(section.begin(), 0x00);  // pointer field
    Packets(pid, section, true);
  }
  // Splits into 188-byte packets; the last one is stuffed through its
  // adaptation field (sections are padded with 0xFF instead).
  void Packets(uint16_t pid, const std::vector<uint8_t>& payload, bool section = false, int64_t pcr = -1) {
    size_t at = 0;
    bool first = true;
    while (at < payload.size()) {
      size_t left = payload.size() - at;
      std::vector<uint8_t> packet = {0x47, static_cast<uint8_t>((first ? 0x40 : 0) | (pid >> 8)), static_cast<uint8_t>(pid & 0xFF)};
      // A reference, so the increments below persist per PID. The uint8_t wraps at 256, a multiple
      // of 16, so the masked 4-bit counter stays continuous.
      uint8_t& cc = counters_[pid];
      if (first && pcr >= 0) {
        // adaptation field with the PCR (base only), then as much payload as fits
        size_t take = std::min<size_t>(left, 184 - 8);
        // The adaptation field takes 8 bytes: length, flags and 6 for the PCR. A 114-byte payload
        // leaves 62 bytes of stuffing and a length byte of 69, which doesn't count itself.
        size_t stuffing = 184 - 8 - take;
        packet.push_back(static_cast<uint8_t>(0x30 | (cc++ & 0x0F)));
        packet.push_back(static_cast<uint8_t>(7 + stuffing));
        packet.push_back(0x10);
        uint64_t base = static_cast<uint64_t>(pcr);
        packet.insert(packet.end(), {static_cast<uint8_t>(base >> 25), static_cast<uint8_t>(base >> 17),
                                     static_cast<uint8_t>(base >> 9), static_cast<uint8_t>(base >> 1),
                                     static_cast<uint8_t>(((base & 1) << 7) | 0x7E), 0x00});
        packet.insert(packet.end(), stuffing, 0xFF);
        packet.insert(packet.end(), payload.begin() + at, payload.begin() + at + take);
        at += take;
      } else if (left >= 184 || section) {
        packet.push_back(static_cast<uint8_t>(0x10 | (cc++ & 0x0F)));
        size_t take = std::min<size_t>(left, 184);
        packet.insert(packet.end(), payload.begin() + at, payload.begin() + at + take);
        packet.resize(188, 0xFF);
        at += take;
      } else {
        packet.push_back(static_cast<uint8_t>(0x30 | (cc++ & 0x0F)));
        // With 100 bytes left this is 83: one flags byte and 82 of 0xFF. With 183 left it is 0,
        // and the length byte alone fills the gap.
        size_t stuffing = 184 - left - 1;  // bytes after the length byte
        packet.push_back(static_cast<uint8_t>(stuffing));
        if (stuffing > 0) {
          packet.push_back(0x00);
          packet.insert(packet.end(), stuffing - 1, 0xFF);
        }
        packet.insert(packet.end(), payload.begin() + at, payload.end());
        at = payload.size();
      }
      data_.insert(data_.end(), packet.begin(), packet.end());
      first = false;
    }
  }

  std::vector<uint8_t> data_;
  // Indexed by the full 13-bit PID range.
  uint8_t counters_[0x2000] = {};
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
