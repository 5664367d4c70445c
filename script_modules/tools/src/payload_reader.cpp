#include "script_modules/payload_reader.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace script_modules {
namespace {

constexpr size_t HEADER_SIZE = 60;
constexpr uint32_t FOREIGN_SIZE = 21;
constexpr uint32_t CLASS_COUNT = 5;
constexpr uint32_t CLASS_INDEX_OFF = 60;
constexpr uint32_t LITERAL_INDEX_OFF = 80;
constexpr uint32_t REGION_HEADER_SIZE = 40;
constexpr uint8_t VERSION[4] = {11, 0, 2, 0};
constexpr const char* MODULE_RECORD_CLASS = "L_ESModuleRecord;";

// Bounds-checked little-endian reads; every read that would leave the
// payload gives nothing.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Size() const { return size_; }

    std::optional<uint32_t> U32(size_t at) const
    {
        if (at > size_ || size_ - at < 4) {
            return std::nullopt;
        }
        return static_cast<uint32_t>(data_[at]) | static_cast<uint32_t>(data_[at + 1]) << 8 |
               static_cast<uint32_t>(data_[at + 2]) << 16 | static_cast<uint32_t>(data_[at + 3]) << 24;
    }

    std::optional<uint16_t> U16(size_t at) const
    {
        if (at > size_ || size_ - at < 2) {
            return std::nullopt;
        }
        return static_cast<uint16_t>(data_[at] | data_[at + 1] << 8);
    }

