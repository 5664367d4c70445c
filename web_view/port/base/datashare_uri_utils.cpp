/*
 * Turns datashare URIs into descriptors, names and real paths by asking the Datashare adapter,
 * which is looked up afresh for each request. InstallDatashareHooks plugs three of these functions
 * into the kit, so file opening, upload data and file choosers reach them as callbacks.
 */
#include "port/base/datashare_uri_utils.h"

#include <unicode/unistr.h>

#include <mutex>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "include/cef_request.h"
#include "kit/kit.h"
#include "mivo_adapter_helper.h"

namespace base {
namespace {

MIVO::Pexa::DatashareAdapter* Datashare() { return MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetDatashareInstance(); }

std::string UploadRealPath(const std::string& file)
{
    std::string real = GetDatashareRealPath(FilePath(file));
    LOG(INFO) << "scheme_handler file path: " << file << " real path: " << real;
    return real;
}

}  // namespace

ScopedFD OpenDatashareUri(const FilePath& path)
{
    MIVO::Pexa::DatashareAdapter* adapter = Datashare();
    // A missing adapter becomes -1 and so shares the path of a failed open. From a valid fd on,
    // the ScopedFD closes it.
    int32_t fd = adapter ? adapter->OpenUriForRead(path.value()) : -1;
    if (fd < 0) {
        LOG(INFO) << " open datashare uri for read, fd is invalid";
        return ScopedFD();
    }
    return ScopedFD(fd);
}

std::u16string GetDatashareDisplayName(const FilePath& path)
{
    MIVO::Pexa::DatashareAdapter* adapter = Datashare();
    std::string name = adapter ? adapter->DisplayNameOf(path.value()) : std::string();
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    // The length is passed explicitly because ICU's buffer need not be null-terminated. The
    // characters are copied before text goes out of scope.
    return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<size_t>(text.length()));
}

std::string GetDatashareRealPath(const FilePath& path)
{
    MIVO::Pexa::DatashareAdapter* adapter = Datashare();
    return adapter ? adapter->RealPathOf(path.value()) : std::string();
}

bool ResolveChosenFile(const std::string& chosen, std::string* real_path, std::string* display_name)
{
    FilePath path(chosen);
    if (!path.IsDatashareUri()) return false;
    std::string real = GetDatashareRealPath(path);
    // Both outputs stay untouched on a false return, since they are written only after the real
    // path is known. An empty display name does not fail the call.
    if (real.empty()) {
        LOG(ERROR) << "chosen datashare uri has no real path";
        return false;
    }
    *real_path = real;
    MIVO::Pexa::DatashareAdapter* adapter = Datashare();
    // The name as the adapter gives it (UTF-8; the page's File names are
    // strings of the same text as GetDatashareDisplayName's UTF-16).
    *display_name = adapter ? adapter->DisplayNameOf(chosen) : std::string();
    return true;
}

void InstallDatashareHooks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetDatashareOpener(&OpenDatashareUri);
        CefPostDataElement::SetFileRealPathResolver(&UploadRealPath);
        cef_kit::SetFileChooserResolver(&ResolveChosenFile);
    });
}

}  // namespace base
