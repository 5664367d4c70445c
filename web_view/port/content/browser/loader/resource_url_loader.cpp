/*
 * Answers a URL request with a file read whole from the application package. The factory calls
 * LoadPackageResource, which maps the URL to a package path, reads the file, cuts out the
 * requested range and picks a MIME type; the finished answer then moves into a handler that only
 * copies it out in pieces. Failures travel as network error numbers in ResourceResponse::error and
 * reach the framework when it asks for the headers.
 */
#include "port/content/browser/loader/resource_url_loader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "include/cef_command_line.h"
#include "mivo_adapter_helper.h"
#include "net/base/mime_util.h"
#include "net/http/http_byte_range.h"

namespace content {
namespace {

constexpr int kErrFailed = -2;
constexpr int kErrFileNotFound = -6;
constexpr int kErrRangeNotSatisfiable = -328;
constexpr size_t kSniffBytes = 1024;

// Decodes in a single pass, so its own output is not decoded again: "%2541" gives "%41". A percent
// sign without two hex digits after it is kept as it is.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A missing switch and one with an empty value both return an empty string; only present tells
// them apart.
std::string SwitchValue(const char* name, bool* present)
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    *present = command_line && command_line->HasSwitch(name);
    return *present ? command_line->GetSwitchValue(name).ToString() : "";
}

// Signatures must stand at the very start. Failing those, a control byte other than newline,
// carriage return, tab or form feed within the first 1024 bytes makes the data binary. Empty input
// has no such byte and gives text/plain.
std::string SniffMimeType(const std::string& bytes)
{
    std::string head = bytes.substr(0, kSniffBytes);
    if (head.rfind("%PDF-", 0) == 0) return "application/pdf";
    if (head.rfind("\x89PNG", 0) == 0) return "image/png";
    if (head.rfind("\xFF\xD8\xFF", 0) == 0) return "image/jpeg";
    if (head.rfind("GIF8", 0) == 0) return "image/gif";
    bool binary = std::any_of(head.begin(), head.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\n' && u != '\r' && u != '\t' && u != '\f';
    });
    return binary ? "application/octet-stream" : "text/plain";
}

// Serves one LoadPackageResource answer.
class ResourceURLLoader : public CefResourceHandler {
public:
    explicit ResourceURLLoader(ResourceResponse response) : response_(std::move(response)) {}
    // The body is complete before this object exists, so the request is accepted at once and the
    // callback is not needed.
    bool Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback>) override
    {
        handle_request = true;
        return true;
    }
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length, CefString&) override
    {
        if (response_.error != 0) {
            response->SetError(static_cast<cef_errorcode_t>(response_.error));
            response_length = 0;
            return;
        }
        response->SetStatus(200);
        response->SetStatusText("OK");
        response->SetMimeType(response_.mime_type);
        response->SetHeaderByName("Content-Type", response_.mime_type, true);
        response->SetHeaderByName("Content-Length", std::to_string(response_.body.size()), true);
        response_length = static_cast<int64_t>(response_.body.size());
    }
    bool Read(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback>) override
    {
        // offset_ grows only by what was copied and so never passes the body size, which keeps the
        // subtraction from wrapping. A body of 10 bytes read 4 at a time gives 4, 4 and 2, then
        // false with 0 bytes to mark the end.
        size_t n = std::min(response_.body.size() - offset_, static_cast<size_t>(std::max(bytes_to_read, 0)));
        bytes_read = static_cast<int>(n);
        if (n == 0) return false;
        std::memcpy(data_out, response_.body.data() + offset_, n);
        offset_ += n;
        return true;
    }
    void Cancel() override {}

private:
    ResourceResponse response_;
    size_t offset_ = 0;
    IMPLEMENT_REFCOUNTING(ResourceURLLoader);
};

}  // namespace

// Nine digits at most keep the result below one billion, so atoi cannot overflow an int. Signs and
// spaces are refused as well: "+9" gives -1.
int ApplicationApiVersion(const std::string& value)
{
    if (value.empty() || value.size() > 9) return -1;
    for (char c : value) {
        if (c < '0' || c > '9') return -1;
    }
    return std::atoi(value.c_str());
}

// The -1 that ApplicationApiVersion gives for an unreadable version lies outside 1 to 9, so such
// an application gets no fallback.
bool FileUrlFallsBackToPackage(int api_version, bool file_exists)
{
    return api_version >= 1 && api_version <= 9 && !file_exists;
}

