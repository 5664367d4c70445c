// Any bytes as a call of the injection channel into a frame's renderer
// object: malformed calls are refused, accepted scripts keep rules that
// survive their text form, and the lists run without crashing.
#include <cstdint>
#include <cstdlib>

#include "port/js_injection/js_communication.h"

namespace {

class Frame : public content::RenderFrame {
public:
    int32_t GetRoutingID() const override { return 1; }
    std::string GetSecurityOrigin() const override { return "https://a.b.test"; }
    void ExecuteScriptInMainWorld(const std::u16string&) override {}
    bool Send(IPC::Message) override { return true; }
    bool SendSync(IPC::Message, IPC::Message*) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    mojo::Message message;
    message.name = data[0] % 6;
    message.payload.assign(data + 1, data + size);
    Frame frame;
    js_injection::JsCommunication object(&frame);
    js_injection::mojom::DocumentStartJavaScript script;
    if (js_injection::mojom::DecodeScript(message, &script)) {
        for (const auto& rule : script.matcher.rules()) {
            js_injection::OriginMatcher again;
            if (!again.AddRuleFromString(rule.ToString()) || !(again.rules()[0] == rule)) std::abort();
        }
    }
    object.Accept(message);
    object.RunScriptsAtDocumentStart();
    object.RunScriptsAtDocumentEnd();
    return 0;
}
