// The instruction encoder: operand layouts are derived from the format
// names, and the opcodes of each format are listed as written in the
// instruction-set table.
#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "qexo/writer.h"

namespace qexo {

namespace {

// Format name, then its opcodes: bytes or ranges of bytes, and for the
// prefixed formats "prefix:second,second-second".
constexpr const char* FORMAT_TABLE = R"(
ID16 3E D3
IMM16 4E 50 80 84 95 9B 9D-A6 AB C1
IMM16_ID16 41 47-48 7F 81-82 8C-8D 90 92-94
IMM16_ID16_ID16_IMM16_V8 75
IMM16_ID16_IMM8 72 74 BE
IMM16_ID16_V8 91 CC D1 D4
IMM16_IMM16 88
IMM16_IMM8_V8 83
IMM16_V8 85 87 96 AC B5 C7
IMM16_V8_IMM16 89 CB
IMM16_V8_V8 86 C8 CA D2
IMM32 62 98 9A 9C
IMM4_IMM4 3C-3D
IMM64 63
IMM8 05 09 1C-22 29 4B 4D 4F 51-5B 67 76 7B-7E CF D6-D7
IMM8_ID16 06-07 3F-40 42 46 49-4A B6
IMM8_ID16_ID16_IMM16_V8 35
IMM8_ID16_IMM8 33-34 71
IMM8_ID16_V8 43 7A 8E D0 DB
IMM8_IMM16 3A
IMM8_IMM16_IMM16 D8 DA
IMM8_IMM16_IMM16_V8 D9
IMM8_IMM8 8A-8B
IMM8_IMM8_V8 08 31-32 73 BB
IMM8_V8 0A-1B 25-28 2A 2D 37 39 4C 68 77 B4 B9
IMM8_V8_IMM16 3B 79
IMM8_V8_V8 2B 2E 38 78 99 B3 BA C9
IMM8_V8_V8_V8 2C 2F
IMM8_V8_V8_V8_V8 30
NONE 00-04 23-24 64-66 69-70 AD-B0 BD BF-C0 D5
PREF_ID16 FE:09
PREF_ID16_IMM16_IMM16_V8_V8 FC:12
PREF_ID32 FC:23-24,28-2A
PREF_ID32_IMM8 FC:27
PREF_ID32_V8 FC:25-26
PREF_IMM16 FB:08 FC:03-04,2C FD:02,0B,0E-13 FE:08
PREF_IMM16_ID16 FB:04 FD:03
PREF_IMM16_ID16_ID16_IMM16_V8 FB:07
PREF_IMM16_IMM16 FD:0C-0D
PREF_IMM16_IMM16_V8 FC:22
PREF_IMM16_V8 FC:0F,11 FD:01,04-07
PREF_IMM16_V8_V8 FD:00
PREF_IMM32 FD:08
PREF_IMM4_IMM4_V8 FC:20
PREF_IMM8 FE:07
PREF_IMM8_IMM16_IMM16_V8 FB:05
PREF_IMM8_IMM32_V8 FB:02
PREF_IMM8_IMM8_V8 FC:21
PREF_IMM8_V8 FB:06
PREF_IMM8_V8_V8 FB:01
PREF_NONE FB:00,03 FC:00-01,2B FE:00-03
PREF_V8 FC:05-0B,13-15,2D FE:04-05
PREF_V8_IMM32 FC:1D FD:09-0A
PREF_V8_V8 FC:02,0C,16-1C,2E FE:06
PREF_V8_V8_V8 FC:0D,10,1E-1F
PREF_V8_V8_V8_V8 FC:0E
V16_V16 8F
V4_V4 44
V8 36 60-61 97 B1 B7 C2-C5 CD-CE
V8_IMM16 A7-AA
V8_IMM8 5C-5F
V8_V8 45 B2 C6
V8_V8_V8 B8
V8_V8_V8_V8 BC
)";

// Bit offsets count from the first byte of the instruction, opcode included, so the first operand
// after a one-byte opcode sits at bit 8.
struct Field {
    Operand::Kind kind;  // REG, IMM or ID
    size_t bit_offset;
    size_t width;
};

// Fields are kept in operand order, which lets Emit pair operand i with field i; size is in bytes
// and includes the opcode.
struct Layout {
    std::string name;
    size_t size = 0;
    std::vector<Field> fields;
};

// "PREF_IMM8_V8" -> opcode bytes 2, then imm 8 bits, reg 8 bits.
Layout ParseLayout(const std::string& name)
{
    Layout layout;
    layout.name = name;
    std::string rest = name;
    // Operands start after the opcode: at bit 8 for one byte, or at bit 16 when the PREF_ marker
    // announces a second opcode byte.
    size_t bit = 8;
    if (rest.rfind("PREF_", 0) == 0) {
        bit = 16;
        rest = rest.substr(5);
    }
    std::stringstream tokens(rest);
    std::string token;
    while (std::getline(tokens, token, '_')) {
        // NONE adds no field, so the size stays at the opcode alone: 1 byte, or 2 for PREF_NONE.
        if (token == "NONE") {
            continue;
        }
        Field field {};
        std::string digits;
        if (token.rfind("IMM", 0) == 0) {
            field.kind = Operand::Kind::IMM;
            digits = token.substr(3);
        } else if (token.rfind("ID", 0) == 0) {
            field.kind = Operand::Kind::ID;
            digits = token.substr(2);
        } else {
            field.kind = Operand::Kind::REG;
            digits = token.substr(1);
        }
        // Fields are packed without gaps. IMM4_IMM4 gives offsets 8 and 12, each 4 bits wide, and
        // ends at bit 16.
        field.bit_offset = bit;
        field.width = std::stoul(digits);
        bit += field.width;
        layout.fields.push_back(field);
    }
    // The division loses nothing as long as the widths of a format add up to whole bytes: V4_V4 is
    // 8 + 4 + 4 = 16 bits, so 2 bytes.
    layout.size = bit / 8;
    return layout;
}

// The key holds the first opcode byte in its low half and the second byte of a prefixed opcode in
// its high half, the form Emit and FormatNameOf expect.
struct Tables {
    std::map<uint16_t, Layout> by_opcode;
};

// Expands a comma-separated list such as "23-24,28-2A" into one map entry per opcode. Prefix 0
// stands for an unprefixed format, so no real prefix may be 0.
void AddOpcodes(Tables* tables, const Layout& layout, uint8_t prefix, const std::string& list)
{
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        size_t dash = item.find('-');
        // Without a dash, the npos length makes substr take the whole item, and the range below
        // shrinks to that one byte.
        unsigned first = std::stoul(item.substr(0, dash), nullptr, 16);
        unsigned last = dash == std::string::npos ? first : std::stoul(item.substr(dash + 1), nullptr, 16);
        // The counter is wider than a byte, so a range ending at FF would still end instead of
        // wrapping round to 0.
        for (unsigned byte = first; byte <= last; ++byte) {
            // FE:09 becomes 0x09FE, while the plain opcode 62 stays 0x0062.
            uint16_t opcode = prefix == 0 ? static_cast<uint16_t>(byte) : static_cast<uint16_t>(prefix | (byte << 8U));
            tables->by_opcode[opcode] = layout;
        }
    }
}