int PackagePathOfUrl(const std::string& url, std::string* package_path)
{
    size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "resource") {
        if (url.compare(colon + 1, 2, "//") != 0) {
            LOG(ERROR) << "url scheme error";
            return kErrFailed;
        }
        size_t host_start = colon + 3;
        size_t path_start = url.find_first_of("/?#", host_start);
        std::string host = url.substr(host_start, path_start == std::string::npos ? std::string::npos
                                                                                   : path_start - host_start);
        // A URL whose host is followed by nothing, a query or a fragment gets the path "/".
        std::string path = path_start == std::string::npos || url[path_start] != '/' ? "/" : url.substr(path_start);
        // Cut before unescaping, so an escaped %3F or %23 stays part of the file name.
        path = path.substr(0, path.find_first_of("?#"));
        for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        *package_path = "resources/" + host + Unescape(path);
        return 0;
    }
    if (scheme == "file") {
        if (url.compare(colon + 1, 2, "//") != 0) {
            LOG(ERROR) << "url invalid: " << url;
            return kErrFailed;
        }
        size_t path_start = url.find('/', colon + 3);
        if (path_start == std::string::npos) {
            LOG(ERROR) << "url invalid: " << url;
            return kErrFailed;
        }
        std::string path = Unescape(url.substr(path_start, url.find_first_of("?#", path_start) - path_start));
        // Whatever stands ahead of the first match is dropped: "/data/app/resources/base/a.png"
        // becomes "resources/base/a.png".
        size_t at = path.find("resources/");
        if (at == std::string::npos) {
            LOG(ERROR) << "is not a file under the resources folder: " << url;
            return kErrFileNotFound;
        }
        *package_path = path.substr(at);
        return 0;
    }
    LOG(ERROR) << "url scheme error";
    return kErrFailed;
}

int SingleRangeOf(const std::string& range_header, size_t length, size_t* first, size_t* count)
{
    std::vector<net::HttpByteRange> ranges;
    if (!net::ParseRangeHeader(range_header, &ranges) || ranges.size() != 1) return kErrRangeNotSatisfiable;
    // ComputeBounds changes the object it is called on, so a copy is resolved while ranges[0]
    // keeps the end the header asked for. With 50 bytes, "bytes=0-99" is refused because 99 is not
    // below 50, while "bytes=10-" gives first 10 and count 40.
    net::HttpByteRange range = ranges[0];
    if (!range.ComputeBounds(static_cast<int64_t>(length))) return kErrRangeNotSatisfiable;
    // A range must fit the data, not be cut down to it.
    if (!range.IsSuffixByteRange() && ranges[0].last_byte_position() != net::HttpByteRange::kPositionNotSpecified &&
        ranges[0].last_byte_position() >= static_cast<int64_t>(length)) {
        return kErrRangeNotSatisfiable;
    }
    *first = static_cast<size_t>(range.first_byte_position());
    *count = static_cast<size_t>(range.last_byte_position() - range.first_byte_position() + 1);
    return 0;
}

// Each step that fails returns with error set and the body still empty, so a caller needs to check
// error alone.
ResourceResponse LoadPackageResource(const std::string& url, const std::string& range_header)
{
    ResourceResponse out;
    bool has_package = false;
    std::string package = SwitchValue("user-vexa-path", &has_package);
    if (!has_package) {
        LOG(ERROR) << "kMivoVexaPath not exist";
        out.error = kErrFailed;
        return out;
    }
    std::string path;
    out.error = PackagePathOfUrl(url, &path);
    if (out.error != 0) return out;
    LOG(INFO) << "ResourceURLLoader url: " << url << ", path: " << path;
    std::unique_ptr<MIVO::Pexa::ResourceAdapter> adapter =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetResourceAdapter(package);
    size_t length = 0;
    std::unique_ptr<uint8_t[]> data;
    if (!adapter || !adapter->GetRawFileData(path, length, data, false)) {
        LOG(ERROR) << "ResourceURLLoader GetRawFileData failed";
        out.error = kErrFileNotFound;
        return out;
    }
    LOG(INFO) << "GetRawFileData length: " << length;
    size_t first = 0;
    size_t count = length;
    if (!range_header.empty()) {
        out.error = SingleRangeOf(range_header, length, &first, &count);
        if (out.error != 0) return out;
    }
    std::string all(reinterpret_cast<const char*>(data.get()), length);
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot counts only behind the last slash: "resources/v1.2/readme" has no extension and is
    // sniffed instead.
    std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot + 1);
    // Sniffing gets the whole file rather than the range, so a part from the middle is typed like
    // the full file.
    if (ext.empty() || !net::GetMimeTypeFromExtension(ext, &out.mime_type)) out.mime_type = SniffMimeType(all);
    out.status_line = "HTTP/1.1 200 OK";
    LOG(INFO) << "ResourceURLLoader AddHeader mime_type " << out.mime_type;
    out.body = all.substr(first, count);
    LOG(INFO) << "total_bytes_to_send: " << out.body.size();
    return out;
}

CefRefPtr<CefResourceHandler> ResourceURLLoaderFactory::Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                               const CefString&, CefRefPtr<CefRequest> request)
{
    // Has to run before the loop below, which removes the Range header read here.
    ResourceResponse response =
        LoadPackageResource(request->GetURL().ToString(), request->GetHeaderByName("Range").ToString());
    // The range is answered here (as 200 with the range's bytes): the
    // framework is not to cut it again.
    CefRequest::HeaderMap headers;
    request->GetHeaderMap(headers);
    for (auto it = headers.begin(); it != headers.end();) {
        // erase() hands back the following element, which keeps the loop valid while entries go.
        it = strcasecmp(it->first.ToString().c_str(), "range") == 0 ? headers.erase(it) : std::next(it);
    }
    request->SetHeaderMap(headers);
    return new ResourceURLLoader(std::move(response));
}

}  // namespace content
