// Datagrams of a child's host pipe through the kit's message parser and
// the port's ReportKeyThread (2): a decoded report encodes back to the same
// 24 bytes (a later version keeps its first 24), a refused one names the
// interface and method, and the kit's messages are not touched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mojo/message.h"
#include "port/content/common/child_process_host_mivo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mojo::Message message;
    std::string error;
    if (!mojo::Message::Parse(data, size, {}, &message, &error)) return 0;
    bool ours = message.name == content::kChildProcessHostReportKeyThread;
    content::KeyThreadReport report;
    error.clear();
    bool decoded = content::DecodeReportKeyThread(message, &report, &error);
    if (!ours && (decoded || !error.empty())) std::abort();
    if (ours && !decoded && error.rfind("Validation failed for content.mojom.ChildProcessHost method 2: ", 0) != 0) {
        std::abort();
    }
    if (decoded) {
        std::vector<uint8_t> bytes = content::EncodeReportKeyThread(report).payload;
        if (message.payload.size() < bytes.size() ||
            !std::equal(bytes.begin() + 8, bytes.end(), message.payload.begin() + 8)) {
            std::abort();
        }
        content::KeyThreadReport again;
        if (!content::DecodeReportKeyThread(content::EncodeReportKeyThread(report), &again, &error) ||
            !(again == report)) {
            std::abort();
        }
    }
    return 0;
}
