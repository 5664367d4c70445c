// Request headers from "name:value" lines: the host's header list holds
// every one, repeated names included, and index reads never go out of it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ndk/scheme_handler/lumo_web_scheme_handler.h"
#include "ndk/scheme_handler/lumo_web_scheme_objects.h"

// Builds a header map from the text, wraps the request as the host sees it, and walks the host's
// list in step with the map.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CefRequest::HeaderMap headers;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        size_t colon = line.find(':');
        // Splits at the first colon: "a:b:c" gives name "a" and value "b:c". A line without a
        // colon is dropped, and an empty name is allowed.
        if (colon != std::string::npos) headers.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetHeaderMap(headers);
    LumoWeb_ResourceRequest resource_request(request);
    LumoWeb_RequestHeaderList* list = nullptr;
    MV_LumoWebResourceRequest_GetRequestHeaders(&resource_request, &list);
    if (!list || MV_LumoWebRequestHeaderList_GetSize(list) != static_cast<int32_t>(headers.size())) std::abort();
    int32_t i = 0;
    // The index advances with the map's iterator, so the list must keep the map's order as well as
    // its size.
    for (const auto& h : headers) {
        char* name = nullptr;
        char* value = nullptr;
        MV_LumoWebRequestHeaderList_GetHeader(list, i++, &name, &value);
        // C strings: a header holding a NUL reads up to it.
        if (!name || !value || std::string(h.first.ToString().c_str()) != name ||
            std::string(h.second.ToString().c_str()) != value) {
            std::abort();
        }
        // Both strings belong to the caller and are released on each round.
        MV_LumoWeb_ReleaseString(name);
        MV_LumoWeb_ReleaseString(value);
    }
    char* name = nullptr;
    // The index now equals the list size, one past the last entry. This read and the one at -1
    // must leave name null.
    MV_LumoWebRequestHeaderList_GetHeader(list, i, &name, nullptr);
    MV_LumoWebRequestHeaderList_GetHeader(list, -1, &name, nullptr);
    if (name) std::abort();
    MV_LumoWebRequestHeaderList_Destroy(list);
    return 0;
}
