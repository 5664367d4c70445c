/*
 * Reads field, method, class and code records from a file's bytes. Tagged items in a record follow
 * a set order and are found lazily: a walk starts at the span left by the one before it and stores
 * where the next begins, so asking for a late section first runs the earlier ones. The last walk
 * of a field or method yields its size, which ClassDataAccessor uses to step to the next record.
 * The field, method and class accessors refer to a File that must outlive them, and they update
 * cached spans while reading, so threads must not share one without locking.
 */
#ifndef QOLMA_DATA_ACCESSORS_H
#define QOLMA_DATA_ACCESSORS_H

#include <cstdint>
#include <optional>
#include <variant>

#include "qolma/file.h"
#include "qolma/span.h"

namespace qolma::qolma_file {

// Every structural fault met by these readers is a fatal report of
// "qolmafile"; none of them returns an error.

using ByteSpan = Span<const uint8_t>;

namespace accessor_internal {

// A repeatable item: tag byte, then a 4-byte offset. Returns the span after
// the last item of tag.
template <typename Callback>
ByteSpan WalkItems(ByteSpan sp, uint8_t tag, Callback&& cb)
{
    // With 12 bytes left that hold two items of tag 3 and then a 4, cb runs twice and the returned
    // span has 2 bytes, starting at the 4. An item out of order is not searched for; the walk
    // stops in front of it.
    constexpr size_t ITEM_SIZE = 5;
    while (!sp.empty() && sp[0] == tag) {
        // Tested before the payload is read, so a matching tag with fewer than 4 bytes behind it
        // is fatal rather than an overrun. By then cb has seen the items before it.
        if (sp.size() < ITEM_SIZE) {
            helpers::FatalSpan();
        }
        cb(File::EntityId(Load32(sp.data() + 1)));
        sp = sp.SubSpan(ITEM_SIZE);
    }
    return sp;
}

// An optional item of tag with a 4-byte payload; advances sp past it.
inline std::optional<File::EntityId> TakeOptional(ByteSpan* sp, uint8_t tag)
{
    constexpr size_t ITEM_SIZE = 5;
    // Absence is no error: sp stays where it is, so the next section's tag can be tried at the
    // same byte. A second item of the same tag is not consumed.
    if (sp->empty() || (*sp)[0] != tag) {
        return std::nullopt;
    }
    if (sp->size() < ITEM_SIZE) {
        helpers::FatalSpan();
    }
    File::EntityId id(Load32(sp->data() + 1));
    *sp = sp->SubSpan(ITEM_SIZE);
    return id;
}

// Steps over a 1-byte-payload item of tag.
inline void SkipByteItem(ByteSpan* sp, uint8_t tag)
{
    if (!sp->empty() && (*sp)[0] == tag) {
        if (sp->size() < 2) {
            helpers::FatalSpan();
        }
        *sp = sp->SubSpan(2);
    }
}

// The region of the record at id, found once for all its indexes.
class RecordRegion {
public:
    // header_ must stay declared before found_: members are initialised in declaration order, and
    // FindIndexHeader gets header_ while found_ is being set. The other way round, the {} of
    // header_ would wipe what was written.
    RecordRegion(const File& file, File::EntityId id) : file_(file), found_(file.FindIndexHeader(id, &header_)) {}
    // The value at index of one of the region's lists, or 0 past its end;
    // fatal when the record lies in no region or the list is invalid.
    uint32_t Resolve(uint16_t index, U32List (File::*list)(const File::IndexHeader*) const) const
    {
        U32List entries = (file_.*list)(Header());
        // Index 5 in a list of 5 entries gives 0, so a caller has to be ready for 0 as the answer
        // to a bad index.
        return index < entries.size() ? entries[index] : 0;
    }
    // The region's header; null when the record lies in no region.
    const File::IndexHeader* Header() const { return found_ ? &header_ : nullptr; }

private:
    const File& file_;
    // Header() returns the address of this member, so that pointer is valid only while the
    // RecordRegion lives.
    File::IndexHeader header_ {};
    bool found_;
};

// Passed as the callback when a section is just stepped over, so skipping goes through the same
// walk and the same size checks as enumerating.
struct Nothing {
    void operator()(File::EntityId) const {}
};

}  // namespace accessor_internal

// The sections run in tag order: value, runtime annotations, annotations, runtime type
// annotations, type annotations. A foreign field is not walked: its enumerators return at once
// without calling cb.
class FieldDataAccessor {
public:
    using Value = std::variant<std::monostate, uint32_t, uint64_t>;

