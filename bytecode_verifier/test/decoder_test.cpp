// The instruction decoder on literal bytes, and against the writer's
// independent encoder over every opcode.
#include <gtest/gtest.h>

#include <random>

#include "qexo/writer.h"
#include "qolma/bytecode_instruction.h"

namespace qolma {
namespace {

using Inst = BytecodeInst<BytecodeInstMode::FAST>;

TEST(DecoderTest, LiteralBytes)
{
    // The operand byte packs two signed nibbles, the low one first: 0xF1 gives 1 for operand 0,
    // and 0xF sign-extends to -1 for operand 1.
    const uint8_t imm4[] = {0x3C, 0xF1};
    EXPECT_EQ(Inst(imm4).GetImm64(0), 1);
    EXPECT_EQ(Inst(imm4).GetImm64(1), -1);

    // Registers use the same low-nibble-first packing but are unsigned, so 0x21 reads as 1 and
    // then 2.
    const uint8_t v4[] = {0x44, 0x21};
    EXPECT_EQ(Inst(v4).GetVReg(0), 1);
    EXPECT_EQ(Inst(v4).GetVReg(1), 2);

    // Wide operands are little-endian: 0x34, 0x12 becomes 0x1234. A register of all ones stays
    // 0xFFFF and is not sign-extended.
    const uint8_t v16[] = {0x8F, 0x34, 0x12, 0xFF, 0xFF};
    EXPECT_EQ(Inst(v16).GetVReg(0), 0x1234);
    EXPECT_EQ(Inst(v16).GetVReg(1), 0xFFFF);

    // The eight bytes after the opcode form 0xFFFFFFFFFFFFFFC1, which is -63 as a signed value.
    const uint8_t imm64[] = {0x63, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Inst(imm64).GetImm64(0), -63);

    // The smallest 16-bit value, 0x8000, must widen to -32768 rather than 32768. The 8-bit case
    // below does the same with 0xFF.
    const uint8_t imm16[] = {0x4E, 0x00, 0x80};
    EXPECT_EQ(Inst(imm16).GetImm64(0), -32768);
    const uint8_t imm8[] = {0x4D, 0xFF};
    EXPECT_EQ(Inst(imm8).GetImm64(0), -1);

    // The id starts after both the opcode and the immediate, at byte 2. Asking for a second id,
    // which this format lacks, yields 0xFFFFFFFF instead of reading on into later bytes.
    const uint8_t imm8_id16[] = {0x06, 0x05, 0x34, 0x12};
    EXPECT_EQ(Inst(imm8_id16).GetId(0), 0x1234U);
    EXPECT_EQ(Inst(imm8_id16).GetId(1), 0xFFFFFFFFU);
    // A missing immediate reads as 0, so a caller cannot tell it from a real zero without asking
    // HasImm first.
    const uint8_t none[] = {0x00};
    EXPECT_EQ(Inst(none).GetImm64(0), 0);

    // A prefixed opcode takes two bytes, with the prefix as the low byte: 0xFC, 0x23 is opcode
    // 0x23FC. Its operands therefore start at byte 2 rather than byte 1.
    const uint8_t id32[] = {0xFC, 0x23, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(Inst(id32).GetOpcode(), 0x23FC);
    EXPECT_EQ(Inst(id32).GetId(0), 0x12345678U);
}

TEST(DecoderTest, FormatsAndSizes)
{
    // Size counts the opcode bytes as well as the operands, so 0x63 is 9 bytes long: one for the
    // opcode and eight for its immediate.
    struct Case {
        uint16_t opcode;
        size_t size;
    };
    const Case cases[] = {
        {0x00, 1}, {0x00FB, 2}, {0x00FC, 2}, {0x00FE, 2}, {0x00FD, 6}, {0x07FB, 11}, {0x75, 10}, {0x63, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Inst::Size(Inst::GetFormat(c.opcode)), c.size) << std::hex << c.opcode;
    }
    // Opcodes without a format must be rejected both as single bytes and as pairs, where the low
    // byte is a prefix in use but the high byte is not assigned under it.
    EXPECT_FALSE(Inst::HasFormat(0xDC));
    EXPECT_FALSE(Inst::HasFormat(0xFF));
    EXPECT_FALSE(Inst::HasFormat(0x09FB));
    EXPECT_FALSE(Inst::HasFormat(0x2FFC));
    EXPECT_FALSE(Inst::HasFormat(0x14FD));
    EXPECT_FALSE(Inst::HasFormat(0x0AFE));
    // The first argument is a format value, as GetFormat returns it, not an opcode. The second is
    // an index among operands of that one kind, so format 0 has exactly one id: index 0 exists and
    // index 1 does not.
    EXPECT_FALSE(Inst::HasVReg(64, 0));
    EXPECT_FALSE(Inst::HasImm(29, 0));
    EXPECT_TRUE(Inst::HasId(0, 0));
    EXPECT_FALSE(Inst::HasId(0, 1));
}

TEST(DecoderTest, Flags)
{
    // An undefined opcode must answer false for each flag, not pick up the flags of some other
    // instruction.
    const uint8_t undefined[] = {0xFF, 0x00};
    for (uint32_t flag : {Inst::METHOD_ID_OPERAND, Inst::STRING_ID_OPERAND, Inst::LITERAL_ID_OPERAND,
                          Inst::ONE_IC_SLOT, Inst::TWO_IC_SLOTS}) {
        EXPECT_FALSE(Inst(undefined).HasFlag(static_cast<Inst::Flags>(flag)));
    }
    const uint8_t call[] = {0x35, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(Inst(call).HasFlag(Inst::METHOD_ID_OPERAND));
    EXPECT_TRUE(Inst(call).HasFlag(Inst::LITERAL_ID_OPERAND));
    EXPECT_TRUE(Inst(call).HasFlag(Inst::ONE_IC_SLOT));
    EXPECT_FALSE(Inst(call).HasFlag(Inst::TWO_IC_SLOTS));
    // Only the two opcode bytes are supplied, although an instruction with opcode 0x07FB is 11
    // bytes long. The flag lookup can thus depend on nothing but the opcode.
    const uint8_t prefixed[] = {0xFB, 0x07};
    EXPECT_TRUE(Inst(prefixed).HasFlag(Inst::METHOD_ID_OPERAND));
    EXPECT_TRUE(Inst(prefixed).HasFlag(Inst::LITERAL_ID_OPERAND));

    // No opcode carries both slot flags; every slot opcode has imm0 and
    // every id opcode an id operand.
    for (uint16_t opcode : qexo::AllOpcodes()) {
        // The low byte goes first, which is the prefix for two-byte opcodes. For a one-byte opcode
        // the high byte is 0 and simply becomes part of the zeroed operands.
        uint8_t bytes[16] = {static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8)};
        Inst inst(bytes);
        Inst::Format format = Inst::GetFormat(opcode);
        bool one = inst.HasFlag(Inst::ONE_IC_SLOT);
        bool two = inst.HasFlag(Inst::TWO_IC_SLOTS);
        EXPECT_FALSE(one && two) << std::hex << opcode;
        if (one || two) {
            EXPECT_TRUE(Inst::HasImm(format, 0)) << std::hex << opcode;
        }
        if (inst.HasFlag(Inst::METHOD_ID_OPERAND) || inst.HasFlag(Inst::STRING_ID_OPERAND) ||
            inst.HasFlag(Inst::LITERAL_ID_OPERAND)) {
            EXPECT_TRUE(Inst::HasId(format, 0)) << std::hex << opcode;
        }
    }
}

// Operand kinds of a format in encoding order, as the decoder sees them.
std::vector<qexo::Operand::Kind> DecoderKinds(const std::string& name)
{
    // Splits the format name at underscores after dropping a leading PREF_. A name such as
    // PREF_IMM8_ID16_V8 would give IMM, RAW_ID, REG; a token that is neither an immediate, an id
    // nor NONE counts as a register.
    std::vector<qexo::Operand::Kind> kinds;
    std::string rest = name.rfind("PREF_", 0) == 0 ? name.substr(5) : name;
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t next = rest.find('_', pos);
        std::string token = rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (token.rfind("IMM", 0) == 0) {
            kinds.push_back(qexo::Operand::Kind::IMM);
        } else if (token.rfind("ID", 0) == 0) {
            kinds.push_back(qexo::Operand::Kind::RAW_ID);
        } else if (token != "NONE") {
            kinds.push_back(qexo::Operand::Kind::REG);
        }
        pos = next == std::string::npos ? rest.size() : next + 1;
    }
    return kinds;
}

// Returns the bit width of the operand at the given index, taken from the digits in its token:
// IMM8 gives 8. NONE has no digits and adds no entry, which keeps the indexes in step with
// DecoderKinds. An index past the last operand throws from at().
int Width(const std::string& name, size_t operand)
{
    std::string rest = name.rfind("PREF_", 0) == 0 ? name.substr(5) : name;
    std::vector<int> widths;
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t next = rest.find('_', pos);
        std::string token = rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        size_t digit = token.find_first_of("0123456789");
        if (digit != std::string::npos) {
            widths.push_back(std::stoi(token.substr(digit)));
        }
        pos = next == std::string::npos ? rest.size() : next + 1;
    }
    return widths.at(operand);
}

TEST(DecoderTest, WriterAndDecoderAgreeOnEveryOpcode)
{
    std::vector<uint16_t> opcodes = qexo::AllOpcodes();
    // The count is pinned so that an opcode list that shrinks cannot make the loop pass by testing
    // less.
    ASSERT_EQ(opcodes.size(), 306U);
    // The fixed seed gives the same operand values on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    for (uint16_t opcode : opcodes) {
        SCOPED_TRACE(testing::Message() << std::hex << opcode);
        std::string name = qexo::FormatNameOf(opcode);
        ASSERT_TRUE(Inst::HasFormat(opcode));
        std::vector<qexo::Operand::Kind> kinds = DecoderKinds(name);
        std::vector<qexo::Operand> operands;
        // Expected values are kept per kind because the decoder numbers immediates, ids and
        // registers separately: in an IMM8_ID16 format both operands have index 0.
        std::vector<int64_t> imms;
        std::vector<uint64_t> ids;
        std::vector<uint64_t> regs;
        for (size_t i = 0; i < kinds.size(); ++i) {
            int width = Width(name, i);
            // Width 64 is handled apart because shifting a 64-bit value by 64 is undefined. For
            // width 4 the mask is 0xF.
            uint64_t bits = width == 64 ? random() : random() & ((uint64_t {1} << width) - 1);
            if (kinds[i] == qexo::Operand::Kind::IMM) {
                int64_t value = static_cast<int64_t>(bits);
                // Sign-extends by hand, independently of the decoder. With width 4 and bits 0xF,
                // the top bit is set, so OR with 0xFFFFFFFFFFFFFFF0 gives -1.
                if (width < 64 && (bits >> (width - 1)) != 0) {
                    value = static_cast<int64_t>(bits | (~uint64_t {0} << width));
                }
                imms.push_back(value);
                operands.push_back(qexo::Imm(value));
            } else if (kinds[i] == qexo::Operand::Kind::RAW_ID) {
                ids.push_back(bits);
                operands.push_back(qexo::RawId(static_cast<uint32_t>(bits)));
            } else {
                regs.push_back(bits);
                operands.push_back(qexo::Reg(static_cast<uint32_t>(bits)));
            }
        }
        qexo::Writer writer;
        qexo::CodeBuilder code(&writer);
        code.Emit(opcode, operands);
        std::vector<uint8_t> bytes = code.Finish();
        // The streamed front() is evaluated only if the assertion fails, when the error list is
        // not empty.
        ASSERT_TRUE(writer.Errors().empty()) << writer.Errors().front();
        Inst inst(bytes.data());
        EXPECT_EQ(inst.GetOpcode(), opcode);
        Inst::Format format = Inst::GetFormat(opcode);
        EXPECT_EQ(Inst::Size(format), bytes.size());
        for (size_t i = 0; i < imms.size(); ++i) {
            EXPECT_EQ(inst.GetImm64(i), imms[i]) << "imm" << i;
        }
        // The index just past the last expected immediate must be absent, so the decoder may not
        // report more operands than the format name lists. Ids and registers get the same check
        // below.
        EXPECT_FALSE(Inst::HasImm(format, imms.size()));
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(inst.GetId(i), ids[i]) << "id" << i;
        }
        EXPECT_FALSE(Inst::HasId(format, ids.size()));
        for (size_t i = 0; i < regs.size(); ++i) {
            EXPECT_EQ(inst.GetVReg(i), regs[i]) << "reg" << i;
        }
        EXPECT_FALSE(Inst::HasVReg(format, regs.size()));
    }
}

}  // namespace
}  // namespace qolma
