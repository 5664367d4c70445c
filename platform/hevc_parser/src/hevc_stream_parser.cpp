// The HEVC parser stand-in: hvcC and Annex B extra data to parameter sets,
// length-prefixed packets to start codes, and a small SPS reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hevc_parser.h"

namespace MIVO {
namespace MediaAVCodec {
namespace {

// Goes in front of each NAL unit copied to parameterSets_ or converted_, in this four-byte form
// whatever length field or start code the input had.
constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
constexpr int kNalVps = 32;
constexpr int kNalSps = 33;
constexpr int kNalPps = 34;
// The IRAP types, 16 to 23, are the pictures a decoder can start from, so the parameter sets have
// to be in the stream before the first of them.
constexpr int kNalIrapFirst = 16;
constexpr int kNalIrapLast = 23;
// The fixed part of an hvcC record, before its arrays. Byte 21 holds the length size and byte 22
// the number of arrays, so a shorter record cannot be read.
constexpr size_t kHvccHeaderSize = 23;

constexpr int kNalPrefixSei = 39;
constexpr int kNalSuffixSei = 40;
constexpr uint32_t kSeiUserDataRegistered = 4;  // ITU-T T.35 user data
// HDR Vivid's T.35 registration: China, then the CUVA provider codes.
constexpr uint8_t kVividCountryCode = 0x26;
constexpr uint16_t kVividProviderCode = 0x0004;
constexpr uint16_t kVividOrientedCode = 0x0005;

// The type is the six bits below the top bit of the first header byte: 0x42 shifted right once is
// 0x21, type 33, an SPS. Reads nal[0], so callers must have at least one byte.
int NalType(const uint8_t* nal) { return (nal[0] >> 1) & 0x3f; }

// Reads an RBSP with the emulation-prevention bytes already removed. Reads
// past the end give zeros and set the overrun flag.
class BitReader {
public:
    explicit BitReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // Most significant bit first. A count of 0 gives 0, which Ue relies on for its one-bit code;
    // 32 is the most the result can hold.
    uint32_t Bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = (value << 1) | Bit();
        }
        return value;
    }
    uint32_t Bit()
    {
        if (position_ >= bytes_.size() * 8) {
            overrun_ = true;
            return 0;
        }
        uint32_t bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u;
        ++position_;
        return bit;
    }
    // May leave the position past the end. Bit compares with >=, so later reads still give zeros
    // and no byte outside the vector is touched.
    void Skip(size_t count)
    {
        position_ += count;
        if (position_ > bytes_.size() * 8) {
            overrun_ = true;
        }
    }
    // Exp-Golomb; anything longer than 32 bits is malformed.
    uint32_t Ue()
    {
        // Counts the zeros before the first 1, then reads as many bits again. For 00101 there are
        // two zeros, (1 << 2) - 1 is 3, the remaining 01 adds 1, and the result is 4.
        int zeros = 0;
        while (Bit() == 0) {
            // Past the end Bit returns 0 for ever, so without the overrun test this loop would
            // depend on the zero count alone to stop.
            if (overrun_ || ++zeros > 31) {
                overrun_ = true;
                return 0;
            }
        }
        return ((1u << zeros) - 1) + Bits(zeros);
    }
    int32_t Se()
    {
        uint32_t code = Ue();
        // Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 give 1, -1, 2, -2.
        return (code & 1) ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
    }
    bool overrun() const { return overrun_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool overrun_ = false;
};

std::vector<uint8_t> Unescape(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    // Zero bytes in a row so far. The encoder puts a 3 after two zeros so that the payload cannot
    // imitate a start code: 00 00 03 01 becomes 00 00 01.
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            // The count starts afresh after a dropped byte, so 00 00 03 00 00 03 loses both of its
            // 3s.
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

// Whether the SEI NAL unit (header included) holds an HDR Vivid message:
// registered user data with the CUVA codes. Messages that run past the
// end stop the walk.
bool CarriesHdrVivid(const uint8_t* nal, size_t size)
{
    if (size < 3) {
        return false;
    }
    // The two header bytes are skipped, and the escapes have to go before the walk because payload
    // sizes count unescaped bytes.
    std::vector<uint8_t> rbsp = Unescape(nal + 2, size - 2);
    size_t position = 0;
    // A message needs at least its type and size bytes; a lone 0x80 is the
    // trailing bits.
    // A type or size: 0xff bytes adding 255 each, then the last byte.
    auto readValue = [&rbsp, &position](size_t& value) {
        // For example ff ff 05 gives 255 + 255 + 5 = 515. Running out of bytes before the closing
        // one returns false.
        value = 0;
        while (position < rbsp.size() && rbsp[position] == 0xff) {
            value += 0xff;
            ++position;
        }
        if (position >= rbsp.size()) {
            return false;
        }
        value += rbsp[position++];
        return true;
    };
    // position never passes rbsp.size(), as both the reader above and the size check below stop at
    // the end, so this unsigned subtraction cannot wrap.
    while (rbsp.size() - position >= 2) {
        size_t type = 0;
        size_t payloadSize = 0;
        if (!readValue(type) || !readValue(payloadSize)) {
            return false;
        }
        if (payloadSize > rbsp.size() - position) {
            return false;
        }
        const uint8_t* payload = rbsp.data() + position;
        // The size test comes before the payload bytes are looked at: one country byte and two
        // big-endian 16-bit codes make the five bytes needed.
        if (type == kSeiUserDataRegistered && payloadSize >= 5 && payload[0] == kVividCountryCode &&
            ((payload[1] << 8) | payload[2]) == kVividProviderCode &&
            ((payload[3] << 8) | payload[4]) == kVividOrientedCode) {
            return true;
        }
        position += payloadSize;
    }
    return false;
}

// What the getters of StreamParser report. Fields the SPS does not carry stay 0.
struct SpsValues {
    int32_t profileIdc = 0;
    int32_t levelIdc = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t fullRange = 0;
    int32_t primaries = 0;
    int32_t transfer = 0;
    int32_t matrix = 0;
    int32_t chromaLocation = 0;
};

// Nothing is kept from the lists; they are read only because their length varies and the fields
// after them can't be found otherwise.
void SkipScalingListData(BitReader& reader)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        // The largest size has just two lists, matrixId 0 and 3; the other sizes have six.
        for (int matrixId = 0; matrixId < 6; matrixId += (sizeId == 3) ? 3 : 1) {
            if (reader.Bit() == 0) {
                // A list that is not coded explicitly holds only a reference to another list, so
                // one value is read and the coefficients are absent.
                reader.Ue();
                continue;
            }
            // Gives 16 for sizeId 0 and 64 for the rest: sizeId 2 would be 1 << 8 = 256 but is
            // capped, since larger blocks are upsampled from 64 coefficients.
            int coefficients = std::min(64, 1 << (4 + (sizeId << 1)));
            if (sizeId > 1) {
                // The two larger sizes carry a separate DC coefficient before the list.
                reader.Se();
            }
            for (int i = 0; i < coefficients && !reader.overrun(); ++i) {
                reader.Se();
            }
        }
    }
}

// Returns false on a malformed set. deltaPocs keeps each set's count, which
// a later predicted set refers to.
bool SkipShortTermRefPicSet(BitReader& reader, uint32_t index, std::vector<uint32_t>& deltaPocs)
{
    // The first set has nothing to be predicted from, so the flag is not in the stream for index 0
    // and must not be read.
    bool predicted = index != 0 && reader.Bit() != 0;
    if (predicted) {
        reader.Bit();  // delta_rps_sign
        reader.Ue();   // abs_delta_rps_minus1
        uint32_t reference = deltaPocs[index - 1];
        uint32_t count = 0;
        // One entry for each picture of the previous set plus one for that set itself, hence <=.
        // With a count of 3 four entries are read.
        for (uint32_t j = 0; j <= reference && !reader.overrun(); ++j) {
            bool used = reader.Bit() != 0;
            // The second flag is present only when the first is 0; the short circuit keeps the
            // reader from taking a bit that belongs to the next entry.
            bool useDelta = used || reader.Bit() != 0;
            count += useDelta ? 1 : 0;
        }
        deltaPocs[index] = count;
        return !reader.overrun();
    }
    uint32_t negative = reader.Ue();
    uint32_t positive = reader.Ue();
    // Bounds the loop below, and the count that a predicted set would loop over later.
    if (negative > 16 || positive > 16) {
        return false;
    }
    for (uint32_t i = 0; i < negative + positive; ++i) {
        reader.Ue();
        reader.Bit();
    }
    deltaPocs[index] = negative + positive;
    return !reader.overrun();
}

// Reads the SPS NAL unit (header included); false when it is malformed.
bool ParseSps(const uint8_t* nal, size_t size, SpsValues& values)
{
    if (size < 3) {
        return false;
    }
    BitReader reader(Unescape(nal + 2, size - 2));
    // Filled separately so that a set failing before the picture size leaves the caller's earlier
    // values as they were.
    SpsValues parsed;
    reader.Bits(4);  // sps_video_parameter_set_id
    uint32_t maxSubLayersMinus1 = reader.Bits(3);
    reader.Bit();
    reader.Bits(3);  // profile space, tier
    parsed.profileIdc = static_cast<int32_t>(reader.Bits(5));
    reader.Skip(32 + 48);  // compatibility flags, constraint flags
    parsed.levelIdc = static_cast<int32_t>(reader.Bits(8));
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = reader.Bit() != 0;
        levelPresent[i] = reader.Bit() != 0;
    }
    if (maxSubLayersMinus1 > 0) {
        // With any sub-layers the two flags are padded to eight pairs. For 2 sub-layers, 2 * (8 -
        // 2) = 12 bits follow the 4 flag bits read above.
        reader.Skip(2 * (8 - maxSubLayersMinus1));
    }
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        // 88 bits are the same profile fields as above, 2 + 1 + 5 + 32 + 48, and 8 bits are the
        // level.
        reader.Skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0));
    }
    reader.Ue();  // sps_seq_parameter_set_id
    uint32_t chromaFormat = reader.Ue();
    // Only 4:4:4 has the separate colour plane flag.
    if (chromaFormat == 3) {
        reader.Bit();
    }
    parsed.width = static_cast<int32_t>(reader.Ue());
    parsed.height = static_cast<int32_t>(reader.Ue());
    if (reader.overrun()) {
        return false;
    }
    // What follows leads to the colour description in the VUI; a set cut
    // short there still gives the values read so far.
    values = parsed;
    if (reader.Bit() != 0) {  // conformance window
        for (int i = 0; i < 4; ++i) {
            reader.Ue();
        }
    }
    reader.Ue();
    reader.Ue();  // bit depths
    // Kept because it is the bit width of each long-term picture entry further down.
    uint32_t log2MaxPocLsb = reader.Ue() + 4;
    bool orderingForAll = reader.Bit() != 0;
    // Either each sub-layer has its own three values or only the highest one does, in which case
    // the loop runs once.
    for (uint32_t i = orderingForAll ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        reader.Ue();
        reader.Ue();
        reader.Ue();
    }
    for (int i = 0; i < 6; ++i) {
        reader.Ue();  // block sizes and transform depths
    }
    if (reader.Bit() != 0 && reader.Bit() != 0) {  // scaling lists enabled, data present
        SkipScalingListData(reader);
    }
    reader.Bit();  // amp
    reader.Bit();  // sao
    if (reader.Bit() != 0) {  // pcm
        reader.Bits(8);
        reader.Ue();
        reader.Ue();
        reader.Bit();
    }
    uint32_t shortTermSets = reader.Ue();
    // Returning true keeps the profile, level and size already stored; only the colour fields stay
    // 0.
    if (shortTermSets > 64 || reader.overrun()) {
        return true;
    }
    std::vector<uint32_t> deltaPocs(shortTermSets + 1, 0);
    for (uint32_t i = 0; i < shortTermSets; ++i) {
        if (!SkipShortTermRefPicSet(reader, i, deltaPocs)) {
            return true;
        }
    }
    if (reader.Bit() != 0) {  // long-term reference pictures
        uint32_t count = reader.Ue();
        if (count > 32 || log2MaxPocLsb > 16) {
            return true;
        }
        for (uint32_t i = 0; i < count; ++i) {
            reader.Bits(static_cast<int>(log2MaxPocLsb));
            reader.Bit();
        }
    }
    reader.Bit();  // temporal mvp
    reader.Bit();  // strong intra smoothing
    if (reader.Bit() == 0 || reader.overrun()) {  // no VUI
        return true;
    }
    // 255 means the ratio is written out as two 16-bit numbers; other values are an index with
    // nothing after it.
    if (reader.Bit() != 0 && reader.Bits(8) == 255) {  // aspect ratio
        reader.Bits(32);
    }
    if (reader.Bit() != 0) {  // overscan
        reader.Bit();
    }
    // The colour fields go to a copy first, because a set that ends inside the VUI would otherwise
    // leave zeros from beyond the end mixed with real values.
    SpsValues withVui = values;
    if (reader.Bit() != 0) {  // video signal type
        reader.Bits(3);
        withVui.fullRange = static_cast<int32_t>(reader.Bit());
        if (reader.Bit() != 0) {
            withVui.primaries = static_cast<int32_t>(reader.Bits(8));
            withVui.transfer = static_cast<int32_t>(reader.Bits(8));
            withVui.matrix = static_cast<int32_t>(reader.Bits(8));
        }
    }
    if (reader.Bit() != 0) {
        withVui.chromaLocation = static_cast<int32_t>(reader.Ue());
    }
    if (!reader.overrun()) {
        values = withVui;
    }
    return true;
}