    FieldDataAccessor(const File& file, File::EntityId field_id);

    bool IsForeign() const { return is_foreign_; }
    File::EntityId GetFieldId() const { return field_id_; }
    uint32_t GetClassId() const { return class_off_; }
    uint32_t GetType() const { return type_off_; }
    uint32_t GetNameId() const { return name_off_; }
    uint32_t GetAccessFlags() const { return access_flags_; }

    // Has to leave runtime_annotations_sp_ set, since EnumerateRuntimeAnnotations dereferences it
    // right after this call.
    Value GetValueInternal();
    // The stored value of width T; none for a foreign field, a field without
    // a value, or a value of the other width.
    template <typename T>
    std::optional<T> GetValue()
    {
        if (is_foreign_) {
            return std::nullopt;
        }
        Value value = GetValueInternal();
        // get_if yields null when the variant holds another type, so a 64-bit value asked for as
        // uint32_t gives none instead of being cut. T must be one of the variant's types;
        // GetValue<int32_t>() does not compile.
        if (const T* stored = std::get_if<T>(&value)) {
            return *stored;
        }
        return std::nullopt;
    }

    template <typename Callback>
    void EnumerateRuntimeAnnotations(Callback&& cb)
    {
        if (is_foreign_) {
            return;
        }
        // An unset span means that the section before has not been passed yet. Once set it stays,
        // so a repeated call starts at the same place and reports the same items again.
        if (!runtime_annotations_sp_) {
            GetValueInternal();
        }
        annotations_sp_ = accessor_internal::WalkItems(*runtime_annotations_sp_, RUNTIME_ANNOTATION, cb);
    }
    template <typename Callback>
    void EnumerateAnnotations(Callback&& cb)
    {
        if (is_foreign_) {
            return;
        }
        if (!annotations_sp_) {
            SkipRuntimeAnnotations();
        }
        runtime_type_annotations_sp_ = accessor_internal::WalkItems(*annotations_sp_, ANNOTATION, cb);
    }
    template <typename Callback>
    void EnumerateRuntimeTypeAnnotations(Callback&& cb)
    {
        if (is_foreign_) {
            return;
        }
        if (!runtime_type_annotations_sp_) {
            SkipAnnotations();
        }
        type_annotations_sp_ = accessor_internal::WalkItems(*runtime_type_annotations_sp_, RUNTIME_TYPE_ANNOTATION, cb);
    }
    template <typename Callback>
    void EnumerateTypeAnnotations(Callback&& cb)
    {
        if (is_foreign_) {
            return;
        }
        if (!type_annotations_sp_) {
            SkipRuntimeTypeAnnotations();
        }
        ByteSpan end = accessor_internal::WalkItems(*type_annotations_sp_, TYPE_ANNOTATION, cb);
        // end points just after the last item, and the + 1 counts one more byte as part of the
        // record. A field at offset 100 whose items stop at 120 has size 120 + 1 - 100 = 21, so
        // the next record starts at 121.
        size_ = static_cast<uint32_t>(end.data() - file_.GetBase()) + 1 - field_id_.GetOffset();
    }
    void SkipRuntimeAnnotations() { EnumerateRuntimeAnnotations(accessor_internal::Nothing {}); }
    void SkipAnnotations() { EnumerateAnnotations(accessor_internal::Nothing {}); }
    void SkipRuntimeTypeAnnotations() { EnumerateRuntimeTypeAnnotations(accessor_internal::Nothing {}); }
    void SkipTypeAnnotations() { EnumerateTypeAnnotations(accessor_internal::Nothing {}); }

    // The record size; walks the tagged values when not yet known.
    uint32_t GetSize()
    {
        // 0 marks a size not yet known, which works because a walked size counts at least the
        // closing byte. Foreign fields are not walked, so their size must be in size_ before this
        // call.
        if (size_ == 0) {
            SkipTypeAnnotations();
        }
        return size_;
    }

    static constexpr uint8_t INT_VALUE = 1;
    static constexpr uint8_t VALUE = 2;
    static constexpr uint8_t RUNTIME_ANNOTATION = 3;
    static constexpr uint8_t ANNOTATION = 4;
    static constexpr uint8_t RUNTIME_TYPE_ANNOTATION = 5;
    static constexpr uint8_t TYPE_ANNOTATION = 6;

private:
    static constexpr uint32_t FOREIGN_SIZE = 8;

