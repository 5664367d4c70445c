/*
 * Counts the pages of a PDF by scanning its raw bytes, without parsing or decompressing, and
 * copies a finished document into a shared memory region that is made read-only before it is
 * returned.
 */
#include "port/printing/pdf_metafile.h"

#include <cstring>

#include "base/logging.h"

namespace printing {
namespace {

bool IsPdfWhitespace(uint8_t c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Delimiters end a name; anything else continues it.
bool EndsName(uint8_t c)
{
    return IsPdfWhitespace(c) || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' ||
           c == ')' || c == '{' || c == '}' || c == '%';
}

}  // namespace

uint32_t CountPdfPages(const uint8_t* data, size_t size)
{
    static const char kType[] = "/Type";
    static const char kPage[] = "/Page";
    const size_t type_length = sizeof(kType) - 1;
    const size_t page_length = sizeof(kPage) - 1;
    uint32_t pages = 0;
    if (data == nullptr) return 0;
    // Adding on the left avoids the unsigned wrap that size - type_length would give for data
    // shorter than the key.
    for (size_t at = 0; at + type_length <= size; ++at) {
        if (std::memcmp(data + at, kType, type_length) != 0) continue;
        size_t next = at + type_length;
        if (next < size && !EndsName(data[next])) continue;  // "/Types" and the like
        while (next < size && IsPdfWhitespace(data[next])) ++next;
        if (next + page_length > size || std::memcmp(data + next, kPage, page_length) != 0) continue;
        size_t end = next + page_length;
        if (end < size && !EndsName(data[end])) continue;  // "/Pages"
        if (pages == UINT32_MAX) break;
        ++pages;
        // Resumes right after the match once the loop increments. In "/Type /Page/Parent" end is
        // 11, so at becomes 10 and the next pass starts at 11.
        at = end - 1;
    }
    return pages;
}

base::PlatformSharedMemoryRegion PdfMetafile::GetReadOnlyRegion() const
{
    if (data_.empty()) {
        LOG(ERROR) << "empty print document";
        return {};
    }
    base::PlatformSharedMemoryRegion region =
        base::PlatformSharedMemoryRegion::Create(base::PlatformSharedMemoryRegion::Mode::kWritable, data_.size());
    if (!region.IsValid()) return {};
    {
        base::SharedMemoryMapping mapping = region.MapAt(0, data_.size());
        if (!mapping.IsValid()) return {};
        std::memcpy(mapping.memory(), data_.data(), data_.size());
    }
    // The inner scope has already unmapped the writable view: Linux refuses a write seal on a
    // memfd while a shared writable mapping exists.
    if (!region.ConvertToReadOnly()) return {};
    return region;
}

}  // namespace printing