// The table is parsed on the first call and then shared. Initialization of a local static runs
// once even with several threads, and the map is const afterwards, so references into it stay
// valid.
const Tables& GetTables()
{
    static const Tables tables = [] {
        Tables result;
        std::stringstream lines(FORMAT_TABLE);
        std::string line;
        while (std::getline(lines, line)) {
            std::stringstream words(line);
            std::string name;
            // The raw string begins with a line break, so its first line is empty and has no
            // format name to read.
            if (!(words >> name)) {
                continue;
            }
            Layout layout = ParseLayout(name);
            std::string word;
            while (words >> word) {
                size_t colon = word.find(':');
                if (colon == std::string::npos) {
                    AddOpcodes(&result, layout, 0, word);
                } else {
                    auto prefix = static_cast<uint8_t>(std::stoul(word.substr(0, colon), nullptr, 16));
                    AddOpcodes(&result, layout, prefix, word.substr(colon + 1));
                }
            }
        }
        return result;
    }();
    return tables;
}

// Writes the low bits of value, lowest bit first, and drops those above width. It can only turn
// bits on, so the target must be zero beforehand. Value 5 at bit offset 12 with width 4 sets bits
// 12 and 14, which makes the second byte 0x50.
void PutBits(std::vector<uint8_t>* bytes, size_t base, size_t bit_offset, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width; ++i) {
        if (((value >> i) & 1U) != 0) {
            size_t bit = bit_offset + i;
            (*bytes)[base + bit / 8] |= static_cast<uint8_t>(1U << (bit % 8));
        }
    }
}

// Finish needs this before it patches a field, because PutBits cannot turn a 1 back into a 0.
void ClearBits(std::vector<uint8_t>* bytes, size_t base, size_t bit_offset, size_t width)
{
    for (size_t i = 0; i < width; ++i) {
        size_t bit = bit_offset + i;
        (*bytes)[base + bit / 8] &= static_cast<uint8_t>(~(1U << (bit % 8)));
    }
}

const char* KindName(Operand::Kind kind)
{
    switch (kind) {
        case Operand::Kind::REG:
            return "a register";
        case Operand::Kind::IMM:
            return "an immediate";
        default:
            return "an id";
    }
}

}  // namespace

Operand Reg(uint32_t reg) { return Operand {Operand::Kind::REG, reg, {}, {}}; }
Operand Imm(int64_t imm) { return Operand {Operand::Kind::IMM, imm, {}, {}}; }
// The value stays 0 here; Emit asks the writer for the number that goes into the field.
Operand Id(Ref entity) { return Operand {Operand::Kind::ID, 0, entity, {}}; }
// The index is written into the id field as given, without asking the writer for a slot.
Operand RawId(uint32_t index) { return Operand {Operand::Kind::RAW_ID, index, {}, {}}; }
// Only the label name is known at this point; the distance is worked out in Finish.
Operand Target(std::string label) { return Operand {Operand::Kind::TARGET, 0, {}, std::move(label)}; }