    const File& file_;
    File::EntityId field_id_;
    bool is_foreign_ = false;
    uint32_t class_off_ = 0;
    uint32_t type_off_ = 0;
    uint32_t name_off_ = 0;
    uint32_t access_flags_ = 0;
    ByteSpan tags_sp_;
    std::optional<ByteSpan> runtime_annotations_sp_;
    std::optional<ByteSpan> annotations_sp_;
    std::optional<ByteSpan> runtime_type_annotations_sp_;
    std::optional<ByteSpan> type_annotations_sp_;
    uint32_t size_ = 0;
};

// Works like FieldDataAccessor with more sections, some of them single items that yield an id. The
// two type sections stand the other way round than in fields and classes, so here the runtime type
// walk is the last one and sets the size.
class MethodDataAccessor {
public:
    MethodDataAccessor(const File& file, File::EntityId method_id);

    bool IsForeign() const { return is_foreign_; }
    File::EntityId GetMethodId() const { return method_id_; }
    uint16_t GetClassIdx() const { return class_idx_; }
    uint16_t GetProtoIdx() const { return proto_idx_; }
    uint32_t GetClassId() const { return class_off_; }
    uint32_t GetProtoId() const { return proto_off_; }
    uint32_t GetNameId() const { return name_off_; }
    uint32_t GetAccessFlags() const { return access_flags_; }
    // The first region holding the record; null when there is none.
    const File::IndexHeader* GetRegionHeader() const { return region_.Header(); }

    std::optional<File::EntityId> GetCodeId();
    void SkipSourceLang();
    template <typename Callback>
    void EnumerateRuntimeAnnotations(Callback&& cb)
    {
        if (is_foreign_) {
            return;
        }
        if (!runtime_annotations_sp_) {
            // Must set runtime_annotations_sp_, which is dereferenced next.
            SkipSourceLang();
        }
        runtime_param_annotation_sp_ = accessor_internal::WalkItems(*runtime_annotations_sp_, RUNTIME_ANNOTATION, cb);
    }
    std::optional<File::EntityId> GetRuntimeParamAnnotationId();
    std::optional<File::EntityId> GetDebugInfoId();
    template <typename Callback>
    void EnumerateAnnotations(Callback&& cb)
    {
        if (is_foreign_) {
            return;
        }
        if (!annotations_sp_) {
            // The returned id is dropped; the call is made for its effect of setting
            // annotations_sp_. GetParamAnnotationId plays the same part for type_annotations_sp_
            // below.
            GetDebugInfoId();
        }
        param_annotation_sp_ = accessor_internal::WalkItems(*annotations_sp_, ANNOTATION, cb);
    }
    std::optional<File::EntityId> GetParamAnnotationId();
    template <typename Callback>
    void EnumerateTypeAnnotations(Callback&& cb)
    {
        if (is_foreign_) {
            return;
        }
        if (!type_annotations_sp_) {
            GetParamAnnotationId();
        }
        runtime_type_annotations_sp_ = accessor_internal::WalkItems(*type_annotations_sp_, TYPE_ANNOTATION, cb);
    }
    template <typename Callback>
    void EnumerateRuntimeTypeAnnotations(Callback&& cb)
    {
        if (is_foreign_) {
            return;
        }
        if (!runtime_type_annotations_sp_) {
            SkipTypeAnnotation();
        }
        ByteSpan end = accessor_internal::WalkItems(*runtime_type_annotations_sp_, RUNTIME_TYPE_ANNOTATION, cb);
        size_ = static_cast<uint32_t>(end.data() - file_.GetBase()) + 1 - method_id_.GetOffset();
    }
    void SkipRuntimeAnnotations() { EnumerateRuntimeAnnotations(accessor_internal::Nothing {}); }
    void SkipAnnotations() { EnumerateAnnotations(accessor_internal::Nothing {}); }
    void SkipTypeAnnotation() { EnumerateTypeAnnotations(accessor_internal::Nothing {}); }
    void SkipRuntimeTypeAnnotation() { EnumerateRuntimeTypeAnnotations(accessor_internal::Nothing {}); }

    uint32_t GetSize()
    {
        if (size_ == 0) {
            // Takes the place of the chain of getters, so it must arrive at the same size_ as
            // EnumerateRuntimeTypeAnnotations would.
            SkipToEnd();
        }
        return size_;
    }

