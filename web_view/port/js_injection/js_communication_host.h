// The browser side of document-start and document-end scripts for one web
// contents: both lists, one id sequence across them, and every change sent
// to every frame of the page over the injection channel. UI thread.
#ifndef MIVO_PORT_JS_INJECTION_JS_COMMUNICATION_HOST_H
#define MIVO_PORT_JS_INJECTION_JS_COMMUNICATION_HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include "content/browser/render_frames.h"
#include "port/js_injection/js_communication_mojom.h"

namespace js_injection {

struct AddScriptResult {
    bool has_error = false;
    std::string error_message;
    bool has_script_id = false;
    int32_t script_id = -1;
};

class JsCommunicationHost : public content::WebContentsObserver {
public:
    explicit JsCommunicationHost(content::WebContentsFrames* web_contents);

    AddScriptResult AddDocumentStartJavaScript(const std::u16string& script, const std::vector<std::string>& rules);
    bool RemoveDocumentStartJavaScript(int32_t script_id);
    AddScriptResult AddDocumentEndJavaScript(const std::u16string& script, const std::vector<std::string>& rules);
    bool RemoveDocumentEndJavaScript(int32_t script_id);

    // content::WebContentsObserver
    void RenderFrameCreated(content::RenderFrameHost* frame) override;

private:
    struct Script {
        std::u16string script;
        OriginMatcher matcher;
        int32_t script_id;
    };
    AddScriptResult Add(std::vector<Script>* list, mojom::Ordinal ordinal, const std::u16string& script,
                        const std::vector<std::string>& rules);
    bool Remove(std::vector<Script>* list, mojom::Ordinal ordinal, int32_t script_id);
    void SendToFrames(const mojo::Message& message);
    static mojom::DocumentStartJavaScript ToMojom(const Script& script);

    int32_t next_script_id_ = 0;
    std::vector<Script> document_start_scripts_;
    std::vector<Script> document_end_scripts_;
};

}  // namespace js_injection

#endif
