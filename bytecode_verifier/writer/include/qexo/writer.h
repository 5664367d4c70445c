#ifndef QEXO_WRITER_H
#define QEXO_WRITER_H

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A writer for script bytecode ("qexo") files, independent of the reader:
// records are laid out with symbolic offsets that are patched once every
// record has its place; the Adler-32 checksum is computed last. It writes
// wrong files on purpose too: raw operands and tags, and raw edits of the
// finished image with or without a new checksum.
namespace qexo {

// A symbolic entity; its offset is known after Build. id 0 is "none" and
// resolves to offset 0.
struct Ref {
    uint32_t id = 0;
    bool IsSet() const { return id != 0; }
    bool operator<(Ref other) const { return id < other.id; }
    bool operator==(Ref other) const { return id == other.id; }
};

// Appends little-endian and LEB128 encodings to a byte vector.
namespace encode {
void U8(std::vector<uint8_t>* out, uint8_t value);
void U16(std::vector<uint8_t>* out, uint16_t value);
void U32(std::vector<uint8_t>* out, uint32_t value);
void U64(std::vector<uint8_t>* out, uint64_t value);
void Uleb128(std::vector<uint8_t>* out, uint32_t value);
void Sleb128(std::vector<uint8_t>* out, int32_t value);
// Header value (length << 1 | 1 for ASCII), the bytes, one 0 byte.
void String(std::vector<uint8_t>* out, std::string_view text);
}  // namespace encode

// One operand of an instruction, in the order of its format.
struct Operand {
    enum class Kind { REG, IMM, ID, RAW_ID, TARGET };
    Kind kind;
    int64_t value = 0;   // register, immediate or raw id index
    Ref ref;             // ID: the entity whose method-index slot is written
    std::string label;   // TARGET: a code label; the immediate is its distance
};
Operand Reg(uint32_t reg);
Operand Imm(int64_t imm);
Operand Id(Ref entity);
Operand RawId(uint32_t index);
Operand Target(std::string label);

// The format name of an opcode (0x00-0xDB, or prefix | second << 8), empty
// for an undefined one.
std::string FormatNameOf(uint16_t opcode);
// Every defined opcode, in ascending byte order.
std::vector<uint16_t> AllOpcodes();

class Writer;

// Builds the instruction bytes of one code record.
class CodeBuilder {
public:
    explicit CodeBuilder(Writer* writer) : writer_(writer) {}

    // Encodes opcode with operands in format order; an operand list that
    // does not fit the format is recorded as an error of the writer.
    CodeBuilder& Emit(uint16_t opcode, const std::vector<Operand>& operands = {});
    CodeBuilder& Label(const std::string& name);
    CodeBuilder& Raw(const std::vector<uint8_t>& bytes);
    size_t Position() const { return bytes_.size(); }
    // The bytes with jump targets resolved.
    std::vector<uint8_t> Finish();

private:
    struct Jump {
        size_t instruction;
        size_t bit_offset;
        size_t width;
        std::string label;
    };
    Writer* writer_;
    std::vector<uint8_t> bytes_;
    std::map<std::string, size_t> labels_;
    std::vector<Jump> jumps_;
};

struct CodeSpec {
    Ref ref;  // optional: a Ref taken with NewRef, so a method can name it first
    uint32_t num_vregs = 0;
    uint32_t num_args = 0;
    std::vector<uint8_t> instructions;
    uint32_t tries_size = 0;
    std::vector<uint8_t> tries;  // raw try blocks
};

struct FieldSpec {
    uint16_t class_idx = 0;
    uint16_t type_idx = 0;
    Ref name;
    uint32_t access_flags = 0;
    enum class ValueKind { NONE, INT, VALUE, VALUE_REF } value_kind = ValueKind::NONE;
    int64_t value = 0;  // INT (SLEB128) or VALUE (4 raw bytes)
    Ref value_ref;      // VALUE_REF: the offset of an entity (literal array, 8-byte blob)
    std::vector<Ref> annotations;  // tag 4 items
};

struct MethodSpec {
    Ref ref;  // optional: a Ref taken with NewRef, so code can name the method
    uint16_t class_idx = 0;
    uint16_t proto_idx = 0;
    Ref name;
    uint32_t access_flags = 0;
    Ref code;
    std::optional<uint8_t> source_lang;
    Ref debug_info;
    std::vector<Ref> annotations;  // tag 6 items
};

struct ClassSpec {
    Ref ref;  // optional: a Ref taken with NewRef
    std::string name;
    Ref super_class;
    uint32_t access_flags = 0;
    std::vector<uint16_t> interfaces;
    std::optional<uint8_t> source_lang;
    Ref source_file;
    std::vector<FieldSpec> fields;
    std::vector<MethodSpec> methods;
};

struct Literal {
    uint8_t tag;
    std::vector<uint8_t> raw;  // the value bytes, unless ref is set
    Ref ref;                   // a 4-byte entity offset (tags 0x06, 0x18)
};
Literal LitU8(uint8_t tag, uint8_t value);
Literal LitU16(uint8_t tag, uint16_t value);
Literal LitU32(uint8_t tag, uint32_t value);
Literal LitU64(uint8_t tag, uint64_t value);
Literal LitRef(uint8_t tag, Ref entity);

struct LiteralArraySpec {
    Ref ref;  // optional: a Ref taken with NewRef, so code can name the array first
    std::vector<Literal> literals;
    std::optional<uint32_t> count;  // default: twice the number of literals
};

// A finished file with the offsets of its entities.
class Image {
public:
    std::vector<uint8_t> bytes;