    static constexpr uint8_t CODE = 1;
    static constexpr uint8_t SOURCE_LANG = 2;
    static constexpr uint8_t RUNTIME_ANNOTATION = 3;
    static constexpr uint8_t RUNTIME_PARAM_ANNOTATION = 4;
    static constexpr uint8_t DEBUG_INFO = 5;
    static constexpr uint8_t ANNOTATION = 6;
    static constexpr uint8_t PARAM_ANNOTATION = 7;
    static constexpr uint8_t TYPE_ANNOTATION = 8;
    static constexpr uint8_t RUNTIME_TYPE_ANNOTATION = 9;

private:
    // Steps over every tagged value at once and sets size_: what the
    // getters above do one by one, with the same checks in the same order.
    void SkipToEnd();

    const File& file_;
    File::EntityId method_id_;
    // Held by value, so the pointer from GetRegionHeader dies with this accessor.
    accessor_internal::RecordRegion region_;
    bool is_foreign_ = false;
    uint16_t class_idx_ = 0;
    uint16_t proto_idx_ = 0;
    uint32_t class_off_ = 0;
    uint32_t proto_off_ = 0;
    uint32_t name_off_ = 0;
    uint32_t access_flags_ = 0;
    ByteSpan tags_sp_;
    // An empty code_id_ cannot tell a method without code from one whose code item has not been
    // read; this flag can.
    bool code_read_ = false;
    std::optional<File::EntityId> code_id_;
    std::optional<ByteSpan> source_lang_sp_;
    std::optional<ByteSpan> runtime_annotations_sp_;
    std::optional<ByteSpan> runtime_param_annotation_sp_;
    std::optional<ByteSpan> debug_sp_;
    std::optional<ByteSpan> annotations_sp_;
    std::optional<ByteSpan> param_annotation_sp_;
    std::optional<ByteSpan> type_annotations_sp_;
    std::optional<ByteSpan> runtime_type_annotations_sp_;
    std::optional<File::EntityId> runtime_param_annotation_id_;
    std::optional<File::EntityId> debug_info_id_;
    std::optional<File::EntityId> param_annotation_id_;
    uint32_t size_ = 0;
};

// Describes a class record and hands out its fields and methods one after another. There is no
// foreign case, so the walks run unconditionally, and the stored counts decide how many records
// are visited.
class ClassDataAccessor {
public:
    ClassDataAccessor(const File& file, File::EntityId class_id);

    File::EntityId GetClassId() const { return class_id_; }
    uint32_t GetNameSize() const { return name_size_; }
    const uint8_t* GetName() const { return name_; }
    uint32_t GetSuperClassId() const { return super_class_off_; }
    // Where the record continues after its name: records that agree here
    // have the same fields and methods.
    uint32_t GetNameEndOffset() const { return name_end_; }
    uint32_t GetAccessFlags() const { return access_flags_; }
    uint32_t GetFieldsNumber() const { return num_fields_; }
    uint32_t GetMethodsNumber() const { return num_methods_; }
    uint32_t GetIfacesNumber() const { return num_ifaces_; }
    // The class-index index of interface i. REQUIRES: i < GetIfacesNumber().
    uint16_t GetInterfaceIndex(uint32_t i) const { return Load16(ifaces_.data() + 2 * static_cast<size_t>(i)); }

    template <typename Callback>
    void EnumerateRuntimeAnnotations(Callback&& cb)
    {
        // A copy is advanced, not source_lang_sp_ itself, so a second call finds the language item
        // again.
        ByteSpan sp = source_lang_sp_;
        accessor_internal::SkipByteItem(&sp, SOURCE_LANG);
        annotations_sp_ = accessor_internal::WalkItems(sp, RUNTIME_ANNOTATION, cb);
    }
    template <typename Callback>
    void EnumerateAnnotations(Callback&& cb)
    {
        if (!annotations_sp_) {
            SkipRuntimeAnnotations();
        }
        runtime_type_annotations_sp_ = accessor_internal::WalkItems(*annotations_sp_, ANNOTATION, cb);
    }
    template <typename Callback>
    void EnumerateRuntimeTypeAnnotations(Callback&& cb)
    {
        if (!runtime_type_annotations_sp_) {
            SkipAnnotations();
        }
        type_annotations_sp_ = accessor_internal::WalkItems(*runtime_type_annotations_sp_, RUNTIME_TYPE_ANNOTATION, cb);
    }
    template <typename Callback>
    void EnumerateTypeAnnotations(Callback&& cb)
    {
        if (!type_annotations_sp_) {
            SkipRuntimeTypeAnnotations();
        }
        // The walk ends where a SOURCE_FILE item may stand, which gives GetSourceFileId its
        // starting point.
        source_file_sp_ = accessor_internal::WalkItems(*type_annotations_sp_, TYPE_ANNOTATION, cb);
    }
    void SkipRuntimeAnnotations() { EnumerateRuntimeAnnotations(accessor_internal::Nothing {}); }
    void SkipAnnotations() { EnumerateAnnotations(accessor_internal::Nothing {}); }
    void SkipRuntimeTypeAnnotations() { EnumerateRuntimeTypeAnnotations(accessor_internal::Nothing {}); }
    void SkipTypeAnnotations() { EnumerateTypeAnnotations(accessor_internal::Nothing {}); }

