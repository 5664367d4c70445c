/*
 * Builds a binary bytecode container in memory, in two stages. The Add calls append entities whose
 * bytes hold zero placeholders wherever they point at something else, each with a fixup naming the
 * target Ref. Build then lays out header, index tables, region lists, foreign records and body,
 * and patches the fixups with final offsets. Since nothing has an address before Build, a record
 * can name one that is added later, as long as its Ref was reserved with NewRef. Slot calls hand
 * out the 16-bit region indexes used inside records. A finished Image can still be patched, but
 * its checksum must then be recomputed.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "qexo/writer.h"

namespace qexo {

namespace encode {

void U8(std::vector<uint8_t>* out, uint8_t value) { out->push_back(value); }

// Low byte first, as in all fixed-width values here: 0x1234 is stored as 34 12.
void U16(std::vector<uint8_t>* out, uint16_t value)
{
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8U));
}

void U32(std::vector<uint8_t>* out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out->push_back(static_cast<uint8_t>(value >> shift));
    }
}

void U64(std::vector<uint8_t>* out, uint64_t value)
{
    U32(out, static_cast<uint32_t>(value));
    U32(out, static_cast<uint32_t>(value >> 32U));
}

// Seven bits per byte, low group first, with the top bit set while more follow: 300 becomes AC 02.
// The loop tests at the end so that 0 still produces one byte.
void Uleb128(std::vector<uint8_t>* out, uint32_t value)
{
    do {
        uint8_t byte = value & 0x7FU;
        value >>= 7U;
        if (value != 0) {
            byte |= 0x80U;
        }
        out->push_back(byte);
    } while (value != 0);
}

void Sleb128(std::vector<uint8_t>* out, int32_t value)
{
    int64_t rest = value;
    while (true) {
        uint8_t byte = static_cast<uint8_t>(rest & 0x7F);
        rest >>= 7;  // arithmetic: keeps the sign
        // Stopping needs more than an exhausted value: bit 6 of the last byte must agree with the
        // sign, because a decoder extends it. 64 therefore takes two bytes, C0 00, since a lone 40
        // would read back as -64, while -1 fits in the single byte 7F.
        bool done = (rest == 0 && (byte & 0x40U) == 0) || (rest == -1 && (byte & 0x40U) != 0);
        if (!done) {
            byte |= 0x80U;
        }
        out->push_back(byte);
        if (done) {
            return;
        }
    }
}

void String(std::vector<uint8_t>* out, std::string_view text)
{
    // The prefix is the byte count shifted left by one with the low bit set, and it leaves out the
    // closing zero: "abc" becomes 07 61 62 63 00.
    Uleb128(out, static_cast<uint32_t>(text.size() << 1U) | 1U);
    out->insert(out->end(), text.begin(), text.end());
    out->push_back(0);
}

}  // namespace encode

namespace {

// Reducing both sums at every byte keeps them below MOD, so they fit the two 16-bit halves of the
// result. Empty input gives 1; the single byte 0x61 gives 0x00620062.
uint32_t Adler32(const uint8_t* data, size_t size)
{
    constexpr uint32_t MOD = 65521;
    uint32_t a = 1;
    uint32_t b = 0;
    for (size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % MOD;
        b = (b + a) % MOD;
    }
    return (b << 16U) | a;
}

// Overwrites four existing bytes without a bounds check, so the caller must make sure that offset
// + 3 is inside the vector.
void Store32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

// A Literal carries its payload either as raw bytes, as here, or as a Ref; AddLiteralArray picks
// the form by whether the Ref is set.
Literal LitU8(uint8_t tag, uint8_t value) { return Literal {tag, {value}, {}}; }

Literal LitU16(uint8_t tag, uint16_t value)
{
    Literal literal {tag, {}, {}};
    encode::U16(&literal.raw, value);
    return literal;
}

Literal LitU32(uint8_t tag, uint32_t value)
{
    Literal literal {tag, {}, {}};
    encode::U32(&literal.raw, value);
    return literal;
}

Literal LitU64(uint8_t tag, uint64_t value)
{
    Literal literal {tag, {}, {}};
    encode::U64(&literal.raw, value);
    return literal;
}

// The raw bytes stay empty: AddLiteralArray writes a four-byte placeholder for the Ref, which
// Build turns into the entity's offset.
Literal LitRef(uint8_t tag, Ref entity) { return Literal {tag, {}, entity}; }

// ---- Image ----

uint32_t Image::OffsetOf(Ref ref) const
{
    // 0 can stand for "not in this image" because the header occupies offset 0, so no entity
    // starts there.
    auto it = offsets_.find(ref);
    return it == offsets_.end() ? 0 : it->second;
}

// Patches the image in place and leaves the checksum stale until FixChecksum runs. An offset
// outside the image throws std::out_of_range.
void Image::Put16(size_t offset, uint16_t value)
{
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8U);
}

void Image::Put32(size_t offset, uint32_t value)
{
    // Called just for its bounds check: it throws before Store32, which does not check, can write
    // anything.
    bytes.at(offset + 3);
    Store32(&bytes, offset, value);
}

uint32_t Image::Get32(size_t offset) const
{
    // Each byte is widened to unsigned 32 bits before the shift; otherwise it would be promoted to
    // int, and a high byte of 0x80 or more would be shifted into the sign bit.
    return static_cast<uint32_t>(bytes.at(offset)) | (static_cast<uint32_t>(bytes.at(offset + 1)) << 8U) |
           (static_cast<uint32_t>(bytes.at(offset + 2)) << 16U) | (static_cast<uint32_t>(bytes.at(offset + 3)) << 24U);
}

void Image::FixChecksum()
{
    // With less than a full header, the size and checksum fields read and written below may not
    // exist, so the bytes stay as they are.
    if (bytes.size() < header::SIZE) {
        return;
    }
    // The size field is read from the image and may have been patched to any value, so it is cut
    // down to the bytes present.
    size_t end = std::min<size_t>(Get32(header::FILE_SIZE), bytes.size());
    // A stored size smaller than header::VERSION would make the subtraction below wrap around.
    // Raised to that position, it yields an empty range and the checksum 1.
    end = std::max<size_t>(end, header::VERSION);
    Put32(header::CHECKSUM, Adler32(bytes.data() + header::VERSION, end - header::VERSION));
}

bool Image::WriteTo(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A path that can't be opened puts the stream in a failed state, so the write does nothing and
    // this returns false.
    return static_cast<bool>(out);
}

// ---- Writer ----

Ref Writer::NewRef() { return Ref {next_ref_++}; }

Writer::Entity& Writer::Place(Ref ref, bool foreign)
{
    // Insertion order matters, as Build keeps it within the foreign group and within the body.
    // Callers finish with the returned reference before Place runs again, so they don't depend on
    // it surviving another insertion.
    entities_.push_back(Entity {ref, foreign, {}, {}, {}});
    return entities_.back();
}

void Writer::PutRef(Entity* entity, Ref ref)
{
    // The position is taken before the placeholder is appended and counts from the start of this
    // entity; Build adds the entity's place in the file.
    entity->fixups.push_back({entity->bytes.size(), ref});
    encode::U32(&entity->bytes, 0);
}

uint16_t Writer::Slot(SlotList* list, ListEntry entry)
{
    // Refs and raw codes have separate lookup maps, so a Ref with id 4 and the type code 4 get
    // different slots although both keys are 4. Asking again for a known entry returns its first
    // slot.
    auto& lookup = entry.ref.IsSet() ? list->by_ref : list->by_raw;
    uint32_t key = entry.ref.IsSet() ? entry.ref.id : entry.raw;
    auto it = lookup.find(key);
    if (it != lookup.end()) {
        return it->second;
    }
    constexpr size_t MAX_SLOTS = 0x10000;  // ids are 16-bit indexes
    // Checked before the cast: entry number 65536 gets slot 0xFFFF, and the next one would wrap to
    // slot 0 and alias the first entry.
    if (list->entries.size() >= MAX_SLOTS) {
        AddError("a region list holds at most 65536 entries");
        return 0;
    }
    auto slot = static_cast<uint16_t>(list->entries.size());
    list->entries.push_back(entry);
    lookup.emplace(key, slot);
    return slot;
}

uint16_t Writer::MethodIndexSlot(Ref entity) { return Slot(&region_methods_, ListEntry {entity, 0}); }
uint16_t Writer::ClassIndexSlot(Ref entity) { return Slot(&region_classes_, ListEntry {entity, 0}); }
// Type codes share the class list, so both draw slots from one sequence. The unset Ref marks the
// entry as raw, and Build writes the code itself where a class entry gets an offset.
uint16_t Writer::TypeCodeSlot(uint32_t type_code) { return Slot(&region_classes_, ListEntry {Ref {}, type_code}); }
uint16_t Writer::ProtoIndexSlot(Ref proto) { return Slot(&region_protos_, ListEntry {proto, 0}); }

Ref Writer::AddString(std::string_view text)
{
    // Equal texts share one record, so a name used by several fields or methods is stored once.
    auto it = strings_.find(text);
    if (it != strings_.end()) {
        return it->second;
    }
    Ref ref = NewRef();
    encode::String(&Place(ref, false).bytes, text);
    strings_.emplace(std::string(text), ref);
    return ref;
}

Ref Writer::AddForeignClass(std::string_view name)
{
    Ref ref = NewRef();
    encode::String(&Place(ref, true).bytes, name);
    // Foreign classes are listed in the class index beside the defined ones. Unlike strings they
    // are not deduplicated: two calls with one name make two records.
    class_index_.push_back(ref);
    return ref;
}

// The record joins no index table, so it is reached through the returned Ref, for instance by
// passing that to MethodIndexSlot.
Ref Writer::AddForeignMethod(uint16_t class_idx, uint16_t proto_idx, Ref name, uint32_t access_flags)
{
    Ref ref = NewRef();
    Entity& entity = Place(ref, true);
    encode::U16(&entity.bytes, class_idx);
    encode::U16(&entity.bytes, proto_idx);
    PutRef(&entity, name);
    encode::Uleb128(&entity.bytes, access_flags);
    return ref;
}

// A fixed part is followed by optional items, each a tag byte and its payload, and a closing 0.
// The layout has no length field, so a reader finds the next field just by walking the tags.
void Writer::EncodeField(const FieldSpec& spec, Entity* entity)
{
    encode::U16(&entity->bytes, spec.class_idx);
    encode::U16(&entity->bytes, spec.type_idx);
    PutRef(entity, spec.name);
    encode::Uleb128(&entity->bytes, spec.access_flags);
    switch (spec.value_kind) {
        case FieldSpec::ValueKind::INT:
            encode::U8(&entity->bytes, 1);
            encode::Sleb128(&entity->bytes, static_cast<int32_t>(spec.value));
            break;
        case FieldSpec::ValueKind::VALUE:
            encode::U8(&entity->bytes, 2);
            encode::U32(&entity->bytes, static_cast<uint32_t>(spec.value));
            break;
        // Shares tag 2 with VALUE, as both take four bytes; here they are a placeholder that Build
        // replaces with the target's offset.
        case FieldSpec::ValueKind::VALUE_REF:
            encode::U8(&entity->bytes, 2);
            PutRef(entity, spec.value_ref);
            break;
        case FieldSpec::ValueKind::NONE:
            break;
    }
    for (Ref annotation : spec.annotations) {
        encode::U8(&entity->bytes, 4);
        PutRef(entity, annotation);
    }
    encode::U8(&entity->bytes, 0);
}

void Writer::EncodeMethod(const MethodSpec& spec, Entity* entity)
{
    // A method has no entity of its own, so its start within the class is noted for Build. With
    // the class at offset 500 and the method 60 bytes in, its Ref resolves to 560.
    if (spec.ref.IsSet()) {
        entity->inner.emplace_back(spec.ref, entity->bytes.size());
    }
    encode::U16(&entity->bytes, spec.class_idx);
    encode::U16(&entity->bytes, spec.proto_idx);
    PutRef(entity, spec.name);
    encode::Uleb128(&entity->bytes, spec.access_flags);
    if (spec.code.IsSet()) {
        encode::U8(&entity->bytes, 1);
        PutRef(entity, spec.code);
    }
    if (spec.source_lang) {
        encode::U8(&entity->bytes, 2);
        encode::U8(&entity->bytes, *spec.source_lang);
    }
    if (spec.debug_info.IsSet()) {
        encode::U8(&entity->bytes, 5);
        PutRef(entity, spec.debug_info);
    }
    for (Ref annotation : spec.annotations) {
        encode::U8(&entity->bytes, 6);
        PutRef(entity, annotation);
    }
    encode::U8(&entity->bytes, 0);
}

Ref Writer::AddClass(const ClassSpec& spec)
{
    Ref ref = spec.ref.IsSet() ? spec.ref : NewRef();
    Entity& entity = Place(ref, false);
    encode::String(&entity.bytes, spec.name);
    // An unset super_class still takes its four bytes; Build finds no offset for it and writes 0.
    PutRef(&entity, spec.super_class);
    encode::Uleb128(&entity.bytes, spec.access_flags);
    encode::Uleb128(&entity.bytes, static_cast<uint32_t>(spec.fields.size()));
    encode::Uleb128(&entity.bytes, static_cast<uint32_t>(spec.methods.size()));
    if (!spec.interfaces.empty()) {
        encode::U8(&entity.bytes, 1);
        encode::Uleb128(&entity.bytes, static_cast<uint32_t>(spec.interfaces.size()));
        for (uint16_t index : spec.interfaces) {
            encode::U16(&entity.bytes, index);
        }
    }
    if (spec.source_lang) {
        encode::U8(&entity.bytes, 2);
        encode::U8(&entity.bytes, *spec.source_lang);
    }
    if (spec.source_file.IsSet()) {
        encode::U8(&entity.bytes, 7);
        PutRef(&entity, spec.source_file);
    }
    // Ends the tagged items of the class. Fields and methods follow directly, found through the
    // two counts written above, so they must be encoded in this order and after this byte.
    encode::U8(&entity.bytes, 0);
    for (const FieldSpec& field : spec.fields) {
        EncodeField(field, &entity);
    }
    for (const MethodSpec& method : spec.methods) {
        EncodeMethod(method, &entity);
    }
    class_index_.push_back(ref);
    return ref;
}

Ref Writer::AddCode(const CodeSpec& spec)
{
    Ref ref = spec.ref.IsSet() ? spec.ref : NewRef();
    Entity& entity = Place(ref, false);
    encode::Uleb128(&entity.bytes, spec.num_vregs);
    encode::Uleb128(&entity.bytes, spec.num_args);
    encode::Uleb128(&entity.bytes, static_cast<uint32_t>(spec.instructions.size()));
    // Written as given and not derived from the tries bytes, so the caller has to keep the two in
    // step. The instruction length comes from the vector itself.
    encode::Uleb128(&entity.bytes, spec.tries_size);
    entity.bytes.insert(entity.bytes.end(), spec.instructions.begin(), spec.instructions.end());
    entity.bytes.insert(entity.bytes.end(), spec.tries.begin(), spec.tries.end());
    return ref;
}

Ref Writer::AddLiteralArray(const LiteralArraySpec& spec)
{
    Ref ref = spec.ref.IsSet() ? spec.ref : NewRef();
    Entity& entity = Place(ref, false);
    // The default counts tag and value separately, so three literals give 6. An explicit count is
    // written unchecked, which allows a count that disagrees with the contents.
    encode::U32(&entity.bytes, spec.count ? *spec.count : static_cast<uint32_t>(2 * spec.literals.size()));
    for (const Literal& literal : spec.literals) {
        encode::U8(&entity.bytes, literal.tag);
        if (literal.ref.IsSet()) {
            PutRef(&entity, literal.ref);
        } else {
            entity.bytes.insert(entity.bytes.end(), literal.raw.begin(), literal.raw.end());
        }
    }
    literal_index_.push_back(ref);
    return ref;
}

Ref Writer::AddRawLiteralArray(const std::vector<uint8_t>& bytes, std::vector<std::pair<size_t, Ref>> fixups)
{
    Ref ref = AddBlob(bytes, std::move(fixups));
    literal_index_.push_back(ref);
    return ref;
}

Ref Writer::AddModuleTable(const std::vector<ModuleExport>& local_exports)
{
    std::vector<uint8_t> table;
    std::vector<std::pair<size_t, Ref>> fixups;
    encode::U32(&table, 0);  // module requests
    encode::U32(&table, 0);  // regular imports
    encode::U32(&table, 0);  // namespace imports
    encode::U32(&table, static_cast<uint32_t>(local_exports.size()));
    for (const auto& entry : local_exports) {
        // The position must be read before the placeholder is appended. With one export the four
        // leading counts take 16 bytes, so the fixups sit at 16 and 20 and the whole table is 32
        // bytes long.
        fixups.emplace_back(table.size(), AddString(entry.local_name));
        encode::U32(&table, 0);
        fixups.emplace_back(table.size(), AddString(entry.export_name));
        encode::U32(&table, 0);
    }
    encode::U32(&table, 0);  // indirect exports
    encode::U32(&table, 0);  // star exports
    return AddRawLiteralArray(table, std::move(fixups));
}

// Bytes are copied verbatim. Each fixup position needs four bytes after it inside the blob,
// because Build overwrites them without a check.
Ref Writer::AddBlob(const std::vector<uint8_t>& bytes, std::vector<std::pair<size_t, Ref>> fixups)
{
    Ref ref = NewRef();
    Entity& entity = Place(ref, false);
    entity.bytes = bytes;
    for (const auto& [position, target] : fixups) {
        entity.fixups.push_back({position, target});
    }
    return ref;
}

bool Writer::Build(Image* image) const
{
    // Any recorded error stops the build here, before the caller's image is touched.
    if (!errors_.empty()) {
        return false;
    }
    std::map<Ref, uint32_t> offsets;
    // This pass just assigns offsets. The sizes and the order used here must match what is written
    // further down, or every stored offset after the mismatch is wrong.
    uint32_t offset = header::SIZE;
    const uint32_t class_idx_off = offset;
    offset += 4 * static_cast<uint32_t>(class_index_.size());
    const uint32_t literal_idx_off = offset;
    offset += 4 * static_cast<uint32_t>(literal_index_.size());
    const uint32_t lnp_idx_off = offset;
    offset += 4 * static_cast<uint32_t>(lnp_entries_.size());
    const uint32_t index_section_off = offset;
    // Ten 32-bit values, written below as the one index section; adding a value there means
    // changing this size.
    offset += 40;
    const uint32_t region_classes_off = offset;
    offset += 4 * static_cast<uint32_t>(region_classes_.entries.size());
    const uint32_t region_methods_off = offset;
    offset += 4 * static_cast<uint32_t>(region_methods_.entries.size());
    // No field entries are written, so the offset does not advance and the field list shares its
    // start with the proto list.
    const uint32_t region_fields_off = offset;
    const uint32_t region_protos_off = offset;
    offset += 4 * static_cast<uint32_t>(region_protos_.entries.size());

    // Foreign records first, then the body, each in the order added.
    std::vector<const Entity*> order;
    for (const Entity& entity : entities_) {
        if (entity.foreign) {
            order.push_back(&entity);
        }
    }
    // Foreign records are kept together so that the header can describe them by one offset and one
    // size.
    const uint32_t foreign_off = offset;
    for (const Entity* entity : order) {
        offsets[entity->ref] = offset;
        offset += static_cast<uint32_t>(entity->bytes.size());
    }
    const uint32_t foreign_size = offset - foreign_off;
    for (const Entity& entity : entities_) {
        if (!entity.foreign) {
            order.push_back(&entity);
            offsets[entity.ref] = offset;
            offset += static_cast<uint32_t>(entity.bytes.size());
        }
    }
    // Runs once all entities have offsets, turning positions inside a class into absolute ones.
    for (const Entity* entity : order) {
        for (const auto& [ref, position] : entity->inner) {
            offsets[ref] = offsets[entity->ref] + static_cast<uint32_t>(position);
        }
    }
    const uint32_t file_size = offset;
    auto resolve = [&offsets](Ref ref) -> uint32_t {
        auto it = offsets.find(ref);
        return it == offsets.end() ? 0 : it->second;
    };
    auto resolve_entry = [&resolve](const ListEntry& entry) { return entry.ref.IsSet() ? resolve(entry.ref) : entry.raw; };

    std::vector<uint8_t> out;
    out.reserve(file_size);
    const char magic[8] = {'Q', 'O', 'L', 'M', 'A', 0, 0, 0};
    out.insert(out.end(), magic, magic + 8);
    encode::U32(&out, 0);  // checksum, computed last
    out.insert(out.end(), version_.begin(), version_.end());
    // Together with magic, checksum and version, these eleven fields must fill exactly
    // header::SIZE bytes, since the layout above starts counting there.
    for (uint32_t value : {file_size, foreign_off, foreign_size, static_cast<uint32_t>(class_index_.size()), class_idx_off,
                           static_cast<uint32_t>(lnp_entries_.size()), lnp_idx_off,
                           static_cast<uint32_t>(literal_index_.size()), literal_idx_off, 1U, index_section_off}) {
        encode::U32(&out, value);
    }
    for (Ref ref : class_index_) {
        encode::U32(&out, resolve(ref));
    }
    for (Ref ref : literal_index_) {
        encode::U32(&out, resolve(ref));
    }
    for (uint32_t value : lnp_entries_) {
        encode::U32(&out, value);
    }
    // The single region spans everything from the end of the header to the end of the file, so one
    // set of slot numbers serves all records.
    for (uint32_t value : {static_cast<uint32_t>(header::SIZE), file_size, static_cast<uint32_t>(region_classes_.entries.size()),
                           region_classes_off, static_cast<uint32_t>(region_methods_.entries.size()), region_methods_off, 0U,
                           region_fields_off, static_cast<uint32_t>(region_protos_.entries.size()), region_protos_off}) {
        encode::U32(&out, value);
    }
    for (const auto* list : {&region_classes_, &region_methods_, &region_protos_}) {
        for (const ListEntry& entry : list->entries) {
            encode::U32(&out, resolve_entry(entry));
        }
    }
    for (const Entity* entity : order) {
        size_t base = out.size();
        out.insert(out.end(), entity->bytes.begin(), entity->bytes.end());
        for (const Fixup& fixup : entity->fixups) {
            // The base equals the offset assigned to this entity earlier, since both passes walk
            // the same order; the placeholder is overwritten in the output and the Writer stays
            // unchanged.
            Store32(&out, base + fixup.position, resolve(fixup.ref));
        }
    }
    image->bytes = std::move(out);
    image->offsets_ = std::move(offsets);
    // Has to come after the bytes are in the image, because it reads the file size back from them.
    image->FixChecksum();
    return true;
}

Image BuildHeaderOnly(std::array<uint8_t, 4> version)
{
    Image image;
    image.bytes.assign(header::SIZE, 0);
    const char magic[5] = {'Q', 'O', 'L', 'M', 'A'};
    std::copy(magic, magic + 5, image.bytes.begin());
    std::copy(version.begin(), version.end(), image.bytes.begin() + header::VERSION);
    // Set before the checksum, whose range ends at this field's value; left at 0, the checksum
    // would cover nothing.
    image.Put32(header::FILE_SIZE, header::SIZE);
    image.FixChecksum();
    return image;
}

// ---- script-module payloads ----

bool BuildScriptModule(const ScriptModuleSpec& spec, Image* image)
{
    Writer writer;
    // Both classes are reserved up front, because their slots are needed by members encoded before
    // or together with the class itself.
    Ref module_record = writer.NewRef();
    Ref global = writer.NewRef();
    Ref proto = writer.AddBlob({0, 0, 0, 0});
    uint16_t proto_idx = writer.ProtoIndexSlot(proto);

    Ref module_table = writer.AddModuleTable(spec.exports);

    constexpr uint32_t TYPE_CODE_U32 = 4;
    ClassSpec record;
    record.ref = module_record;
    record.name = "L_ESModuleRecord;";
    FieldSpec field;
    // Slots follow the order of these calls: the record class gets 0, the type code 1 and the
    // global class, further down, 2.
    field.class_idx = writer.ClassIndexSlot(module_record);
    field.type_idx = writer.TypeCodeSlot(TYPE_CODE_U32);
    field.name = writer.AddString(spec.source_path);
    field.value_kind = FieldSpec::ValueKind::VALUE_REF;
    field.value_ref = module_table;
    record.fields.push_back(field);
    writer.AddClass(record);

    ClassSpec slot_annotation;
    slot_annotation.name = "L_ESSlotNumberAnnotation;";
    writer.AddClass(slot_annotation);
    writer.AddForeignClass("L_ESTypeAnnotation;");
    ClassSpec type_info;
    type_info.name = "L_ESTypeInfoRecord;";
    writer.AddClass(type_info);

    ClassSpec global_class;
    global_class.ref = global;
    global_class.name = "L_GLOBAL;";
    uint16_t global_idx = writer.ClassIndexSlot(global);
    for (const auto& function : spec.functions) {
        MethodSpec method;
        method.class_idx = global_idx;
        method.proto_idx = proto_idx;
        method.name = writer.AddString(function.name);
        method.code = writer.AddCode(function.code);
        global_class.methods.push_back(method);
    }
    // Added last because AddClass encodes the method list as it stands; a function appended
    // afterwards would not reach the image.
    writer.AddClass(global_class);
    return writer.Build(image);
}

}  // namespace qexo