    uint32_t OffsetOf(Ref ref) const;
    void Put8(size_t offset, uint8_t value) { bytes.at(offset) = value; }
    void Put16(size_t offset, uint16_t value);
    void Put32(size_t offset, uint32_t value);
    uint32_t Get32(size_t offset) const;
    // Recomputes the checksum field after raw edits.
    void FixChecksum();
    bool WriteTo(const std::string& path) const;

private:
    friend class Writer;
    std::map<Ref, uint32_t> offsets_;
};

// Header field offsets, for raw edits.
namespace header {
constexpr size_t CHECKSUM = 8;
constexpr size_t VERSION = 12;
constexpr size_t FILE_SIZE = 16;
constexpr size_t FOREIGN_OFF = 20;
constexpr size_t FOREIGN_SIZE = 24;
constexpr size_t NUM_CLASSES = 28;
constexpr size_t CLASS_IDX_OFF = 32;
constexpr size_t NUM_LNPS = 36;
constexpr size_t LNP_IDX_OFF = 40;
constexpr size_t NUM_LITERALARRAYS = 44;
constexpr size_t LITERALARRAY_IDX_OFF = 48;
constexpr size_t NUM_INDEXES = 52;
constexpr size_t INDEX_SECTION_OFF = 56;
constexpr size_t SIZE = 60;
}  // namespace header

// Region header field offsets, relative to the region header.
namespace region {
constexpr size_t START = 0;
constexpr size_t END = 4;
constexpr size_t CLASS_IDX_SIZE = 8;
constexpr size_t CLASS_IDX_OFF = 12;
constexpr size_t METHOD_IDX_SIZE = 16;
constexpr size_t METHOD_IDX_OFF = 20;
constexpr size_t PROTO_IDX_SIZE = 32;
constexpr size_t PROTO_IDX_OFF = 36;
}  // namespace region

// Lays out one file with a single region. Entities are placed in the order
// they are added: the foreign region first, then the body.
class Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void SetVersion(std::array<uint8_t, 4> version) { version_ = version; }

    // A fresh symbolic entity, to be defined later (class, method).
    Ref NewRef();

