// Files of the application package served for "resource" URLs
// (resource://HOST/PATH reads "resources/" + HOST + PATH), and for file
// URLs under "resources/" of applications whose API version falls back.
#ifndef CONTENT_BROWSER_LOADER_RESOURCE_URL_LOADER_H_
#define CONTENT_BROWSER_LOADER_RESOURCE_URL_LOADER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "include/cef_scheme.h"

namespace content {

// "user-api-version" as the host passes it: a decimal integer; anything
// else (empty too) is -1.
int ApplicationApiVersion(const std::string& value);
// Whether a file URL whose file does not exist goes to the package.
bool FileUrlFallsBackToPackage(int api_version, bool file_exists);

// The package path of a URL, or a network error: -2 (not a resource or file
// URL, or no file path), -6 (a file URL outside "resources/").
int PackagePathOfUrl(const std::string& url, std::string* package_path);

// The one byte range of a "Range" header inside a body of length bytes:
// 0 with first byte and count, or -328 (range not satisfiable).
int SingleRangeOf(const std::string& range_header, size_t length, size_t* first, size_t* count);

struct ResourceResponse {
    int error = 0;  // a network error, or 0
    std::string status_line;
    std::string mime_type;
    std::string body;  // the bytes to send
};

// What ResourceURLLoader sends for url: the package is the one named by
// "user-vexa-path" (its absence fails with -2).
ResourceResponse LoadPackageResource(const std::string& url, const std::string& range_header);

// Serves "resource" URLs through the framework.
class ResourceURLLoaderFactory : public CefSchemeHandlerFactory {
public:
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         const CefString& scheme_name, CefRefPtr<CefRequest> request) override;
    IMPLEMENT_REFCOUNTING(ResourceURLLoaderFactory);
};

}  // namespace content

#endif
