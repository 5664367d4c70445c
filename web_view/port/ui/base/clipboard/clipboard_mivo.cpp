#include "port/ui/base/clipboard/clipboard_mivo.h"

#include "mivo_adapter_helper.h"
#include "pasteboard_client_adapter.h"

namespace MIVO {
namespace Pexa {

bool ClipboardMIVO::IsFormatAvailable(const std::string& mime_type)
{
    PasteBoardClientAdapter* pasteboard = MivoAdapterHelper::GetInstance()->GetPasteBoard();
    if (!pasteboard || !pasteboard->HasPasteData()) return false;
    PasteRecordVector records;
    if (!pasteboard->GetPasteData(records)) return false;
    for (const auto& record : records) {
        if (!record) continue;
        if (mime_type == "text/plain" && record->GetPlainText() && !record->GetPlainText()->empty()) return true;
        if (mime_type == "text/html" && record->GetHtmlText() && !record->GetHtmlText()->empty()) return true;
        if (mime_type == "image/png" && !record->GetPngData().empty()) return true;
    }
    return false;
}

}  // namespace Pexa
}  // namespace MIVO
