#ifndef QOLMA_VERIFIER_H
#define QOLMA_VERIFIER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qolma/bytecode_instruction.h"
#include "qolma/data_accessors.h"
#include "qolma/file.h"
#include "qolma/logger.h"

namespace qolma::verifier {

// An instruction met by a walk, with its table entry already looked up.
class WalkedInst {
public:
    using Opcode = uint16_t;
    using Format = uint8_t;
    using Flags = BytecodeInst<>::Flags;
    static constexpr Flags ONE_IC_SLOT = BytecodeInst<>::ONE_IC_SLOT;
    static constexpr Flags TWO_IC_SLOTS = BytecodeInst<>::TWO_IC_SLOTS;

    WalkedInst(const uint8_t* pc, uint16_t opcode, const bytecode_tables::OpcodeInfo* info)
        : pc_(pc), opcode_(opcode), info_(info)
    {
    }
    const uint8_t* GetAddress() const { return pc_; }
    Opcode GetOpcode() const { return opcode_; }
    bool HasFlag(Flags flag) const { return (info_->flags & flag) == flag; }
    int64_t GetImm64(size_t index) const
    {
        const auto& format = bytecode_tables::FORMATS[info_->format];
        return index < format.num_imms
                   ? BytecodeInst<>(pc_).ReadSigned64(format.imms[index].offset, format.imms[index].width)
                   : 0;
    }
    uint16_t GetVReg(size_t index) const
    {
        return bytecode_tables::ReadRegister(pc_, bytecode_tables::FORMATS[info_->format].regs[index]);
    }
    size_t NumRegisters() const { return info_->num_regs; }
    size_t Size() const { return info_->size; }

    static bool IsPrefix(uint8_t byte) { return BytecodeInst<>::IsPrefix(byte); }
    static bool HasFormat(Opcode opcode) { return BytecodeInst<>::HasFormat(opcode); }
    static Format GetFormat(Opcode opcode) { return BytecodeInst<>::GetFormat(opcode); }
    static size_t Size(Format format) { return BytecodeInst<>::Size(format); }
    static bool HasImm(Format format, size_t index) { return BytecodeInst<>::HasImm(format, index); }
    static bool HasVReg(Format format, size_t index) { return BytecodeInst<>::HasVReg(format, index); }

private:
    const uint8_t* pc_;
    uint16_t opcode_;
    const bytecode_tables::OpcodeInfo* info_;
};

enum class ActionType { CHECK_CONTENT = 0, COLLECT_IDS = 1 };

using Inst = BytecodeInst<BytecodeInstMode::FAST>;

// One verification run over one file: the checksum, the ids that
// instructions and literal arrays name, literal arrays, jump offsets,
// inline-cache slot operands and register operands. The first fault is
// logged (component "verifier") and fails the run.
class Verifier {
public:
    explicit Verifier(const std::string& filename);
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // The whole sequence; true when every check passes.
    bool Verify();

    void GetConstantPoolIds();
    void GetLiteralIds();
    bool CheckConstantPool(ActionType action);
    bool VerifyConstantPool();
    bool VerifyLiteralArrays();
    bool VerifySingleLiteralArray(uint32_t literal_id);
    bool VerifyRegisterIndex();
    bool VerifyMethodId(uint32_t method_id) const;
    bool VerifyLiteralId(uint32_t literal_id) const;
    bool VerifyStringId(uint32_t string_id) const;
    bool VerifyMethodIdInLiteralArray(uint32_t method_id) const;
    bool VerifyLiteralIdInLiteralArray(uint32_t literal_id) const;

    static constexpr bool IsJumpInstruction(uint16_t opcode)
    {
        return (opcode >= 0x4D && opcode <= 0x5F) || opcode == 0x98 || (opcode >= 0x9A && opcode <= 0xA5) ||
               (opcode >= 0xA7 && opcode <= 0xAA);
    }

    // The opcode must be defined and the whole instruction must lie before
    // code_end; logs why not. Nothing past the code is read.
    template <typename I>
    [[gnu::always_inline]] static inline bool CheckInstructionBytes(const I& inst, const uint8_t* code_end)
    {
        const uint8_t* pos = inst.GetAddress();
        uint8_t primary = pos[0];
        if (primary == 0xFF || (primary >= 0xDC && primary <= 0xFA)) {
            ReportError("Fail to verify primary opcode!");
            return false;
        }
        if (I::IsPrefix(primary) && code_end - pos < 2) {
            ReportError("Instruction is out of code boundary");
            return false;
        }
        typename I::Opcode opcode = inst.GetOpcode();
        if (!I::HasFormat(opcode)) {
            ReportError("Fail to verify primary opcode!");
            return false;
        }
        if (static_cast<size_t>(code_end - pos) < I::Size(I::GetFormat(opcode))) {
            ReportError("Instruction is out of code boundary");
            return false;
        }
        return true;
    }

    template <typename I>
    [[gnu::always_inline]] static inline bool VerifyJumpInstruction(const I& inst, const uint8_t* code_end, const uint8_t* code_start)
    {
        return CheckInstructionBytes(inst, code_end) && VerifyJumpOffset(inst, code_end, code_start);
    }