// Keeps the state of one stream. Extra data comes first: it sets the length size, collects the
// parameter sets in Annex B form and reads the SPS. Packets are then rewritten with start codes,
// and the collected sets are put before the first IRAP picture. The getters report what the last
// readable SPS and the SEI messages seen so far gave, so their answers can change after a packet.
// No locking is done here.
class StreamParser : public HevcParser {
public:
    void ParseExtraData(const uint8_t* data, int32_t size, uint8_t** out, int32_t* outSize) override
    {
        // The pointer handed out below belongs to parameterSets_, so it holds only until the next
        // extra data or the end of the parser. Empty input leaves the earlier sets in place and
        // returns those.
        TakeExtraData(data, size);
        if (out != nullptr) {
            *out = parameterSets_.empty() ? nullptr : parameterSets_.data();
        }
        if (outSize != nullptr) {
            *outSize = static_cast<int32_t>(parameterSets_.size());
        }
    }

    void ConvertExtraDataToAnnexb(uint8_t* data, int32_t size) override { TakeExtraData(data, size); }

    void ConvertPacketToAnnexb(uint8_t** data, int32_t& size) override
    {
        // With a length size of 0 the packet passes through untouched.
        if (data == nullptr || *data == nullptr || size <= 0 || lengthSize_ == 0) {
            return;
        }
        const uint8_t* in = *data;
        size_t total = static_cast<size_t>(size);
        // The output is built in a member since start codes can be longer than the length fields
        // they replace. The caller gets a pointer into it, valid until the next packet is
        // converted.
        converted_.clear();
        bool inBandSets = false;
        for (size_t position = 0; position < total;) {
            // On a broken length the packet is given up whole: *data and size are assigned only
            // after the loop, so the caller still has its original bytes.
            if (total - position < lengthSize_) {
                return;
            }
            size_t length = 0;
            for (size_t i = 0; i < lengthSize_; ++i) {
                // Big-endian: with a length size of 2, bytes 01 02 give 0x102 = 258.
                length = (length << 8) | in[position + i];
            }
            position += lengthSize_;
            if (length == 0 || length > total - position) {
                return;
            }
            const uint8_t* nal = in + position;
            int type = NalType(nal);
            NoteSei(nal, length);
            if (type == kNalVps || type == kNalSps || type == kNalPps) {
                inBandSets = true;
                if (type == kNalSps) {
                    ParseSps(nal, length, sps_);
                }
            }
            if (type >= kNalIrapFirst && type <= kNalIrapLast && !setsSent_) {
                // Sets found earlier in this packet already serve the picture, so the stored ones
                // are not added on top of them.
                if (!inBandSets) {
                    converted_.insert(converted_.end(), parameterSets_.begin(), parameterSets_.end());
                }
                setsSent_ = true;
            }
            converted_.insert(converted_.end(), kStartCode, kStartCode + sizeof(kStartCode));
            converted_.insert(converted_.end(), nal, nal + length);
            position += length;
        }
        *data = converted_.data();
        size = static_cast<int32_t>(converted_.size());
    }

