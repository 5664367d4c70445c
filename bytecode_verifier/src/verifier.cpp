/*
 * Checks a bytecode file in one call to Verify: list the offsets the file declares, walk the
 * instructions to collect the offsets they use, compare the checksum, then test the collected ids,
 * the literal arrays and the register numbers. The collection walk also checks jumps and
 * registers; if it meets no decoding or jump fault, the later content pass returns at once,
 * otherwise that pass walks the code again and reports. Register faults are only remembered in
 * register_fault_ and reported last. The order matters, because the merges and binary searches
 * need the id lists filled and sorted.
 */
#include "qolma/verifier.h"

#include <zlib.h>

#include <algorithm>
#include <unordered_set>

namespace qolma::verifier {

using qolma_file::ByteSpan;
using qolma_file::ClassDataAccessor;
using qolma_file::CodeDataAccessor;
using qolma_file::FieldDataAccessor;
using qolma_file::File;
using qolma_file::MethodDataAccessor;
using qolma_file::U32List;

namespace {
constexpr uint32_t CHECKSUM_START = 12;

using bytecode_tables::FORMATS;
using bytecode_tables::NUM_OPCODES;
using bytecode_tables::OPCODE_INFO;

// What the collection walk does with an opcode, worked out at build time
// from the decoder tables so that the walk reads operands at fixed places.
struct WalkStep {
    uint8_t size = 0;
    uint8_t work = 0;        // WALK_* bits
    uint8_t literal_id = 0;  // byte offset of the literal-array id operand
    uint8_t other_id = 0;    // byte offset of id operand 0
    uint8_t jump = 0;        // byte offset of a jump's offset operand
    // Zero unless work has WALK_JUMP, so test that bit before calling JumpOffset, whose default
    // case takes any other width for four bytes.
    uint8_t jump_width = 0;  // and its width in bytes
    uint8_t num_regs = 0;
    bool byte_regs = false;  // every register operand is one whole byte
    std::array<uint8_t, 4> reg_bytes {};  // their byte offsets, if so
    uint8_t format = 0;
};
// The id bits are also the kinds of the seen-slot bytes.
constexpr uint8_t WALK_LITERAL_ID = 1;
constexpr uint8_t WALK_METHOD_ID = 2;
constexpr uint8_t WALK_STRING_ID = 4;
constexpr uint8_t WALK_IDS = WALK_LITERAL_ID | WALK_METHOD_ID | WALK_STRING_ID;
constexpr uint8_t WALK_JUMP = 8;
constexpr uint8_t WALK_REGISTERS = 16;

// Turns a table index back into an opcode, the inverse of OpcodeIndex. A prefixed opcode has its
// prefix in the low byte and its sub-opcode in the high byte, as in 0x07FB.
constexpr uint16_t OpcodeAt(size_t index)
{
    if (index < bytecode_tables::NUM_PRIMARY) {
        return static_cast<uint16_t>(index);
    }
    size_t prefix = 0;
    // Finds the last prefix whose base is not above index. If the bases were 220, 230 and 250,
    // index 235 would stop at prefix 1 with sub-opcode 5.
    while (prefix + 1 < bytecode_tables::PREFIX_BASES.size() && index >= bytecode_tables::PREFIX_BASES[prefix + 1]) {
        ++prefix;
    }
    return bytecode_tables::P(static_cast<uint8_t>(bytecode_tables::FIRST_PREFIX + prefix),
                              static_cast<uint8_t>(index - bytecode_tables::PREFIX_BASES[prefix]));
}

// 0x35, 0x75 and FB+(07) name their method first.
constexpr bool LiteralIdIsSecond(uint16_t opcode) { return opcode == 0x35 || opcode == 0x75 || opcode == 0x07FB; }

// The walk reads only the low 16 bits of an id operand (all that resolving
// uses) and a jump offset as a whole number of bytes, and skips the IC-slot
// check, which fails only for a format without an immediate: every opcode
// must allow that.
constexpr bool WalkShortcutsHold()
{
    for (size_t i = 0; i < NUM_OPCODES; ++i) {
        uint16_t opcode = OpcodeAt(i);
        if (bytecode_tables::OpcodeIndex(opcode) != i) {
            return false;
        }
        const bytecode_tables::FormatInfo& format = FORMATS[OPCODE_INFO[i].format];
        uint32_t flags = OPCODE_INFO[i].flags;
        size_t ids_needed = (flags & Inst::LITERAL_ID_OPERAND) != 0 && LiteralIdIsSecond(opcode) ? 2
                            : (flags & (Inst::LITERAL_ID_OPERAND | Inst::METHOD_ID_OPERAND |
                                        Inst::STRING_ID_OPERAND)) != 0
                                ? 1
                                : 0;
        if (format.num_ids < ids_needed) {
            return false;
        }
        for (size_t k = 0; k < ids_needed; ++k) {
            // Load16 at offset / 8 needs a byte-aligned operand of at least 16 bits: an id that
            // starts at bit 8 is read from bytes 1 and 2.
            if (format.ids[k].offset % 8 != 0 || format.ids[k].width < 16) {
                return false;
            }
        }
        if ((flags & (Inst::ONE_IC_SLOT | Inst::TWO_IC_SLOTS)) != 0 && format.num_imms == 0) {
            return false;
        }
        if (Verifier::IsJumpInstruction(opcode)) {
            const bytecode_tables::Operand& imm = format.imms[0];
            if (format.num_imms == 0 || imm.offset % 8 != 0 ||
                (imm.width != 8 && imm.width != 16 && imm.width != 32)) {
                return false;
            }
        }
    }
    return true;
}
// A table change that breaks these assumptions stops the build here instead of making the walk
// misread operands.
static_assert(WalkShortcutsHold(), "an opcode's operands do not suit the collection walk");

constexpr std::array<WalkStep, NUM_OPCODES> BuildWalkSteps()
{
    std::array<WalkStep, NUM_OPCODES> steps {};
    for (size_t i = 0; i < NUM_OPCODES; ++i) {
        uint16_t opcode = OpcodeAt(i);
        const bytecode_tables::FormatInfo& format = FORMATS[OPCODE_INFO[i].format];
        uint32_t flags = OPCODE_INFO[i].flags;
        WalkStep& step = steps[i];
        if ((flags & Inst::LITERAL_ID_OPERAND) != 0) {
            step.work |= WALK_LITERAL_ID;
            step.literal_id = static_cast<uint8_t>(format.ids[LiteralIdIsSecond(opcode) ? 1 : 0].offset / 8);
        }
        if ((flags & Inst::METHOD_ID_OPERAND) != 0) {
            step.work |= WALK_METHOD_ID;
        }
        if ((flags & Inst::STRING_ID_OPERAND) != 0) {
            step.work |= WALK_STRING_ID;
        }
        if (format.num_ids != 0) {
            step.other_id = static_cast<uint8_t>(format.ids[0].offset / 8);
        }
        if (Verifier::IsJumpInstruction(opcode)) {
            step.work |= WALK_JUMP;
            step.jump = static_cast<uint8_t>(format.imms[0].offset / 8);
            step.jump_width = static_cast<uint8_t>(format.imms[0].width / 8);
        }
        step.size = format.size;
        step.format = OPCODE_INFO[i].format;
        step.num_regs = format.num_regs;
        if (format.num_regs != 0) {
            step.work |= WALK_REGISTERS;
        }
        // Falls to false at the first register that is not a whole aligned byte, such as a 4-bit
        // one; the walk then uses ReadRegister and leaves reg_bytes alone.
        step.byte_regs = true;
        for (size_t r = 0; r < format.num_regs; ++r) {
            step.byte_regs = step.byte_regs && format.regs[r].width == 8 && format.regs[r].offset % 8 == 0;
            step.reg_bytes[r] = static_cast<uint8_t>(format.regs[r].offset / 8);
        }
    }
    return steps;
}

constexpr auto WALK_STEPS = BuildWalkSteps();

// The size of an instruction by its first byte, 0 for a prefix or an
// undefined byte: the walk's next position hangs on this one lookup.
constexpr std::array<uint8_t, 256> BuildPrimarySizes()
{
    std::array<uint8_t, 256> sizes {};
    for (size_t i = 0; i < bytecode_tables::NUM_PRIMARY; ++i) {
        sizes[i] = WALK_STEPS[i].size;
    }
    return sizes;
}

constexpr auto PRIMARY_SIZES = BuildPrimarySizes();

// The signed jump offset of the instruction at pc.
inline int64_t JumpOffset(const uint8_t* pc, const WalkStep& step)
{
    const uint8_t* p = pc + step.jump;
    switch (step.jump_width) {
        case 1:
            // The cast to a signed type extends the sign: byte 0xFE becomes -2, a jump two bytes
            // back. Without it a backward jump would look like a long forward one.
            return static_cast<int8_t>(p[0]);
        case 2:
            return static_cast<int16_t>(qolma_file::Load16(p));
        default:
            return static_cast<int32_t>(qolma_file::Load32(p));
    }
}
}  // namespace

Verifier::Verifier(const std::string& filename) : file_(File::Open(filename, File::OpenMode::READ_ONLY)) {}

namespace {

// Least significant byte first: linear in the count, where comparison
// sorting of the long id lists costs more than the rest of a pass.
void RadixSort(std::vector<uint32_t>* ids)
{
    // Four passes of one byte each cover a 32-bit id. Digit counts do not depend on the order of
    // the list, so one read fills the tables for all four passes. The list must not be empty,
    // since from[0] is read below; SortUnique comes here only from 1024 entries up.
    constexpr size_t DIGITS = 4;
    constexpr size_t RADIX = 256;
    std::array<std::array<uint32_t, RADIX>, DIGITS> counts {};
    for (uint32_t id : *ids) {
        for (size_t d = 0; d < DIGITS; ++d) {
            ++counts[d][(id >> (8 * d)) & 0xFFU];
        }
    }
    std::vector<uint32_t> buffer(ids->size());
    uint32_t* from = ids->data();
    uint32_t* to = buffer.data();
    for (size_t d = 0; d < DIGITS; ++d) {
        // If all offsets are below 65536, for example, the two high bytes are zero everywhere and
        // their passes are skipped.
        if (counts[d][(from[0] >> (8 * d)) & 0xFFU] == ids->size()) {
            continue;  // one value of this digit: the order stays
        }
        uint32_t next = 0;
        // Turns counts into start positions: counts 3, 0, 2 become 0, 3, 3.
        for (uint32_t& count : counts[d]) {
            uint32_t here = count;
            count = next;
            next += here;
        }
        for (size_t i = 0; i < ids->size(); ++i) {
            // Ids with equal digits keep their order, which preserves the work of the earlier
            // passes on lower bytes.
            to[counts[d][(from[i] >> (8 * d)) & 0xFFU]++] = from[i];
        }
        std::swap(from, to);
    }
    // After an odd number of copying passes the sorted ids sit in buffer and must go back to the
    // caller's vector.
    if (from != ids->data()) {
        std::copy(from, from + ids->size(), ids->data());
    }
}

// Membership for ids asked in ascending order, in one pass over a sorted list.
class AscendingLookup {
public:
    // Keeps raw pointers into the list, which must outlive the lookup and not change its size
    // meanwhile.
    explicit AscendingLookup(const std::vector<uint32_t>& sorted) : next_(sorted.data()), end_(next_ + sorted.size()) {}
    bool Contains(uint32_t id)
    {
        // The cursor only moves forward, so a smaller id asked later would be missed. It stays on
        // a match, so the same id may be asked twice in a row.
        while (next_ != end_ && *next_ < id) {
            ++next_;
        }
        return next_ != end_ && *next_ == id;
    }

private:
    const uint32_t* next_;
    const uint32_t* end_;
};

// Runs check on every id of the sorted ids that is missing from the sorted
// list in or present in one of the sorted lists out, in ascending order;
// false at the first id that check rejects. The other ids pass check, so
// this answers as running it on all of them would, in one merge.
template <typename Check>
bool CheckSuspects(const std::vector<uint32_t>& ids, const std::vector<uint32_t>& in,
                   std::initializer_list<const std::vector<uint32_t>*> out, Check check)
{
    AscendingLookup must(in);
    std::vector<AscendingLookup> must_not;
    for (const std::vector<uint32_t>* list : out) {
        must_not.emplace_back(*list);
    }
    // With ids 4, 8 and 9, in holding 4 and 8, and one out list holding 8, id 4 is skipped, 8 is
    // checked for being in out and 9 for missing from in.
    for (uint32_t id : ids) {
        bool suspect = !must.Contains(id);
        for (AscendingLookup& lookup : must_not) {
            suspect = lookup.Contains(id) || suspect;
        }
        if (suspect && !check(id)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Leaves the list ascending and without duplicates; Contains and CheckSuspects rely on that order.
// A list already in order, which includes an empty one, skips the sort.
void Verifier::SortUnique(std::vector<uint32_t>* ids)
{
    constexpr size_t RADIX_FROM = 1024;
    if (!std::is_sorted(ids->begin(), ids->end())) {
        if (ids->size() >= RADIX_FROM) {
            RadixSort(ids);
        } else {
            std::sort(ids->begin(), ids->end());
        }
    }
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
}

// Narrows the list to one candidate and compares for equality once at the end. Searching 2, 5, 9,
// 12 for 9 first takes half 2 and moves to the 9, then takes half 1, sees 12 and stays. An id
// below the first element ends on that element and compares unequal.
bool Verifier::Contains(const std::vector<uint32_t>& sorted, uint32_t id)
{
    // Halving without a branch on the comparison, which is unpredictable.
    const uint32_t* base = sorted.data();
    size_t count = sorted.size();
    if (count == 0) {
        return false;
    }
    while (count > 1) {
        size_t half = count / 2;
        base = base[half] <= id ? base + half : base;
        // Subtracting half, not halving, keeps the odd element in play: 5 becomes 3, then 2, then
        // 1.
        count -= half;
    }
    return *base == id;
}

void Verifier::ReportError(const char* text) { QOLMA_LOG(ERROR, VERIFIER) << text; }

void Verifier::ReportRegister(uint16_t reg)
{
    QOLMA_LOG(ERROR, VERIFIER) << "register index out of bounds. register index is (0x" << std::hex << reg << ")"
                               << std::endl;
}

// Whatever is not BAD_OPCODE is reported as running out of the code, so call this only for a
// failed fit.
void Verifier::ReportFit(bytecode_tables::Fit fit)
{
    ReportError(fit == bytecode_tables::Fit::BAD_OPCODE ? "Fail to verify primary opcode!"
                                                        : "Instruction is out of code boundary");
}

// Finds or creates the marks of one method list, keyed by the address and length of its data, so
// regions that share a list share its marks too. Each byte holds the id bits already collected
// from that slot.
std::vector<uint8_t>& Verifier::SeenSlots(const U32List& method_index)
{
    for (auto& [list, seen] : seen_slots_) {
        if (list.first == static_cast<const void*>(method_index.Data()) && list.second == method_index.size()) {
            return seen;
        }
    }
    // One byte for each 16-bit index, plus slot 0x10000 for indices past the end of the list.
    constexpr size_t SLOTS = 0x10000 + 1;
    seen_slots_.emplace_back(std::make_pair(static_cast<const void*>(method_index.Data()), method_index.size()),
                             std::vector<uint8_t>(SLOTS, 0));
    return seen_slots_.back().second;
}

// The collecting steps come first because the later checks compare against the lists they fill,
// and GetLiteralIds must precede the walk, which filters field values through sorted_literal_ids_.
// The walk's result is not used here: a failure clears content_clean_, which makes
// VerifyConstantPool walk the code again.
bool Verifier::Verify()
{
    if (!file_) {
        return false;
    }
    GetConstantPoolIds();
    GetLiteralIds();
    CheckConstantPool(ActionType::COLLECT_IDS);
    const File::Header* header = file_->GetHeader();
    // 1 is the start value that Adler-32 defines. The sum leaves out the first 12 bytes, and a
    // mismatch returns false without a log line.
    uint32_t checksum = static_cast<uint32_t>(
        adler32(1, file_->GetBase() + CHECKSUM_START, static_cast<uInt>(header->file_size - CHECKSUM_START)));
    if (checksum != header->checksum) {
        return false;
    }
    if (!VerifyConstantPool()) {
        return false;
    }
    return VerifyRegisterIndex();
}

// Gathers the entries of the regions' method lists, once in reading order and once sorted. A later
// call returns early if entries were found, so none are added twice.
void Verifier::GetConstantPoolIds()
{
    if (!index_ids_.empty()) {
        return;
    }
    // Regions may share or overlap their method lists; only membership is
    // ever asked, so each file position is read once: lists whose offsets
    // agree modulo 4 are merged where they overlap. A file can then never
    // make this list larger than itself.
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint64_t>> lists;
    uint32_t count = file_->GetHeader()->num_indexes;
    for (uint32_t i = 0; i < count; ++i) {
        File::IndexHeader header = file_->GetIndexHeader(i);
        U32List list = file_->GetMethodIndex(&header);
        if (!list.empty()) {
            uint32_t offset = header.method_idx_off;
            // The end is kept in 64 bits, because the offset plus four bytes per entry can pass
            // the 32-bit range.
            lists.push_back({{offset % 4, offset}, offset + uint64_t {4} * list.size()});
        }
    }
    std::sort(lists.begin(), lists.end());
    const uint8_t* base = file_->GetBase();
    size_t i = 0;
    while (i < lists.size()) {
        uint32_t residue = lists[i].first.first;
        uint64_t start = lists[i].first.second;
        uint64_t end = lists[i].second;
        ++i;
        // Lists at 100 with 3 entries and at 108 with 2 cover 100 to 112 and 108 to 116; they
        // merge into 100 to 116, which is four entries instead of five. A list at 102 has
        // remainder 2 and stays apart, since its entries straddle the others.
        while (i < lists.size() && lists[i].first.first == residue && lists[i].first.second <= end) {
            end = std::max(end, lists[i].second);
            ++i;
        }
        for (uint64_t offset = start; offset < end; offset += 4) {
            index_ids_.push_back(qolma_file::Load32(base + offset));
        }
    }
    sorted_index_ids_ = index_ids_;
    SortUnique(&sorted_index_ids_);
}

void Verifier::GetLiteralIds()
{
    if (!literal_ids_.empty()) {
        return;
    }
    U32List list = file_->GetLiteralArrays();
    literal_ids_.reserve(list.size());
    for (uint32_t i = 0; i < list.size(); ++i) {
        literal_ids_.push_back(list[i]);
    }
    sorted_literal_ids_ = literal_ids_;
    SortUnique(&sorted_literal_ids_);
}

// Hands each method of the file's own classes to CheckConstantPoolActions and stops after the
// first class that fails. The collection pass resets the state at its start and sorts the lists at
// its end, even after a failure; the content pass walks only if collection cleared content_clean_.
bool Verifier::CheckConstantPool(ActionType action)
{
    const File::Header* header = file_->GetHeader();
    U32List classes = file_->GetClasses();
    bool result = true;
    if (action == ActionType::COLLECT_IDS) {
        content_clean_ = true;
        register_fault_.reset();
    } else if (action == ActionType::CHECK_CONTENT) {
        if (content_clean_) {
            return true;  // the collection pass ran every content check
        }
        // The first pass may have stopped checking registers partway, so this walk looks for the
        // first bad one afresh.
        register_fault_.reset();
    }
    // A class walked once gives the same answer again (and adds only ids
    // already collected), so a record reached a second time, also under a
    // shifted name, is not walked again: a file cannot make the walk
    // quadratic by repeating one class in its index.
    std::unordered_set<uint32_t> walked;
    for (uint32_t i = 0; i < classes.size(); ++i) {
        uint32_t class_off = classes[i];
        if (class_off >= header->file_size) {
            QOLMA_LOG(ERROR, VERIFIER) << "Binary file corrupted. out of bounds (0x" << std::hex << header->file_size;
            result = false;
            break;
        }
        if (file_->IsForeign(class_off)) {
            continue;
        }
        ClassDataAccessor class_accessor(*file_, File::EntityId(class_off));
        if (!walked.insert(class_accessor.GetNameEndOffset()).second) {
            continue;
        }
        bool methods_ok = true;
        class_accessor.EnumerateMethods([&](MethodDataAccessor& method) {
            // The callback returns nothing, so a failure is noted here and acted on only after the
            // enumeration of this class.
            if (!CheckConstantPoolActions(action, method)) {
                methods_ok = false;
            }
        });
        if (!methods_ok) {
            result = false;
            break;
        }
        if (action == ActionType::COLLECT_IDS) {
            class_accessor.EnumerateFields(
                [&](FieldDataAccessor& field) { CollectModuleLiteralId(field.GetFieldId()); });
        }
    }
    if (action == ActionType::COLLECT_IDS) {
        // An early stop, for instance at a class offset past the end of the file, also clears the
        // flag, so the content pass goes through the classes again and does not just return true.
        content_clean_ = content_clean_ && result;
        // method_ids_ stays in walk order for VerifyRegisterIndex; the sorted copy serves the
        // lookups from literal arrays.
        sorted_method_ids_ = method_ids_;
        SortUnique(&sorted_method_ids_);
        SortUnique(&collected_method_ids_);
        SortUnique(&collected_literal_ids_);
        SortUnique(&collected_string_ids_);
        SortUnique(&module_literal_ids_);
    }
    return result;
}

bool Verifier::CheckConstantPoolActions(ActionType action, MethodDataAccessor& method)
{
    switch (action) {
        case ActionType::COLLECT_IDS:
            // Recorded before looking for code, so a method without a body is still a valid target
            // in a literal array.
            method_ids_.push_back(method.GetMethodId().GetOffset());
            return CollectIdInInstructions(method);
        case ActionType::CHECK_CONTENT:
            return CheckConstantPoolMethodContent(method);
        default:
            return true;
    }
}

// An id operand is an index into the list of the method's own region, so the same 16-bit value can
// name different offsets in two regions.
U32List Verifier::MethodIndexOf(const MethodDataAccessor& method) const
{
    const File::IndexHeader* header = method.GetRegionHeader();
    if (header == nullptr) {
        QOLMA_LOG(FATAL, QOLMAFILE) << "index_header is null";
    }
    return file_->GetMethodIndex(header);
}

void Verifier::PrefetchNextCode(uint32_t code_off)
{
    // Code records mostly follow one another at a steady distance: start
    // loading the ones of the next methods while this one is walked.
    constexpr uint32_t AHEAD = 4;
    constexpr uint32_t LINES = 3;
    constexpr uint32_t LINE = 64;
    // Going backwards gives stride 0 and no prefetch, which also keeps the subtraction from
    // wrapping. Going from 1000 to 1100 gives stride 100 and requests the lines at 1500, 1564 and
    // 1628, provided the file has at least 1692 bytes.
    uint64_t stride = code_off > last_code_off_ ? code_off - last_code_off_ : 0;
    last_code_off_ = code_off;
    uint64_t next = code_off + AHEAD * stride;
    if (stride != 0 && next + LINES * LINE <= file_->GetHeader()->file_size) {
        for (uint32_t line = 0; line < LINES; ++line) {
            __builtin_prefetch(file_->GetBase() + next + line * LINE);
        }
    }
}

// Adds the ids a method uses to the collected lists and, while content_clean_ holds, tests its
// jumps and registers. An unknown or truncated instruction is reported at once and ends the walk.
// A bad jump only clears the flag and a bad register is only remembered, so the ids in the rest of
// the code are still collected.
bool Verifier::CollectIdInInstructions(MethodDataAccessor& method)
{
    std::optional<File::EntityId> code_id = method.GetCodeId();
    if (!code_id) {
        return true;  // a method without code names no ids
    }
    PrefetchNextCode(code_id->GetOffset());
    CodeDataAccessor code(*file_, *code_id);
    const uint8_t* start = code.GetInstructions();
    const uint8_t* end = start + code.GetCodeSize();
    U32List method_index;
    std::vector<uint8_t>* seen = nullptr;
    // Adds the id's entry once per region slot: a slot always resolves to
    // the same offset, so the sets are the same as adding every occurrence.
    auto collect = [&](uint32_t index, uint8_t kind, std::vector<uint32_t>* out) {
        if (seen == nullptr) {
            method_index = MethodIndexOf(method);
            seen = &SeenSlots(method_index);
        }
        // Indices past the end share one slot, which relies on ResolveId giving them all the same
        // answer. With a list of 3, indices 3 and 900 both use slot 0x10000 and add one entry per
        // kind.
        uint32_t slot = index < method_index.size() ? index : 0x10000U;
        if (((*seen)[slot] & kind) == 0) {
            (*seen)[slot] |= kind;
            out->push_back(ResolveId(method_index, index));
        }
    };
    // While every method so far passed them, the checks of the content pass
    // run here too, silently: that pass then has nothing left to do.
    bool check = content_clean_;
    // Registers are read until the first one out of bounds (a 16-bit
    // operand is never at or above NO_LIMIT).
    constexpr uint64_t NO_LIMIT = 0x10000;
    // Widened before adding, so that two large counts cannot wrap round to a small limit. With 3
    // vregs and 2 args the limit is 5, and registers 0 to 4 pass.
    uint64_t limit = static_cast<uint64_t>(code.GetNumVregs()) + code.GetNumArgs();
    if (register_fault_ || limit > NO_LIMIT) {
        limit = NO_LIMIT;
    }
    const uint8_t* pos = start;
    while (pos < end) {
        uint8_t primary = pos[0];
        size_t size = PRIMARY_SIZES[primary];
        const WalkStep* found = &WALK_STEPS[primary];
        // The table lookup settles one-byte opcodes that fit in the remaining code. Size 0 or too
        // few bytes goes to FindOpcode, and the size of the opcode it finds is then tested against
        // the end again.
        if (size == 0 || static_cast<size_t>(end - pos) < size) {
            size_t index = 0;
            bytecode_tables::Fit fit = bytecode_tables::FindOpcode(pos, end, &index);
            if (fit == bytecode_tables::Fit::OK) {
                found = &WALK_STEPS[index];
                size = found->size;
                if (static_cast<size_t>(end - pos) < size) {
                    fit = bytecode_tables::Fit::TRUNCATED;
                }
            }
            if (fit != bytecode_tables::Fit::OK) {
                ReportFit(fit);
                content_clean_ = false;
                return false;
            }
        }
        const WalkStep& step = *found;
        uint8_t work = step.work;
        if ((work & WALK_IDS) != 0) {
            if ((work & WALK_LITERAL_ID) != 0) {
                collect(qolma_file::Load16(pos + step.literal_id), WALK_LITERAL_ID, &collected_literal_ids_);
            }
            if ((work & WALK_METHOD_ID) != 0) {
                collect(qolma_file::Load16(pos + step.other_id), WALK_METHOD_ID, &collected_method_ids_);
            }
            if ((work & WALK_STRING_ID) != 0) {
                collect(qolma_file::Load16(pos + step.other_id), WALK_STRING_ID, &collected_string_ids_);
            }
        }
        if (check) {
            // Hands over the bytes behind and ahead of the instruction along with its offset; null
            // means the jump passes. Nothing is logged here, since clearing check leaves the
            // report to the content pass.
            if ((work & WALK_JUMP) != 0 && JumpFault(JumpOffset(pos, step), pos - start, end - pos) != nullptr) {
                check = false;
            }
            if ((work & WALK_REGISTERS) != 0 && limit < NO_LIMIT) {
                for (size_t r = 0; r < step.num_regs; ++r) {
                    uint16_t reg = step.byte_regs ? pos[step.reg_bytes[r]]
                                                  : bytecode_tables::ReadRegister(pos, FORMATS[step.format].regs[r]);
                    if (reg >= limit) {
                        // Only the first bad register is kept. The raised limit turns the register
                        // test off for the rest of this method, and later methods start with it
                        // off because register_fault_ is set.
                        register_fault_ = reg;
                        limit = NO_LIMIT;
                        break;
                    }
                }
            }
        }
        pos += size;
    }
    // check began as content_clean_, so this can clear the flag but never set it again.
    content_clean_ = check;
    return true;
}

// Keeps a field's value only if it is the offset of a known literal array; other numbers and
// fields without a value are ignored. VerifyLiteralArrays passes over the arrays kept here.
void Verifier::CollectModuleLiteralId(File::EntityId field_id)
{
    FieldDataAccessor field(*file_, field_id);
    std::optional<uint32_t> value = field.GetValue<uint32_t>();
    if (value && Contains(sorted_literal_ids_, *value)) {
        module_literal_ids_.push_back(*value);
    }
}

// Needs the lists from the collection pass. Method and string ids must both appear in the region
// lists, but no offset may serve as both, or be a literal array too. content_checked_ is set as
// soon as the content pass succeeds, before the literal arrays are read, and lets
// VerifyRegisterIndex use the remembered fault.
bool Verifier::VerifyConstantPool()
{
    if (!file_) {
        return false;
    }
    if (!CheckSuspects(collected_method_ids_, sorted_index_ids_, {&sorted_literal_ids_, &collected_string_ids_},
                       [this](uint32_t id) { return VerifyMethodId(id); }) ||
        !CheckSuspects(collected_literal_ids_, sorted_literal_ids_, {},
                       [this](uint32_t id) { return VerifyLiteralId(id); }) ||
        !CheckSuspects(collected_string_ids_, sorted_index_ids_, {&collected_method_ids_, &sorted_literal_ids_},
                       [this](uint32_t id) { return VerifyStringId(id); })) {
        return false;
    }
    if (!CheckConstantPool(ActionType::CHECK_CONTENT)) {
        return false;
    }
    content_checked_ = true;
    return VerifyLiteralArrays();
}

// Must test the same lists as the CheckSuspects call for method ids: an id that only this function
// would reject is never handed to it. The same holds for VerifyLiteralId and VerifyStringId.
bool Verifier::VerifyMethodId(uint32_t method_id) const
{
    if (!Contains(sorted_index_ids_, method_id) || Contains(sorted_literal_ids_, method_id) ||
        Contains(collected_string_ids_, method_id)) {
        QOLMA_LOG(ERROR, VERIFIER) << "Fail to verify method id. method_id(0x" << std::hex << method_id << ")!";
        return false;
    }
    return true;
}

bool Verifier::VerifyLiteralId(uint32_t literal_id) const
{
    if (!Contains(sorted_literal_ids_, literal_id)) {
        QOLMA_LOG(ERROR, VERIFIER) << "Fail to verify literal id. literal_id(0x" << std::hex << literal_id << ")!";
        return false;
    }
    return true;
}

bool Verifier::VerifyStringId(uint32_t string_id) const
{
    if (!Contains(sorted_index_ids_, string_id) || Contains(collected_method_ids_, string_id) ||
        Contains(sorted_literal_ids_, string_id)) {
        QOLMA_LOG(ERROR, VERIFIER) << "Fail to verify string id. string_id(0x" << std::hex << string_id << ")!";
        return false;
    }
    return true;
}

// Repeats the checks of CollectIdInInstructions with error messages, and adds the slot check. It
// fails at the first bad opcode, jump or slot; a bad register is remembered but does not fail it.
bool Verifier::CheckConstantPoolMethodContent(MethodDataAccessor& method)
{
    std::optional<File::EntityId> code_id = method.GetCodeId();
    if (!code_id) {
        return true;
    }
    CodeDataAccessor code(*file_, *code_id);
    const uint8_t* start = code.GetInstructions();
    const uint8_t* end = start + code.GetCodeSize();
    const uint8_t* pos = start;
    uint64_t limit = static_cast<uint64_t>(code.GetNumVregs()) + code.GetNumArgs();
    while (pos < end) {
        const bytecode_tables::OpcodeInfo* info = nullptr;
        uint16_t opcode = 0;
        bytecode_tables::Fit fit = bytecode_tables::LookUp(pos, end, &info, &opcode);
        WalkedInst inst(pos, opcode, info);
        // The fit is tested first, so the jump check sees only an instruction that LookUp has
        // recognised.
        if (fit != bytecode_tables::Fit::OK || !VerifyJumpOffset(inst, end, start)) {
            if (fit != bytecode_tables::Fit::OK) {
                ReportFit(fit);
            }
            ReportError("Invalid target position of jump instruction");
            return false;
        }
        if ((info->flags & (Inst::ONE_IC_SLOT | Inst::TWO_IC_SLOTS)) != 0) {
            uint32_t first_slot = 0;
            bool has_slot = false;
            bool two_slots = false;
            if (!GetIcSlotFromInstruction(inst, &first_slot, &has_slot, &two_slots)) {
                ReportError("Fail to get first slot index!");
                return false;
            }
        }
        if (!register_fault_ && inst.NumRegisters() != 0) {
            register_fault_ = FirstRegisterOutOfBounds(inst, inst.NumRegisters(), limit);
        }
        pos += info->size;
    }
    return true;
}

bool Verifier::VerifyLiteralArrays()
{
    for (uint32_t id : literal_ids_) {
        if (Contains(module_literal_ids_, id)) {
            continue;
        }
        if (!VerifySingleLiteralArray(id)) {
            return false;
        }
    }
    return true;
}

// Reads a 4-byte count, then pairs of a one-byte tag and a value. The tag sets the value's length,
// so an unknown tag must fail, as the next pair could not be found. Nested array ids (tag 0x18)
// are looked up but not followed, so arrays that name each other cause no recursion.
bool Verifier::VerifySingleLiteralArray(uint32_t literal_id)
{
    ByteSpan sp = file_->GetSpanFromId(File::EntityId(literal_id));
    uint64_t count = qolma_file::helpers::Read<4>(&sp);
    // The count covers tags and values separately, hence the step of 2: a count of 4 means two
    // pairs. With 32 bits, i would wrap to 0 near the largest count and the loop would not end.
    for (uint64_t i = 0; i < count; i += 2) {
        if (sp.empty()) {
            qolma_file::helpers::FatalSpan();
        }
        uint8_t tag = sp[0];
        sp = sp.SubSpan(1);
        size_t skip = 0;
        switch (tag) {
            case 0x00:
            case 0x01:
            case 0x08:
            case 0x19:
            case 0xFF:
                skip = 1;
                break;
            case 0x09:
                skip = 2;
                break;
            case 0x02:
            case 0x03:
            case 0x05:
            case 0x07:
            case 0x16:
            case 0x17:
            case 0x1A:
            case 0x1B:
                skip = 4;
                break;
            case 0x04:
                skip = 8;
                break;
            case 0x06: {
                uint32_t method_id = qolma_file::helpers::Read<4>(&sp);
                if (!VerifyMethodIdInLiteralArray(method_id)) {
                    return false;
                }
                // Read has already moved the span past the value, so the skip below is bypassed.
                continue;
            }
            case 0x18: {
                uint32_t array_id = qolma_file::helpers::Read<4>(&sp);
                if (!VerifyLiteralIdInLiteralArray(array_id)) {
                    return false;
                }
                continue;
            }
            default:
                if (tag >= 0x0A && tag <= 0x15) {
                    return true;  // the rest of such an array is not read
                }
                QOLMA_LOG(ERROR, VERIFIER) << "Invalid literal tag";
                return false;
        }
        // Every skipped value must lie inside the file.
        if (sp.size() < skip) {
            qolma_file::helpers::FatalSpan();
        }
        sp = sp.SubSpan(skip);
    }
    return true;
}

bool Verifier::VerifyMethodIdInLiteralArray(uint32_t method_id) const
{
    if (!Contains(sorted_method_ids_, method_id)) {
        QOLMA_LOG(ERROR, VERIFIER) << "Invalid method id(0x" << std::hex << method_id << ") in literal array";
        return false;
    }
    return true;
}

bool Verifier::VerifyLiteralIdInLiteralArray(uint32_t literal_id) const
{
    if (!Contains(sorted_literal_ids_, literal_id)) {
        QOLMA_LOG(ERROR, VERIFIER) << "Invalid literal id(0x" << std::hex << literal_id << ") in literal array";
        return false;
    }
    return true;
}

// After a successful content pass this only reports the remembered fault. Otherwise it decodes the
// methods in method_ids_ itself and stops at the first fault, so it depends on the collection pass
// having filled that list.
bool Verifier::VerifyRegisterIndex()
{
    if (!file_) {
        return false;
    }
    if (content_checked_) {
        if (register_fault_) {
            ReportRegister(*register_fault_);
            return false;
        }
        return true;
    }
    for (uint32_t id : method_ids_) {
        MethodDataAccessor method(*file_, File::EntityId(id));
        std::optional<File::EntityId> code_id = method.GetCodeId();
        if (!code_id) {
            continue;
        }
        CodeDataAccessor code(*file_, *code_id);
        uint64_t limit = static_cast<uint64_t>(code.GetNumVregs()) + code.GetNumArgs();
        const uint8_t* pos = code.GetInstructions();
        const uint8_t* end = pos + code.GetCodeSize();
        while (pos < end) {
            const bytecode_tables::OpcodeInfo* info = nullptr;
            uint16_t opcode = 0;
            bytecode_tables::Fit fit = bytecode_tables::LookUp(pos, end, &info, &opcode);
            if (fit != bytecode_tables::Fit::OK) {
                ReportFit(fit);
                return false;
            }
            WalkedInst inst(pos, opcode, info);
            if (inst.NumRegisters() != 0 && !CheckVRegIdx(inst, inst.NumRegisters(), limit)) {
                return false;
            }
            pos += info->size;
        }
    }
    return true;
}

}  // namespace qolma::verifier

// The Verifier lives only for this call, so no collected list or remembered fault carries over to
// the next file.
bool Verify(const std::string& filename)
{
    qolma::verifier::Verifier verifier(filename);
    return verifier.Verify();
}