    // The SOURCE_FILE string offset; also fixes where the field records start.
    std::optional<File::EntityId> GetSourceFileId();

    template <typename Callback>
    void EnumerateFields(Callback&& cb)
    {
        uint64_t offset = FieldsStart();
        for (uint32_t i = 0; i < num_fields_; ++i) {
            // A field's place is known only once the sizes of those before it are added up: with
            // the first at 200 and sizes 21 and 8, the third is at 229.
            FieldDataAccessor field(file_, File::EntityId(ClampOffset(offset)));
            // field lives for one round, so cb must not keep a reference to it. What cb reads is
            // not wasted: GetSize reuses the spans already found, or the size if the last section
            // was walked.
            cb(field);
            offset += field.GetSize();
        }
    }
    template <typename Callback>
    void EnumerateMethods(Callback&& cb)
    {
        uint64_t offset = MethodsStart();
        for (uint32_t i = 0; i < num_methods_; ++i) {
            // The 64-bit sum and ClampOffset keep an offset such as 0x100000005 from being cut to
            // 5, which would name a different record.
            MethodDataAccessor method(file_, File::EntityId(ClampOffset(offset)));
            cb(method);
            offset += method.GetSize();
        }
    }

    static constexpr uint8_t NOTHING = 0;
    static constexpr uint8_t INTERFACES = 1;
    static constexpr uint8_t SOURCE_LANG = 2;
    static constexpr uint8_t RUNTIME_ANNOTATION = 3;
    static constexpr uint8_t ANNOTATION = 4;
    static constexpr uint8_t RUNTIME_TYPE_ANNOTATION = 5;
    static constexpr uint8_t TYPE_ANNOTATION = 6;
    static constexpr uint8_t SOURCE_FILE = 7;

private:
    uint64_t FieldsStart();
    uint64_t MethodsStart();
    // Offsets past 32 bits are past every file: let the reader reject them.
    static uint32_t ClampOffset(uint64_t offset) { return offset > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(offset); }

    const File& file_;
    File::EntityId class_id_;
    uint32_t name_size_ = 0;
    const uint8_t* name_ = nullptr;
    uint32_t super_class_off_ = 0;
    uint32_t name_end_ = 0;
    uint32_t access_flags_ = 0;
    uint32_t num_fields_ = 0;
    uint32_t num_methods_ = 0;
    uint32_t num_ifaces_ = 0;
    ByteSpan ifaces_;
    ByteSpan source_lang_sp_;
    std::optional<ByteSpan> annotations_sp_;
    std::optional<ByteSpan> runtime_type_annotations_sp_;
    std::optional<ByteSpan> type_annotations_sp_;
    std::optional<ByteSpan> source_file_sp_;
    // Separates a class without a source file item from one whose item has not been read, since
    // source_file_id_ is empty in both cases.
    bool source_file_read_ = false;
    std::optional<File::EntityId> source_file_id_;
    std::optional<uint64_t> fields_start_;
    std::optional<uint64_t> methods_start_;
};

// Has no lazy walks: its getters just return members, and it keeps no reference to the File.
// instructions_ and try_blocks_ still point at bytes that it does not own, so those must stay in
// memory while they are used.
class CodeDataAccessor {
public:
    CodeDataAccessor(const File& file, File::EntityId code_id);

    uint32_t GetNumVregs() const { return num_vregs_; }
    uint32_t GetNumArgs() const { return num_args_; }
    uint32_t GetCodeSize() const { return code_size_; }
    uint32_t GetTriesSize() const { return tries_size_; }
    const uint8_t* GetInstructions() const { return instructions_; }
    ByteSpan GetTryBlocks() const { return try_blocks_; }

private:
    uint32_t num_vregs_ = 0;
    uint32_t num_args_ = 0;
    uint32_t code_size_ = 0;
    uint32_t tries_size_ = 0;
    const uint8_t* instructions_ = nullptr;
    ByteSpan try_blocks_;
};

}  // namespace qolma::qolma_file

#endif  // QOLMA_DATA_ACCESSORS_H
