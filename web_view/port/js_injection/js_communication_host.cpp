/*
 * Holds the scripts for a page and mirrors them into its frames. The public methods pick a list
 * and the matching ordinal, then Add or Remove edits that list and broadcasts the change. Frames
 * created later get the stored lists replayed in RenderFrameCreated, so a list change without its
 * message would leave older and newer frames with different scripts.
 */
#include "port/js_injection/js_communication_host.h"

namespace js_injection {

JsCommunicationHost::JsCommunicationHost(content::WebContentsFrames* web_contents)
    : content::WebContentsObserver(web_contents)
{
}

mojom::DocumentStartJavaScript JsCommunicationHost::ToMojom(const Script& script)
{
    mojom::DocumentStartJavaScript out;
    out.script_id = script.script_id;
    out.script = script.script;
    out.matcher = script.matcher;
    return out;
}

void JsCommunicationHost::SendToFrames(const mojo::Message& message)
{
    // Without web contents the list change made by the caller stands, but there is no frame to
    // tell.
    if (!web_contents()) return;
    for (content::RenderFrameHost* frame : web_contents()->GetFrames()) {
        // SendAssociated is given its message by move, so each frame needs its own copy. Only the
        // name, flags and payload are carried over.
        mojo::Message copy;
        copy.name = message.name;
        copy.flags = message.flags;
        copy.payload = message.payload;
        frame->SendAssociated(mojom::kJsCommunicationName, std::move(copy));
    }
}

AddScriptResult JsCommunicationHost::Add(std::vector<Script>* list, mojom::Ordinal ordinal,
                                         const std::u16string& script, const std::vector<std::string>& rules)
{
    AddScriptResult result;
    OriginMatcher matcher;
    // Rules are parsed before anything else happens, so a rejected list uses up no id, stores
    // nothing and sends nothing.
    if (!OriginMatcher::Parse(rules, &matcher, &result.error_message)) {
        result.has_error = true;
        return result;
    }
    // A start script added first gets 0 and an end script added next gets 1. As 0 is a real id,
    // has_script_id tells success, not the id's value.
    int32_t id = next_script_id_++;
    list->push_back(Script{script, matcher, id});
    SendToFrames(mojom::EncodeScript(ordinal, ToMojom(list->back())));
    result.has_script_id = true;
    result.script_id = id;
    return result;
}

bool JsCommunicationHost::Remove(std::vector<Script>* list, mojom::Ordinal ordinal, int32_t script_id)
{
    for (auto it = list->begin(); it != list->end(); ++it) {
        // Ids are not shared between the lists, so the first match is the only one, and an id from
        // the other list ends in false with no message sent.
        if (it->script_id != script_id) continue;
        list->erase(it);
        SendToFrames(mojom::EncodeRemove(ordinal, script_id));
        return true;
    }
    return false;
}

AddScriptResult JsCommunicationHost::AddDocumentStartJavaScript(const std::u16string& script,
                                                                const std::vector<std::string>& rules)
{
    return Add(&document_start_scripts_, mojom::kAddDocumentStartScript, script, rules);
}

bool JsCommunicationHost::RemoveDocumentStartJavaScript(int32_t script_id)
{
    return Remove(&document_start_scripts_, mojom::kRemoveDocumentStartScript, script_id);
}

AddScriptResult JsCommunicationHost::AddDocumentEndJavaScript(const std::u16string& script,
                                                              const std::vector<std::string>& rules)
{
    return Add(&document_end_scripts_, mojom::kAddDocumentEndScript, script, rules);
}

bool JsCommunicationHost::RemoveDocumentEndJavaScript(int32_t script_id)
{
    return Remove(&document_end_scripts_, mojom::kRemoveDocumentEndScript, script_id);
}

void JsCommunicationHost::RenderFrameCreated(content::RenderFrameHost* frame)
{
    if (frame->IsRenderFrameLive()) frame->SendAssociated(mojom::kJsCommunicationName, mojom::EncodeSetJsObjects());
    // Replayed in list order, which is also id order, so a new frame runs the scripts in the same
    // sequence as the frames that got them one by one.
    for (const Script& script : document_start_scripts_) {
        frame->SendAssociated(mojom::kJsCommunicationName,
                              mojom::EncodeScript(mojom::kAddDocumentStartScript, ToMojom(script)));
    }
    for (const Script& script : document_end_scripts_) {
        frame->SendAssociated(mojom::kJsCommunicationName,
                              mojom::EncodeScript(mojom::kAddDocumentEndScript, ToMojom(script)));
    }
}

}  // namespace js_injection