// An opcode absent from the table gives an empty string. The argument has the prefix in the low
// byte, as in the map.
std::string FormatNameOf(uint16_t opcode)
{
    const auto& tables = GetTables().by_opcode;
    auto it = tables.find(opcode);
    return it == tables.end() ? std::string() : it->second.name;
}

std::vector<uint16_t> AllOpcodes()
{
    std::vector<uint16_t> result;
    for (const auto& [opcode, layout] : GetTables().by_opcode) {
        result.push_back(opcode);
    }
    // Map order would compare the second byte of prefixed opcodes first. Swapping the bytes sorts
    // by the first byte as written: 0x09FE gets key 0xFE09 and 0x0044 gets 0x4400, so opcodes with
    // the same prefix stay together.
    std::sort(result.begin(), result.end(), [](uint16_t a, uint16_t b) {
        auto key = [](uint16_t op) { return static_cast<uint32_t>((op & 0xFFU) << 8U) | (op >> 8U); };
        return key(a) < key(b);
    });
    return result;
}

// Problems go to the writer's error list and the builder is returned either way, so calls can be
// chained. An unknown opcode or a wrong operand count appends nothing; a wrong operand kind is
// reported but the bytes are still appended.
CodeBuilder& CodeBuilder::Emit(uint16_t opcode, const std::vector<Operand>& operands)
{
    const auto& tables = GetTables().by_opcode;
    auto it = tables.find(opcode);
    if (it == tables.end()) {
        writer_->AddError("undefined opcode " + std::to_string(opcode));
        return *this;
    }
    const Layout& layout = it->second;
    if (operands.size() != layout.fields.size()) {
        writer_->AddError(layout.name + " takes " + std::to_string(layout.fields.size()) + " operands");
        return *this;
    }
    size_t base = bytes_.size();
    // The new bytes must be zero, since PutBits only adds ones.
    bytes_.resize(base + layout.size, 0);
    bytes_[base] = static_cast<uint8_t>(opcode & 0xFFU);
    // In an unprefixed format the second byte already belongs to an operand, so it must not be
    // overwritten here.
    if (layout.name.rfind("PREF_", 0) == 0) {
        bytes_[base + 1] = static_cast<uint8_t>(opcode >> 8U);
    }
    for (size_t i = 0; i < operands.size(); ++i) {
        const Field& field = layout.fields[i];
        const Operand& operand = operands[i];
        // The cast keeps the two's complement pattern of negative immediates: -1 in an 8-bit field
        // is stored as FF.
        uint64_t value = static_cast<uint64_t>(operand.value);
        switch (operand.kind) {
            case Operand::Kind::REG:
            case Operand::Kind::IMM:
                if (operand.kind != field.kind) {
                    writer_->AddError(layout.name + " operand " + std::to_string(i) + " is " + KindName(field.kind));
                }
                break;
            case Operand::Kind::ID:
            case Operand::Kind::RAW_ID:
                if (field.kind != Operand::Kind::ID) {
                    writer_->AddError(layout.name + " operand " + std::to_string(i) + " is " + KindName(field.kind));
                }
                if (operand.kind == Operand::Kind::ID) {
                    if (!operand.ref.IsSet()) {
                        writer_->AddError(layout.name + " operand " + std::to_string(i) + " names no entity");
                    }
                    value = writer_->MethodIndexSlot(operand.ref);
                }
                break;
            case Operand::Kind::TARGET:
                if (field.kind != Operand::Kind::IMM) {
                    writer_->AddError(layout.name + " operand " + std::to_string(i) + " is " + KindName(field.kind));
                }
                // The label may come later in the code, so the place of the field is recorded and
                // left at zero until Finish.
                jumps_.push_back({base, field.bit_offset, field.width, operand.label});
                value = 0;
                break;
        }
        PutBits(&bytes_, base, field.bit_offset, field.width, value);
    }
    return *this;
}

// Marks the position of the next byte to be appended. Using a name again moves the label to the
// new position.
CodeBuilder& CodeBuilder::Label(const std::string& name)
{
    labels_[name] = bytes_.size();
    return *this;
}

CodeBuilder& CodeBuilder::Raw(const std::vector<uint8_t>& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// Fills in the recorded jumps once all labels are known, then returns a copy of the bytes. A jump
// to an unknown label is reported and keeps its zero field.
std::vector<uint8_t> CodeBuilder::Finish()
{
    for (const Jump& jump : jumps_) {
        auto it = labels_.find(jump.label);
        if (it == labels_.end()) {
            writer_->AddError("undefined label " + jump.label);
            continue;
        }
        // Distances run from the start of the jump instruction, not from its end: a jump at 4 to a
        // label at 10 stores 6, and one to a label at 0 stores -4.
        int64_t distance = static_cast<int64_t>(it->second) - static_cast<int64_t>(jump.instruction);
        ClearBits(&bytes_, jump.instruction, jump.bit_offset, jump.width);
        PutBits(&bytes_, jump.instruction, jump.bit_offset, jump.width, static_cast<uint64_t>(distance));
    }
    jumps_.clear();
    return bytes_;
}

}  // namespace qexo