    Ref AddString(std::string_view text);  // shared per text
    // A foreign class record (its name) in the foreign region, listed in
    // the class index.
    Ref AddForeignClass(std::string_view name);
    // A foreign method record in the foreign region.
    Ref AddForeignMethod(uint16_t class_idx, uint16_t proto_idx, Ref name, uint32_t access_flags);
    // A class record with its fields and methods, listed in the class index.
    Ref AddClass(const ClassSpec& spec);
    Ref AddCode(const CodeSpec& spec);
    // A literal array listed in the literal-array index.
    Ref AddLiteralArray(const LiteralArraySpec& spec);
    // Raw bytes listed in the literal-array index (a module literal).
    // fixups: 4-byte entity offsets patched at the given byte positions.
    Ref AddRawLiteralArray(const std::vector<uint8_t>& bytes, std::vector<std::pair<size_t, Ref>> fixups = {});
    // Raw bytes placed in the body (proto records, 8-byte values, ...).
    Ref AddBlob(const std::vector<uint8_t>& bytes, std::vector<std::pair<size_t, Ref>> fixups = {});
    // A module's import/export table (layout in README.md) listing no
    // module requests, no imports and the given local exports, listed in
    // the literal-array index.
    struct ModuleExport {
        std::string local_name;
        std::string export_name;
    };
    Ref AddModuleTable(const std::vector<ModuleExport>& local_exports);
    // Adds a raw entry (no entity) to the lnp index.
    void AddLnpEntry(uint32_t value) { lnp_entries_.push_back(value); }

    // Slots of the region lists; each entity gets one slot, taken on first use.
    uint16_t MethodIndexSlot(Ref entity);
    uint16_t ClassIndexSlot(Ref entity);
    uint16_t TypeCodeSlot(uint32_t type_code);
    uint16_t ProtoIndexSlot(Ref proto);

    // Records a misuse (operands that do not fit a format, ...).
    void AddError(const std::string& error) { errors_.push_back(error); }
    const std::vector<std::string>& Errors() const { return errors_; }

    // Lays out and patches every record; false when errors were recorded.
    bool Build(Image* image) const;

private:
    struct Fixup {
        size_t position;
        Ref ref;
    };
    struct Entity {
        Ref ref;
        bool foreign = false;
        std::vector<uint8_t> bytes;
        std::vector<Fixup> fixups;
        std::vector<std::pair<Ref, size_t>> inner;  // records inside (methods of a class)
    };
    void PutRef(Entity* entity, Ref ref);
    struct ListEntry {
        Ref ref;           // entity, or none for a raw value
        uint32_t raw = 0;  // value when ref is none
    };

    Entity& Place(Ref ref, bool foreign);
    void EncodeField(const FieldSpec& spec, Entity* entity);
    void EncodeMethod(const MethodSpec& spec, Entity* entity);
    struct SlotList {
        std::vector<ListEntry> entries;
        std::map<uint32_t, uint16_t> by_ref;
        std::map<uint32_t, uint16_t> by_raw;
    };
    uint16_t Slot(SlotList* list, ListEntry entry);

    std::array<uint8_t, 4> version_ = {11, 0, 2, 0};
    uint32_t next_ref_ = 1;
    std::vector<Entity> entities_;
    std::map<std::string, Ref, std::less<>> strings_;
    std::vector<Ref> class_index_;
    std::vector<Ref> literal_index_;
    std::vector<uint32_t> lnp_entries_;
    SlotList region_classes_;
    SlotList region_methods_;
    SlotList region_protos_;
    std::vector<std::string> errors_;
};

// The layout of the script-module payloads: five classes ("L_ESModuleRecord;",
// "L_ESSlotNumberAnnotation;", "L_ESTypeAnnotation;" foreign,
// "L_ESTypeInfoRecord;", "L_GLOBAL;") indexed at 60, the literal-array index
// at 80, one region, a 21-byte foreign area, and a module-record field named
// after the source path whose value is the module's import/export table.
struct ScriptModuleSpec {
    std::string source_path;
    // The module's local exports: "default" from "*default*" unless given.
    std::vector<Writer::ModuleExport> exports = {{"*default*", "default"}};
    struct Function {
        std::string name;
        CodeSpec code;
    };
    std::vector<Function> functions;  // methods of "L_GLOBAL;"
};
bool BuildScriptModule(const ScriptModuleSpec& spec, Image* image);

// The 60-byte file: a header with file_size 60 and every count and offset 0.
Image BuildHeaderOnly(std::array<uint8_t, 4> version = {11, 0, 2, 0});

}  // namespace qexo

#endif  // QEXO_WRITER_H
