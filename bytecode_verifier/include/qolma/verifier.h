#ifndef QOLMA_VERIFIER_H
#define QOLMA_VERIFIER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qolma/bytecode_instruction.h"
#include "qolma/data_accessors.h"
#include "qolma/file.h"
#include "qolma/logger.h"

namespace qolma::verifier {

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

    static bool IsJumpInstruction(uint16_t opcode)
    {
        return (opcode >= 0x4D && opcode <= 0x5F) || opcode == 0x98 || (opcode >= 0x9A && opcode <= 0xA5) ||
               (opcode >= 0xA7 && opcode <= 0xAA);
    }

    // The opcode must be defined and the whole instruction must lie before
    // code_end; logs why not. Nothing past the code is read.
    template <typename I>
    static bool CheckInstructionBytes(const I& inst, const uint8_t* code_end)
    {
        const uint8_t* pos = inst.GetAddress();
        uint8_t primary = pos[0];
        if (primary == 0xFF || (primary >= 0xDC && primary <= 0xFA)) {
            QOLMA_LOG(ERROR, VERIFIER) << "Fail to verify primary opcode!";
            return false;
        }
        if (I::IsPrefix(primary) && code_end - pos < 2) {
            QOLMA_LOG(ERROR, VERIFIER) << "Instruction is out of code boundary";
            return false;
        }
        typename I::Opcode opcode = inst.GetOpcode();
        if (!I::HasFormat(opcode)) {
            QOLMA_LOG(ERROR, VERIFIER) << "Fail to verify primary opcode!";
            return false;
        }
        if (static_cast<size_t>(code_end - pos) < I::Size(I::GetFormat(opcode))) {
            QOLMA_LOG(ERROR, VERIFIER) << "Instruction is out of code boundary";
            return false;
        }
        return true;
    }

    template <typename I>
    static bool VerifyJumpInstruction(const I& inst, const uint8_t* code_end, const uint8_t* code_start)
    {
        if (!CheckInstructionBytes(inst, code_end)) {
            return false;
        }
        typename I::Opcode opcode = inst.GetOpcode();
        if (!IsJumpInstruction(opcode)) {
            return true;
        }
        if (!I::HasImm(I::GetFormat(opcode), 0)) {
            QOLMA_LOG(ERROR, VERIFIER) << "Fail to get immediate data!";
            return false;
        }
        int64_t offset = inst.GetImm64(0);
        int64_t position = inst.GetAddress() - code_start;
        int64_t to_end = code_end - inst.GetAddress();
        if (offset > 0 && offset >= to_end) {
            QOLMA_LOG(ERROR, VERIFIER) << "Jump forward out of boundary";
            return false;
        }
        if (offset < 0 && position + offset < 0) {
            QOLMA_LOG(ERROR, VERIFIER) << "Jump backward out of boundary";
            return false;
        }
        return true;
    }

    template <typename I>
    static bool GetIcSlotFromInstruction(const I& inst, uint32_t* first_slot, bool* has_slot, bool* two_slots)
    {
        bool one = inst.HasFlag(I::ONE_IC_SLOT);
        if (!one && !inst.HasFlag(I::TWO_IC_SLOTS)) {
            return true;
        }
        if (!I::HasImm(I::GetFormat(inst.GetOpcode()), 0)) {
            QOLMA_LOG(ERROR, VERIFIER) << "Fail to get first immediate data!";
            return false;
        }
        *first_slot = static_cast<uint32_t>(inst.GetImm64(0));
        *has_slot = true;
        *two_slots = !one;
        return true;
    }

    template <typename I>
    static bool CheckVRegIdx(const I& inst, size_t count, uint64_t limit)
    {
        for (size_t i = 0; i < count; ++i) {
            uint16_t reg = inst.GetVReg(i);
            if (reg >= limit) {
                QOLMA_LOG(ERROR, VERIFIER) << "register index out of bounds. register index is (0x" << std::hex
                                           << reg << ")" << std::endl;
                return false;
            }
        }
        return true;
    }

private:
    bool CheckConstantPoolActions(ActionType action, qolma_file::MethodDataAccessor& method);
    bool CollectIdInInstructions(qolma_file::MethodDataAccessor& method);
    void CollectModuleLiteralId(qolma_file::File::EntityId field_id);
    bool CheckConstantPoolMethodContent(qolma_file::MethodDataAccessor& method);
    // The region method index of the method being walked; fatal when the
    // method lies in no region.
    qolma_file::U32List MethodIndexOf(qolma_file::File::EntityId method_id) const;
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

    std::vector<uint32_t> sorted_literal_ids_;
    std::vector<uint32_t> sorted_index_ids_;
    std::vector<uint32_t> sorted_method_ids_;
};

}  // namespace qolma::verifier

// Opens filename and runs every check; true when the file passes.
bool Verify(const std::string& filename);

#endif  // QOLMA_VERIFIER_H