    void ParseAnnexbExtraData(const uint8_t* data, int32_t size) override
    {
        if (data == nullptr || size <= 0) {
            return;
        }
        // Replaces the sets and the HDR Vivid mark, but unlike TakeExtraData leaves lengthSize_
        // and setsSent_ alone.
        parameterSets_.clear();
        hdrVivid_ = false;
        TakeAnnexb(data, static_cast<size_t>(size));
    }

    void ResetXPSSendStatus() override { setsSent_ = false; }
    bool IsHdrVivid() override { return hdrVivid_; }
    int32_t GetColorRange() override { return sps_.fullRange; }
    int32_t GetColorPrimaries() override { return sps_.primaries; }
    int32_t GetColorTransfer() override { return sps_.transfer; }
    int32_t GetColorMatrixCoeff() override { return sps_.matrix; }
    int32_t GetProfileIdc() override { return sps_.profileIdc; }
    int32_t GetLevelIdc() override { return sps_.levelIdc; }
    int32_t GetChromaLocation() override { return sps_.chromaLocation; }
    int32_t GetPicWidInLumaSamples() override { return sps_.width; }
    int32_t GetPicHetInLumaSamples() override { return sps_.height; }

private:
    // Takes any NAL unit found in the extra data, not only the three set types, so an SEI there is
    // kept and checked too. An empty unit has no header to read and is dropped.
    void AddParameterSet(const uint8_t* nal, size_t length)
    {
        if (length == 0) {
            return;
        }
        if (NalType(nal) == kNalSps) {
            ParseSps(nal, length, sps_);
        }
        NoteSei(nal, length);
        parameterSets_.insert(parameterSets_.end(), kStartCode, kStartCode + sizeof(kStartCode));
        parameterSets_.insert(parameterSets_.end(), nal, nal + length);
    }

