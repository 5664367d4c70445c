// The renderer side of injected scripts for one frame: the two lists as the
// browser sent them, and the runs at document start and end in the frame's
// main world for the documents whose origin a script's rules allow.
#ifndef MIVO_PORT_JS_INJECTION_JS_COMMUNICATION_H
#define MIVO_PORT_JS_INJECTION_JS_COMMUNICATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "content/renderer/render_frame.h"
#include "port/js_injection/js_communication_mojom.h"

namespace js_injection {

class JsCommunication {
public:
    explicit JsCommunication(content::RenderFrame* frame) : frame_(frame) {}
    JsCommunication(const JsCommunication&) = delete;
    JsCommunication& operator=(const JsCommunication&) = delete;

    // One call of the channel; false when it is malformed (the caller
    // reports it and drops the channel).
    bool Accept(const mojo::Message& message);

    void RunScriptsAtDocumentStart();
    void RunScriptsAtDocumentEnd();

    size_t document_start_count() const { return document_start_scripts_.size(); }
    size_t document_end_count() const { return document_end_scripts_.size(); }

private:
    struct Script {
        OriginMatcher matcher;
        std::u16string script;
        int32_t script_id;
    };
    void Run(const std::vector<Script>& scripts);

    content::RenderFrame* frame_;
    std::vector<Script> document_start_scripts_;
    std::vector<Script> document_end_scripts_;
};

}  // namespace js_injection

#endif