    // The jump part of VerifyJumpInstruction, for an instruction known to fit.
    template <typename I>
    [[gnu::always_inline]] static inline bool VerifyJumpOffset(const I& inst, const uint8_t* code_end,
                                                               const uint8_t* code_start)
    {
        typename I::Opcode opcode = inst.GetOpcode();
        if (!IsJumpInstruction(opcode)) {
            return true;
        }
        if (!I::HasImm(I::GetFormat(opcode), 0)) {
            ReportError("Fail to get immediate data!");
            return false;
        }
        const char* fault = JumpFault(inst.GetImm64(0), inst.GetAddress() - code_start, code_end - inst.GetAddress());
        if (fault != nullptr) {
            ReportError(fault);
            return false;
        }
        return true;
    }

    // Why a jump by offset bytes, from position bytes past the code start
    // and to_end bytes before the code end, leaves the code; null when the
    // target lies inside it.
    static const char* JumpFault(int64_t offset, int64_t position, int64_t to_end)
    {
        if (offset > 0 && offset >= to_end) {
            return "Jump forward out of boundary";
        }
        if (offset < 0 && position + offset < 0) {
            return "Jump backward out of boundary";
        }
        return nullptr;
    }

    template <typename I>
    [[gnu::always_inline]] static inline bool GetIcSlotFromInstruction(const I& inst, uint32_t* first_slot, bool* has_slot, bool* two_slots)
    {
        bool one = inst.HasFlag(I::ONE_IC_SLOT);
        if (!one && !inst.HasFlag(I::TWO_IC_SLOTS)) {
            return true;
        }
        if (!I::HasImm(I::GetFormat(inst.GetOpcode()), 0)) {
            ReportError("Fail to get first immediate data!");
            return false;
        }
        *first_slot = static_cast<uint32_t>(inst.GetImm64(0));
        *has_slot = true;
        *two_slots = !one;
        return true;
    }

    template <typename I>
    [[gnu::always_inline]] static inline bool CheckVRegIdx(const I& inst, size_t count, uint64_t limit)
    {
        std::optional<uint16_t> fault = FirstRegisterOutOfBounds(inst, count, limit);
        if (fault) {
            ReportRegister(*fault);
            return false;
        }
        return true;
    }

    // The first of the count register operands at or above limit, if any.
    template <typename I>
    [[gnu::always_inline]] static inline std::optional<uint16_t> FirstRegisterOutOfBounds(const I& inst, size_t count,
                                                                                          uint64_t limit)
    {
        for (size_t i = 0; i < count; ++i) {
            uint16_t reg = inst.GetVReg(i);
            if (reg >= limit) {
                return reg;
            }
        }
        return std::nullopt;
    }

    // The messages of the checks, out of line so the walks stay small.
    [[gnu::cold, gnu::noinline]] static void ReportError(const char* text);
    [[gnu::cold, gnu::noinline]] static void ReportRegister(uint16_t reg);
    // The message of an instruction that does not fit its code.
    [[gnu::cold, gnu::noinline]] static void ReportFit(bytecode_tables::Fit fit);

private:
    bool CheckConstantPoolActions(ActionType action, qolma_file::MethodDataAccessor& method);
    bool CollectIdInInstructions(qolma_file::MethodDataAccessor& method);
    // Asks the cache for the code records the next methods are likely to
    // have; reads nothing.
    void PrefetchNextCode(uint32_t code_off);
    void CollectModuleLiteralId(qolma_file::File::EntityId field_id);
    bool CheckConstantPoolMethodContent(qolma_file::MethodDataAccessor& method);
    // The region method index of the method being walked; fatal when the
    // method lies in no region.
    qolma_file::U32List MethodIndexOf(const qolma_file::MethodDataAccessor& method) const;
    uint32_t ResolveId(qolma_file::U32List method_index, uint32_t id) const
    {
        uint32_t index = id & 0xFFFFU;
        return index < method_index.size() ? method_index[index] : 0;
    }

    // Sorted copies for membership tests; the lists above keep file order.
    static void SortUnique(std::vector<uint32_t>* ids);
    static bool Contains(const std::vector<uint32_t>& sorted, uint32_t id);

    std::vector<uint32_t> literal_ids_;
    std::unique_ptr<const qolma_file::File> file_;
    std::vector<uint32_t> index_ids_;
    std::vector<uint32_t> method_ids_;
    std::vector<uint32_t> collected_method_ids_;
    std::vector<uint32_t> collected_literal_ids_;
    std::vector<uint32_t> collected_string_ids_;
    std::vector<uint32_t> module_literal_ids_;

    // Slots of a region's method index already collected, per kind (bits
    // 0 to 2), plus one slot for every index past the list's end.
    std::vector<uint8_t>& SeenSlots(const qolma_file::U32List& method_index);
    std::vector<std::pair<std::pair<const void*, uint32_t>, std::vector<uint8_t>>> seen_slots_;

    // The walk that checks content also reads every register operand (it
    // covers the methods of method_ids_ in the same order); the register
    // check then reports the first fault it found. That walk is the
    // collection pass's while content_clean_ holds, else the content pass's.
    bool content_checked_ = false;
    std::optional<uint16_t> register_fault_;
    // Whether the collection pass walked every class and ran the content
    // checks over every method without a fault (register faults apart).
    bool content_clean_ = false;
    uint32_t last_code_off_ = 0;  // of the method walked last

    std::vector<uint32_t> sorted_literal_ids_;
    std::vector<uint32_t> sorted_index_ids_;
    std::vector<uint32_t> sorted_method_ids_;
};

}  // namespace qolma::verifier

// Opens filename and runs every check; true when the file passes.
bool Verify(const std::string& filename);

#endif  // QOLMA_VERIFIER_H
