// A printed document as the renderer sends it: PDF bytes, handed to the
// browser in a sealed read-only memfd region.
#ifndef PRINTING_PDF_METAFILE_H_
#define PRINTING_PDF_METAFILE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory/shared_memory.h"

namespace printing {

// The number of page objects ("/Type /Page", not "/Pages") in a PDF, 0
// for data that has none. Reads only inside [data, data + size).
uint32_t CountPdfPages(const uint8_t* data, size_t size);

class PdfMetafile {
public:
    PdfMetafile() = default;
    PdfMetafile(const PdfMetafile&) = delete;
    PdfMetafile& operator=(const PdfMetafile&) = delete;

    // Takes the finished document.
    void SetData(std::vector<uint8_t> data) { data_ = std::move(data); }
    const std::vector<uint8_t>& data() const { return data_; }
    uint32_t GetPageCount() const { return CountPdfPages(data_.data(), data_.size()); }
    // The document in a new read-only region of exactly its size; invalid
    // (logged) when it is empty or the memory cannot be had.
    base::PlatformSharedMemoryRegion GetReadOnlyRegion() const;

private:
    std::vector<uint8_t> data_;
};

}  // namespace printing

#endif
