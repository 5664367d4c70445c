/*
 * Decodes the variable-length records of fields, methods, classes and code. A constructor reads
 * the fixed head of a record and keeps a span at the first optional item. Tagged items follow in a
 * fixed order, and an item's place is known once the ones before it are passed, so a getter first
 * runs the step before it and then stores the span where the next item starts. Those stored spans
 * double as "already read" marks. Foreign records have no tagged items, so method getters return
 * early for them.
 */
#include "qolma/data_accessors.h"

#include <cstring>

#include "qolma/logger.h"

namespace qolma::qolma_file {

// ---- fields ----

FieldDataAccessor::FieldDataAccessor(const File& file, File::EntityId field_id) : file_(file), field_id_(field_id)
{
    // The span runs from the record to the end of the file, so the reads below consume the record
    // front to back and their order is the file layout.
    ByteSpan sp = file.GetSpanFromId(field_id);
    uint16_t class_idx = helpers::Read<2>(&sp);
    uint16_t type_idx = helpers::Read<2>(&sp);
    accessor_internal::RecordRegion region(file, field_id);
    // The record holds 16-bit indexes, not offsets; the class list of the region that covers the
    // field turns each into a file offset.
    class_off_ = region.Resolve(class_idx, &File::GetClassIndex);
    type_off_ = region.Resolve(type_idx, &File::GetClassIndex);
    name_off_ = helpers::Read<4>(&sp);
    is_foreign_ = file.IsForeign(field_id.GetOffset());
    // A foreign field stops before the access flags, so its size is a constant and tags_sp_ stays
    // unset.
    if (is_foreign_) {
        size_ = FOREIGN_SIZE;
        return;
    }
    access_flags_ = helpers::ReadULeb128(&sp);
    tags_sp_ = sp;
}

// Reads the optional initial value at the head of the tagged items and leaves
// runtime_annotations_sp_ on whatever follows. With neither value tag present, value stays
// default-constructed and the span does not move.
FieldDataAccessor::Value FieldDataAccessor::GetValueInternal()
{
    ByteSpan sp = tags_sp_;
    if (sp.empty()) {
        helpers::FatalOffset();
    }
    Value value;
    constexpr uint32_t TYPE_F64 = 8;
    constexpr uint32_t TYPE_U64 = 10;
    if (sp[0] == INT_VALUE) {
        sp = sp.SubSpan(1);
        // The signed number is kept as its 32-bit pattern: -1 is stored as 0xFFFFFFFF.
        value = static_cast<uint32_t>(helpers::ReadLeb128(&sp));
    } else if (sp[0] == VALUE) {
        sp = sp.SubSpan(1);
        // Four bytes cannot hold a 64-bit value, so for these types they are the offset of eight
        // bytes elsewhere in the file. With type_off_ 9 the value is fetched through that offset;
        // with 7 the four bytes are the value.
        if (type_off_ >= TYPE_F64 && type_off_ <= TYPE_U64) {
            uint32_t offset = helpers::Read<4>(&sp);
            value = helpers::Read<8>(file_.GetSpanFromId(File::EntityId(offset)));
        } else {
            value = helpers::Read<4>(&sp);
        }
    }
    runtime_annotations_sp_ = sp;
    return value;
}

// ---- methods ----

MethodDataAccessor::MethodDataAccessor(const File& file, File::EntityId method_id)
    : file_(file), method_id_(method_id), region_(file, method_id)
{
    ByteSpan sp = file.GetSpanFromId(method_id);
    class_idx_ = helpers::Read<2>(&sp);
    proto_idx_ = helpers::Read<2>(&sp);
    class_off_ = region_.Resolve(class_idx_, &File::GetClassIndex);
    proto_off_ = region_.Resolve(proto_idx_, &File::GetProtoIndex);
    name_off_ = helpers::Read<4>(&sp);
    access_flags_ = helpers::ReadULeb128(&sp);
    is_foreign_ = file.IsForeign(method_id.GetOffset());
    if (is_foreign_) {
        // With no tags to walk, the record ends where reading stopped. The flags are LEB128, so
        // the size varies: 2 + 2 + 4 + 1 = 9 bytes when they take one byte.
        size_ = static_cast<uint32_t>(sp.data() - file.GetBase()) - method_id.GetOffset();
        return;
    }
    tags_sp_ = sp;
}

// Reads the code tag once and, as a side effect, sets source_lang_sp_, which SkipSourceLang
// depends on.
std::optional<File::EntityId> MethodDataAccessor::GetCodeId()
{
    if (is_foreign_) {
        return std::nullopt;
    }
    if (!code_read_) {
        ByteSpan sp = tags_sp_;
        code_id_ = accessor_internal::TakeOptional(&sp, CODE);
        source_lang_sp_ = sp;
        code_read_ = true;
    }
    return code_id_;
}

void MethodDataAccessor::SkipSourceLang()
{
    if (is_foreign_) {
        return;
    }
    if (!source_lang_sp_) {
        GetCodeId();
    }
    // Dereferencing is sound here because GetCodeId fills the span for every method that is not
    // foreign, and foreign ones have left already.
    ByteSpan sp = *source_lang_sp_;
    accessor_internal::SkipByteItem(&sp, SOURCE_LANG);
    runtime_annotations_sp_ = sp;
}

std::optional<File::EntityId> MethodDataAccessor::GetRuntimeParamAnnotationId()
{
    if (is_foreign_) {
        return std::nullopt;
    }
    if (!runtime_param_annotation_sp_) {
        SkipRuntimeAnnotations();
    }
    // debug_sp_ is the mark for this item: it is set even when the tag is absent, so a missing id
    // is not looked up again.
    if (!debug_sp_) {
        ByteSpan sp = *runtime_param_annotation_sp_;
        runtime_param_annotation_id_ = accessor_internal::TakeOptional(&sp, RUNTIME_PARAM_ANNOTATION);
        debug_sp_ = sp;
    }
    return runtime_param_annotation_id_;
}

std::optional<File::EntityId> MethodDataAccessor::GetDebugInfoId()
{
    if (is_foreign_) {
        return std::nullopt;
    }
    if (!debug_sp_) {
        GetRuntimeParamAnnotationId();
    }
    if (!annotations_sp_) {
        ByteSpan sp = *debug_sp_;
        debug_info_id_ = accessor_internal::TakeOptional(&sp, DEBUG_INFO);
        annotations_sp_ = sp;
    }
    return debug_info_id_;
}

std::optional<File::EntityId> MethodDataAccessor::GetParamAnnotationId()
{
    if (is_foreign_) {
        return std::nullopt;
    }
    if (!param_annotation_sp_) {
        SkipAnnotations();
    }
    if (!type_annotations_sp_) {
        ByteSpan sp = *param_annotation_sp_;
        param_annotation_id_ = accessor_internal::TakeOptional(&sp, PARAM_ANNOTATION);
        type_annotations_sp_ = sp;
    }
    return param_annotation_id_;
}

// Finds the record's size by walking from the first tag again, independent of which getters have
// run. The calls must keep the order of the items in the file, since an item tried out of turn
// would be taken as absent and stop the walk early.
void MethodDataAccessor::SkipToEnd()
{
    using accessor_internal::Nothing;
    using accessor_internal::TakeOptional;
    using accessor_internal::WalkItems;
    if (is_foreign_) {
        return;
    }
    ByteSpan sp = tags_sp_;
    TakeOptional(&sp, CODE);
    accessor_internal::SkipByteItem(&sp, SOURCE_LANG);
    sp = WalkItems(sp, RUNTIME_ANNOTATION, Nothing {});
    TakeOptional(&sp, RUNTIME_PARAM_ANNOTATION);
    TakeOptional(&sp, DEBUG_INFO);
    sp = WalkItems(sp, ANNOTATION, Nothing {});
    TakeOptional(&sp, PARAM_ANNOTATION);
    sp = WalkItems(sp, TYPE_ANNOTATION, Nothing {});
    sp = WalkItems(sp, RUNTIME_TYPE_ANNOTATION, Nothing {});
    // The walk ends on the terminating tag, and the 1 counts that byte. A record at 200 whose last
    // tag is at 240 has size 41, so the next starts at 241.
    size_ = static_cast<uint32_t>(sp.data() - file_.GetBase()) + 1 - method_id_.GetOffset();
}

// ---- classes ----

ClassDataAccessor::ClassDataAccessor(const File& file, File::EntityId class_id) : file_(file), class_id_(class_id)
{
    ByteSpan sp = file.GetSpanFromId(class_id);
    name_size_ = helpers::ReadULeb128(&sp);
    name_ = sp.data();
    // The end of the name is its zero byte, searched for within the file; name_size_ takes no
    // part. With the name at 101 and the zero at 105, name_end_ is 106.
    const void* nul = std::memchr(sp.data(), 0, sp.size());
    if (nul == nullptr) {
        helpers::FatalOffset();
    }
    sp = sp.SubSpan(static_cast<const uint8_t*>(nul) - sp.data() + 1);
    name_end_ = static_cast<uint32_t>(sp.data() - file.GetBase());
    super_class_off_ = helpers::Read<4>(&sp);
    access_flags_ = helpers::ReadULeb128(&sp);
    num_fields_ = helpers::ReadULeb128(&sp);
    num_methods_ = helpers::ReadULeb128(&sp);
    // Accepts the interfaces tag repeatedly; the last list read is the one kept. The first other
    // tag ends the loop and is left unread for source_lang_sp_.
    while (true) {
        if (sp.empty()) {
            helpers::FatalOffset();
        }
        if (sp[0] != INTERFACES) {
            break;
        }
        sp = sp.SubSpan(1);
        num_ifaces_ = helpers::ReadULeb128(&sp);
        ifaces_ = sp;
        // Interfaces are 2-byte indexes, so 3 of them take 6 bytes. The product is formed in
        // size_t because 0x80000000 entries would wrap to 0 in 32 bits.
        helpers::Skip(&sp, 2 * static_cast<size_t>(num_ifaces_));
    }
    source_lang_sp_ = sp;
}

std::optional<File::EntityId> ClassDataAccessor::GetSourceFileId()
{
    if (!source_file_read_) {
        if (!source_file_sp_) {
            SkipTypeAnnotations();
        }
        ByteSpan sp = *source_file_sp_;
        source_file_id_ = accessor_internal::TakeOptional(&sp, SOURCE_FILE);
        // The terminating tag is stepped over without being tested.
        helpers::Skip(&sp, 1);
        // Fields follow directly after the terminating tag, so reading the source file id is also
        // what locates them.
        fields_start_ = static_cast<uint64_t>(sp.data() - file_.GetBase());
        source_file_read_ = true;
    }
    return source_file_id_;
}

uint64_t ClassDataAccessor::FieldsStart()
{
    if (!fields_start_) {
        GetSourceFileId();
    }
    return *fields_start_;
}

// Field records vary in length and no offset to the methods is read, so each field is measured in
// turn. Fields at 300 with sizes 12 and 15 put the methods at 327; with no fields the two starts
// are equal. The result is cached.
uint64_t ClassDataAccessor::MethodsStart()
{
    if (!methods_start_) {
        uint64_t offset = FieldsStart();
        for (uint32_t i = 0; i < num_fields_; ++i) {
            FieldDataAccessor field(file_, File::EntityId(ClampOffset(offset)));
            offset += field.GetSize();
        }
        methods_start_ = offset;
    }
    return *methods_start_;
}

// ---- code ----

CodeDataAccessor::CodeDataAccessor(const File& file, File::EntityId code_id)
{
    ByteSpan sp = file.GetSpanFromId(code_id);
    num_vregs_ = helpers::ReadULeb128(&sp);
    num_args_ = helpers::ReadULeb128(&sp);
    code_size_ = helpers::ReadULeb128(&sp);
    tries_size_ = helpers::ReadULeb128(&sp);
    instructions_ = sp.data();
    helpers::Skip(&sp, code_size_);
    try_blocks_ = sp;
}

}  // namespace qolma::qolma_file
