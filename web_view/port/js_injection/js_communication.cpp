/*
 * Applies script list changes that arrive as messages, and runs the stored scripts against the
 * frame's origin. Accept only edits the lists, so a change counts from the next run on: adding a
 * script does not execute it, and removing one does not undo what it did.
 */
#include "port/js_injection/js_communication.h"

namespace js_injection {

bool JsCommunication::Accept(const mojo::Message& message)
{
    switch (message.name) {
        case mojom::kSetJsObjects: return mojom::DecodeSetJsObjects(message);
        case mojom::kAddDocumentStartScript:
        case mojom::kAddDocumentEndScript: {
            mojom::DocumentStartJavaScript script;
            if (!mojom::DecodeScript(message, &script)) return false;
            std::vector<Script>& list =
                message.name == mojom::kAddDocumentStartScript ? document_start_scripts_ : document_end_scripts_;
            // Appended, so scripts run in the order their messages arrived.
            list.push_back(Script{script.matcher, script.script, script.script_id});
            return true;
        }
        case mojom::kRemoveDocumentStartScript:
        case mojom::kRemoveDocumentEndScript: {
            int32_t id = 0;
            if (!mojom::DecodeRemove(message, &id)) return false;
            std::vector<Script>& list =
                message.name == mojom::kRemoveDocumentStartScript ? document_start_scripts_ : document_end_scripts_;
            // An unknown id is still a well-formed call: nothing is removed and the result is
            // true, which keeps the channel open.
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (it->script_id == id) {
                    list.erase(it);
                    break;
                }
            }
            return true;
        }
        default: return false;
    }
}

void JsCommunication::Run(const std::vector<Script>& scripts)
{
    if (!frame_) return;
    // Read once, so every script of this run is matched against the same origin.
    Origin origin = Origin::FromString(frame_->GetSecurityOrigin());
    // A copy: a script may not change the lists, but the frame may go.
    std::vector<Script> copy = scripts;
    for (const Script& script : copy) {
        if (script.matcher.Matches(origin)) frame_->ExecuteScriptInMainWorld(script.script);
    }
}

void JsCommunication::RunScriptsAtDocumentStart() { Run(document_start_scripts_); }

void JsCommunication::RunScriptsAtDocumentEnd() { Run(document_end_scripts_); }

}  // namespace js_injection