    // ULEB128 of at most 5 bytes; advances at.
    std::optional<uint32_t> Uleb(size_t* at) const
    {
        uint32_t value = 0;
        for (int i = 0; i < 5; ++i) {
            if (*at >= size_) {
                return std::nullopt;
            }
            uint8_t byte = data_[(*at)++];
            if (i == 4 && byte > 0x0F) {
                return std::nullopt;
            }
            value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }

    // A string record at an entity offset: header, bytes up to the first 0.
    std::optional<std::string> String(size_t at) const
    {
        if (at <= HEADER_SIZE || at >= size_) {
            return std::nullopt;
        }
        if (!Uleb(&at)) {
            return std::nullopt;
        }
        const void* end = at < size_ ? std::memchr(data_ + at, 0, size_ - at) : nullptr;
        if (end == nullptr) {
            return std::nullopt;
        }
        return std::string(reinterpret_cast<const char*>(data_ + at), static_cast<const uint8_t*>(end) - data_ - at);
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// Offset of a list of count entries of width bytes at off, when it fits.
bool Fits(const Bytes& bytes, uint64_t off, uint64_t count, uint64_t width)
{
    return off <= bytes.Size() && count * width <= bytes.Size() - off;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size, PayloadReport* report) : bytes_(data, size), data_(data), report_(report)
    {
    }

    void Run()
    {
        if (!Check("magic", bytes_.Size() >= HEADER_SIZE && std::memcmp(data_, "QOLMA\0\0\0", 8) == 0,
                   bytes_.Size() < HEADER_SIZE ? Count(bytes_.Size()) + ", shorter than the header"
                                               : "not \"QOLMA\" and three zero bytes")) {
            return;
        }
        uint32_t checksum = static_cast<uint32_t>(
            adler32(adler32(0, nullptr, 0), data_ + 12, static_cast<uInt>(bytes_.Size() - 12)));
        Check("checksum", checksum == *bytes_.U32(8),
              "header " + Hex(*bytes_.U32(8)) + ", Adler-32 of the payload " + Hex(checksum));
        Check("version", std::memcmp(data_ + 12, VERSION, 4) == 0,
              std::to_string(data_[12]) + "." + std::to_string(data_[13]) + "." + std::to_string(data_[14]) + "." +
                  std::to_string(data_[15]));
        uint32_t file_size = Field(16);
        Check("file size", file_size == bytes_.Size(),
              "header " + Count(file_size) + ", payload " + Count(bytes_.Size()));
        Check("foreign size", Field(24) == FOREIGN_SIZE && Fits(bytes_, Field(20), Field(24), 1),
              Count(Field(24)) + " at " + std::to_string(Field(20)));
        bool classes = Field(28) == CLASS_COUNT && Field(32) == CLASS_INDEX_OFF && Fits(bytes_, Field(32), Field(28), 4);
        Check("classes", classes, std::to_string(Field(28)) + " at " + std::to_string(Field(32)));
        bool literals = Field(48) == LITERAL_INDEX_OFF && Fits(bytes_, Field(48), Field(44), 4);
        Check("literal arrays", literals, std::to_string(Field(44)) + " at " + std::to_string(Field(48)));
        Check("regions", Field(52) == 1 && Fits(bytes_, Field(56), Field(52), REGION_HEADER_SIZE),
              std::to_string(Field(52)) + " at " + std::to_string(Field(56)));
        if (classes && literals) {
            ModuleTable();
        } else {
            Check("module table", false, "no class or literal-array index to find it by");
        }
    }

private:
    uint32_t Field(size_t at) const { return *bytes_.U32(at); }

    static std::string Count(uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

    static std::string Hex(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08x", value);
        return text;
    }

    bool Check(const std::string& name, bool ok, const std::string& detail)
    {
        report_->checks.push_back({name, ok, ok ? "" : detail});
        return ok;
    }

    bool Fail(const std::string& detail) { return Check("module table", false, detail); }

    // The table offset from the first field of the module record class.
    std::optional<uint32_t> TableOffset()
    {
        uint64_t foreign_off = Field(20);
        uint64_t foreign_end = foreign_off + Field(24);
        for (uint32_t i = 0; i < CLASS_COUNT; ++i) {
            uint32_t offset = Field(CLASS_INDEX_OFF + 4 * i);
            if (offset >= foreign_off && offset < foreign_end) {
                continue;
            }
            std::optional<std::string> name = bytes_.String(offset);
            if (!name || *name != MODULE_RECORD_CLASS) {
                continue;
            }
            size_t at = offset;
            bytes_.Uleb(&at);
            at += name->size() + 1 + 4;  // name, its 0, super class
            std::optional<uint32_t> access = bytes_.Uleb(&at);
            std::optional<uint32_t> fields = bytes_.Uleb(&at);
            std::optional<uint32_t> methods = bytes_.Uleb(&at);
            if (!access || !fields || !methods || *fields == 0 || !SkipClassTags(&at)) {
                Fail("the module record class has no readable field");
                return std::nullopt;
            }
            std::optional<uint32_t> name_off = bytes_.U32(at + 4);
            at += 8;
            std::optional<uint32_t> field_access = bytes_.Uleb(&at);
            std::optional<std::string> path = name_off ? bytes_.String(*name_off) : std::nullopt;
            if (!field_access || !path || at >= bytes_.Size() || data_[at] != 2 || !bytes_.U32(at + 1)) {
                Fail("the module record's field has no name or 32-bit value");
                return std::nullopt;
            }
            report_->source_path = *path;
            return bytes_.U32(at + 1);
        }
        Fail("no class \"" + std::string(MODULE_RECORD_CLASS) + "\"");
        return std::nullopt;
    }

    bool SkipClassTags(size_t* at) const
    {
        while (*at < bytes_.Size()) {
            uint8_t tag = data_[(*at)++];
            if (tag == 0) {
                return true;
            }
            if (tag == 1) {
                std::optional<uint32_t> count = bytes_.Uleb(at);
                if (!count) {
                    return false;
                }
                *at += 2 * static_cast<size_t>(*count);
            } else if (tag == 2) {
                *at += 1;
            } else if (tag <= 7) {
                *at += 4;
            } else {
                return false;
            }
        }
        return false;
    }

    void ModuleTable()
    {
        std::optional<uint32_t> table = TableOffset();
        if (!table) {
            return;
        }
        bool listed = false;
        for (uint32_t i = 0; i < Field(44); ++i) {
            listed = listed || Field(LITERAL_INDEX_OFF + 4 * i) == *table;
        }
        if (!listed) {
            Fail("the table at " + std::to_string(*table) + " is not in the literal-array index");
            return;
        }
        std::optional<uint32_t> requests = bytes_.U32(*table);
        std::optional<uint32_t> imports = bytes_.U32(*table + 4ULL);
        std::optional<uint32_t> namespaces = bytes_.U32(*table + 8ULL);
        std::optional<uint32_t> locals = bytes_.U32(*table + 12ULL);
        if (!requests || !imports || !namespaces || !locals) {
            Fail("the table at " + std::to_string(*table) + " runs past the end");
            return;
        }
        if (*requests != 0 || *imports != 0 || *namespaces != 0) {
            Fail(std::to_string(*requests) + " module requests, " + std::to_string(*imports + *namespaces) +
                 " imports");
            return;
        }
        uint64_t pairs = static_cast<uint64_t>(*table) + 16;
        if (!Fits(bytes_, pairs, *locals, 8) || !Fits(bytes_, pairs + 8ULL * *locals, 2, 4)) {
            Fail(std::to_string(*locals) + " local exports run past the end");
            return;
        }
        size_t defaults = 0;
        for (uint32_t i = 0; i < *locals; ++i) {
            std::optional<std::string> local = bytes_.String(Field(pairs + 8ULL * i));
            std::optional<std::string> exported = bytes_.String(Field(pairs + 8ULL * i + 4));
            if (!local || !exported) {
                Fail("local export " + std::to_string(i) + " names no string");
                return;
            }
            defaults += *exported == "default" ? 1 : 0;
            report_->exports.emplace_back(*local, *exported);
        }
        uint32_t indirect = Field(pairs + 8ULL * *locals);
        uint32_t star = Field(pairs + 8ULL * *locals + 4);
        if (indirect != 0 || star != 0) {
            Fail(std::to_string(indirect + star) + " re-exports without module requests");
            return;
        }
        if (defaults != 1) {
            Fail(std::to_string(defaults) + " exports named \"default\"");
            return;
        }
        Check("module table", true, "");
    }

    Bytes bytes_;
    const uint8_t* data_;
    PayloadReport* report_;
};

}  // namespace

PayloadReport ReadPayload(const uint8_t* data, size_t size)
{
    PayloadReport report;
    Reader(data, size, &report).Run();
    report.ok = !report.checks.empty();
    for (const auto& check : report.checks) {
        report.ok = report.ok && check.ok;
    }
    return report;
}

}  // namespace script_modules