    // Once seen, HDR Vivid metadata marks the stream until new extra data.
    void NoteSei(const uint8_t* nal, size_t length)
    {
        int type = NalType(nal);
        // Testing hdrVivid_ first means a later SEI without the metadata cannot clear the mark.
        if (!hdrVivid_ && (type == kNalPrefixSei || type == kNalSuffixSei)) {
            hdrVivid_ = CarriesHdrVivid(nal, length);
        }
    }

    void TakeExtraData(const uint8_t* data, int32_t size)
    {
        if (data == nullptr || size <= 0) {
            return;
        }
        size_t total = static_cast<size_t>(size);
        parameterSets_.clear();
        setsSent_ = false;
        hdrVivid_ = false;
        // Accepts a three- or four-byte start code. An hvcC record begins with its version, 1, so
        // the two forms cannot be confused.
        if (total >= 3 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || (total >= 4 && data[2] == 0 && data[3] == 1))) {
            lengthSize_ = 0;
            TakeAnnexb(data, total);
            return;
        }
        if (total < kHvccHeaderSize || data[0] != 1) {
            return;
        }
        // The field stores the size minus one in its low two bits: 3 means four-byte lengths, 0
        // means one-byte lengths.
        size_t lengthSize = (data[21] & 3u) + 1;
        if (lengthSize == 3) {
            return;  // not a length size hvcC allows
        }
        lengthSize_ = lengthSize;
        size_t position = kHvccHeaderSize;
        for (unsigned array = 0; array < data[22]; ++array) {
            // position stays at or below total throughout, so these subtractions cannot wrap. A
            // record cut short keeps the sets added before the cut.
            if (total - position < 3) {
                return;
            }
            // The first byte of the array entry, its NAL type, is passed over because
            // AddParameterSet takes the type from each unit's own header.
            unsigned count = (data[position + 1] << 8) | data[position + 2];
            position += 3;
            for (unsigned i = 0; i < count; ++i) {
                if (total - position < 2) {
                    return;
                }
                size_t length = (data[position] << 8) | data[position + 1];
                position += 2;
                if (length > total - position) {
                    return;
                }
                AddParameterSet(data + position, length);
                position += length;
            }
        }
    }

    void TakeAnnexb(const uint8_t* data, size_t total)
    {
        size_t position = 0;
        // SIZE_MAX means no start code has been met; bytes before the first one are ignored.
        size_t nalStart = SIZE_MAX;
        while (position + 3 <= total) {
            if (data[position] == 0 && data[position + 1] == 0 && data[position + 2] == 1) {
                if (nalStart != SIZE_MAX) {
                    size_t end = position;
                    // Removes the extra zero of a four-byte start code and any padding. In 40 01
                    // 00 00 00 01 the match is at the second zero, and stepping back leaves 40 01.
                    // A NAL unit never ends in a zero byte, so no content is lost.
                    while (end > nalStart && data[end - 1] == 0) {
                        --end;
                    }
                    AddParameterSet(data + nalStart, end - nalStart);
                }
                position += 3;
                nalStart = position;
                continue;
            }
            ++position;
        }
        // The last unit has no start code after it to close it, so it runs to the end of the data.
        if (nalStart != SIZE_MAX && nalStart < total) {
            AddParameterSet(data + nalStart, total - nalStart);
        }
    }

    std::vector<uint8_t> parameterSets_;
    std::vector<uint8_t> converted_;
    size_t lengthSize_ = 0;  // 0: packets are Annex B already
    // Set once an IRAP picture has been met; cleared by new extra data or ResetXPSSendStatus,
    // after which the sets are sent again, as a decoder needs after a flush.
    bool setsSent_ = false;
    bool hdrVivid_ = false;
    SpsValues sps_;
};

}  // namespace
}  // namespace MediaAVCodec
}  // namespace MIVO

extern "C" {
// C linkage keeps the name unmangled so that it can be looked up at run time. The caller owns the
// parser and gives it back to DestroyHevcParser, which pairs this new with the delete in the same
// library.
__attribute__((visibility("default"))) MIVO::MediaAVCodec::HevcParser* CreateHevcParser()
{
    return new MIVO::MediaAVCodec::StreamParser();
}

__attribute__((visibility("default"))) void DestroyHevcParser(MIVO::MediaAVCodec::HevcParser* parser)
{
    delete parser;
}
}
