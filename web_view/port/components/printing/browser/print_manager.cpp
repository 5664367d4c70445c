/*
 * Stores the reported page count and passes the end of a document to the PDF callback, if one is
 * set.
 */
#include "port/components/printing/browser/print_manager.h"

namespace printing {

void PrintManager::DidGetPrintedPagesCount(int32_t cookie, uint32_t number_pages)
{
    (void)cookie;
    number_pages_ = number_pages;
}

void PrintManager::IsPrintingEnabled(std::function<void(bool)> reply)
{
    if (reply) reply(true);
}

void PrintManager::PrintingFailed(int32_t cookie, int32_t reason)
{
    (void)reason;
    // Without a document cookie_ is 0, so a reported 0 would match; the sign test rejects it.
    if (cookie <= 0 || cookie != cookie_) return;
    PdfWritingDone(0);
}

void PrintManager::PdfWritingDone(int page_count)
{
    if (pdf_writing_done_) pdf_writing_done_(page_count);
}

}  // namespace printing
