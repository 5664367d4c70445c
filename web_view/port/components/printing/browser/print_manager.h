// The framework's print manager base: one per web contents on the UI
// thread. Keeps the document cookie and the page count the renderer
// reported, and runs the PDF-writing-done callback.
#ifndef COMPONENTS_PRINTING_BROWSER_PRINT_MANAGER_H_
#define COMPONENTS_PRINTING_BROWSER_PRINT_MANAGER_H_

#include <cstdint>
#include <functional>

#include "port/components/printing/common/print_mojom.h"

namespace printing {

class PrintManager : public mojom::PrintManagerHost {
public:
    using PdfWritingDoneCallback = std::function<void(int page_count)>;

    PrintManager() = default;
    ~PrintManager() override = default;
    PrintManager(const PrintManager&) = delete;
    PrintManager& operator=(const PrintManager&) = delete;

    void set_pdf_writing_done_callback(PdfWritingDoneCallback callback) { pdf_writing_done_ = std::move(callback); }
    int32_t cookie() const { return cookie_; }
    uint32_t number_pages() const { return number_pages_; }

    // mojom::PrintManagerHost, the base's part.
    void DidGetPrintedPagesCount(int32_t cookie, uint32_t number_pages) override;
    void IsPrintingEnabled(std::function<void(bool)> reply) override;
    // A positive cookie that is the current one ends the document with 0 pages.
    void PrintingFailed(int32_t cookie, int32_t reason) override;

protected:
    // Runs the writing-done callback with the count.
    virtual void PdfWritingDone(int page_count);

    uint32_t number_pages_ = 0;
    int32_t cookie_ = 0;
    PdfWritingDoneCallback pdf_writing_done_;
};

}  // namespace printing

#endif
