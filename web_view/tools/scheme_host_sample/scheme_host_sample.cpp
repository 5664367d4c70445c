/*
 * Answers requests for one page of a custom scheme from memory, through callbacks handed to the
 * engine. OnStart claims a matching request and starts a thread that pushes the response; the Stop
 * function collects those threads and joins them before the handler they serve is destroyed. The
 * handler, tag and thread list are file-wide state, so one Start is paired with one Stop.
 */
#include "scheme_host_sample.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ndk/scheme_handler/lumo_web_scheme_handler.h"

namespace {

const char kIndex[] = "<title>mivo-test</title><p>served by the sample host</p>";

LumoWeb_SchemeHandler* g_handler = nullptr;
std::string g_tag;
// Atomic because it is counted and read without g_mutex; nothing resets it, so the count runs on
// across a Stop.
std::atomic<int> g_stops{0};
std::mutex g_mutex;
std::vector<std::thread> g_pushers;

void OnStart(const LumoWeb_SchemeHandler*, LumoWeb_ResourceRequest* request, const LumoWeb_ResourceHandler* handle,
             bool* intercept)
{
    char* url = nullptr;
    MV_LumoWebResourceRequest_GetUrl(request, &url);
    std::string page = url ? url : "";
    MV_LumoWeb_ReleaseString(url);
    if (page != "mivo-test://app/index.html") return;  // left to the engine
    *intercept = true;
    // Keeps the list intact if SchemeHostSample_Stop swaps it out meanwhile.
    std::lock_guard<std::mutex> lock(g_mutex);
    // Captures only the pointer, which the thread goes on using after OnStart returns, up to
    // DidFinish.
    g_pushers.emplace_back([handle] {
        LumoWeb_Response* response = nullptr;
        MV_LumoWeb_CreateResponse(&response);
        MV_LumoWebResponse_SetStatus(response, 200);
        MV_LumoWebResponse_SetStatusText(response, "OK");
        MV_LumoWebResponse_SetMimeType(response, "text/html");
        MV_LumoWebResponse_SetCharset(response, "utf-8");
        MV_LumoWebResourceHandler_DidReceiveResponse(handle, response);
        MV_LumoWeb_DestroyResponse(response);
        // In a few pieces, as a host reading its own storage would.
        const size_t total = sizeof(kIndex) - 1;
        // The 56 bytes without the closing NUL go out as 16, 16, 16 and 8.
        for (size_t off = 0; off < total; off += 16) {
            size_t n = total - off < 16 ? total - off : 16;
            MV_LumoWebResourceHandler_DidReceiveData(handle, reinterpret_cast<const uint8_t*>(kIndex) + off,
                                                     static_cast<int64_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        MV_LumoWebResourceHandler_DidFinish(handle);
    });
}

void OnStop(const LumoWeb_SchemeHandler*, const LumoWeb_ResourceRequest*) { ++g_stops; }

}  // namespace

extern "C" {

void SchemeHostSample_RegisterSchemes(void)
{
    MV_LumoWeb_RegisterCustomSchemes("mivo-test", LUMOWEB_SCHEME_OPTION_STANDARD |
                                                      LUMOWEB_SCHEME_OPTION_CORS_ENABLED |
                                                      LUMOWEB_SCHEME_OPTION_FETCH_ENABLED);
}

void SchemeHostSample_Start(const char* web_tag)
{
    // Kept because SchemeHostSample_Stop must clear under the same tag.
    g_tag = web_tag ? web_tag : "";
    MV_LumoWeb_CreateSchemeHandler(&g_handler);
    MV_LumoWebSchemeHandler_SetOnRequestStart(g_handler, OnStart);
    MV_LumoWebSchemeHandler_SetOnRequestStop(g_handler, OnStop);
    MV_LumoWeb_SetSchemeHandler("mivo-test", g_tag.c_str(), g_handler);
}

int SchemeHostSample_Stops(void) { return g_stops; }

void SchemeHostSample_Stop(void)
{
    std::vector<std::thread> pushers;
    {
        // Held for the swap only: joining under the lock would block an OnStart waiting to add its
        // thread.
        std::lock_guard<std::mutex> lock(g_mutex);
        pushers.swap(g_pushers);
    }
    for (std::thread& t : pushers) t.join();
    MV_LumoWeb_ClearSchemeHandlers(g_tag.c_str());
    MV_LumoWeb_DestroySchemeHandler(g_handler);
    g_handler = nullptr;
}

}  // extern "C"
