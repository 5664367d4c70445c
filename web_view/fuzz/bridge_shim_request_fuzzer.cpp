// Any text as a page's bridge request, answered by the renderer side with
// one named object announced: the answer is a JSON object (a "start" one
// the kit takes names the object, any other names none), and every
// argument snapshot that reads gives a page value whose own snapshot reads
// again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/page_bridge.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_messages.h"
#include "port/cef/libcef/renderer/page_bridge_renderer_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = [] {
        cef_kit::SetPageBridgeClient(std::make_shared<PEXA::PageBridgeRendererClient>());
        return true;
    }();
    (void)installed;
    std::string body(reinterpret_cast<const char*>(data), size);
    std::vector<IPC::Message> announced = {PEXA::bridge_msg::WriteAddNamedObject(1, "o", 0x3FFFFFFF)};
    devtools::Json answer = devtools::Json::parse(cef_kit::AnswerPageRequestForTesting(announced, body), nullptr, false);
    if (!answer.is_object()) std::abort();
    devtools::Json request = devtools::Json::parse(body, nullptr, false);
    if (!request.is_object()) return 0;
    auto op = request.find("op");
    if (op != request.end() && op->is_string() && *op == "start") {
        // Only the shim's own start (its document named, no renewal the kit
        // did not hand out) is taken.
        auto text = [&](const char* key) {
            auto it = request.find(key);
            return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        bool taken = !text("doc").empty() && text("renewal").empty();
        if (!answer.contains("named") || answer["named"].size() != (taken ? 1u : 0u)) std::abort();
    }
    if (request.contains("args") && request["args"].is_array()) {
        for (const devtools::Json& snapshot : request["args"]) {
            v8::ValueRef value = cef_kit::PageValueFromSnapshot(snapshot);
            if (!value) continue;
            devtools::Json again = cef_kit::SnapshotFromPageValue(value, [](int32_t) { return int64_t{1}; });
            if (!cef_kit::PageValueFromSnapshot(again)) std::abort();
        }
    }
    return 0;
}
