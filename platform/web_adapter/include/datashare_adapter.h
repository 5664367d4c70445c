// Files behind datashare URIs ("datashare:///<prefix>/<path>").
#ifndef MIVO_PEXA_DATASHARE_ADAPTER_H
#define MIVO_PEXA_DATASHARE_ADAPTER_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace Pexa {

class DatashareAdapter {
public:
    virtual ~DatashareAdapter() = default;
    // A read-only descriptor owned by the caller, or negative.
    virtual int32_t OpenDataShareUriForRead(const std::string& uriStr) = 0;
    virtual std::string GetFileDisplayName(const std::string& uriStr) = 0;
    // The file-system path behind a URI; a path is returned as it is; "" for
    // an unknown prefix or a path that leaves its directory.
    virtual std::string GetRealPath(const std::string& uriStr) = 0;
    int32_t OpenUriForRead(const std::string& uri) { return OpenDataShareUriForRead(uri); }
    std::string DisplayNameOf(const std::string& uri) { return GetFileDisplayName(uri); }
    std::string RealPathOf(const std::string& uri) { return GetRealPath(uri); }
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DATASHARE_ADAPTER_H
