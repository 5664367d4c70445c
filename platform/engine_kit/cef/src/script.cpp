/*
 * Runs JavaScript in the page and connects page calls back to native handlers over the DevTools
 * protocol. Runtime events keep two tables current: world_contexts_ maps a world name to its
 * context in the frame target_id_, and page_contexts_ holds the origin and frame of default
 * contexts. Script calls look up or create a world's context, send the code and turn the reply
 * into a value or an error text. Bindings and document-start scripts are registered with the
 * browser first and then tracked here, so they can be dispatched or removed later by name or
 * identifier.
 */
#include "base/logging.h"
#include "kit/browser_host_core.h"
#include "kit/value_conversion.h"
#include "src/kit_context.h"

using devtools::Json;
using devtools::Message;
using devtools::Reply;

namespace {

// A binding's failed answer. A page closed or unconnected fails it at once
// with "browser closed": that line is the refusal's.
std::function<void(Reply)> BindingRefusal(const std::string& name)
{
    return [name](Reply r) {
        if (!r.ok) LOG(ERROR) << "binding " << name << " refused: " << r.error;
    };
}

}  // namespace

// Returns true when the event was one of the four handled here, even if nothing came of it, and
// false so that the caller can try elsewhere.
bool CefBrowserHostCore::HandleScriptEvent(const Message& message)
{
    const std::string& m = message.method;
    const Json& p = message.body;
    if (m == "Runtime.executionContextCreated") {
        const Json& context = p.contains("context") ? p["context"] : Json::object();
        const Json& aux = context.contains("auxData") ? context["auxData"] : Json::object();
        if (aux.value("isDefault", false)) {
            // Bounds the table: at 4096 entries it is emptied before the new one goes in. A
            // context binding called from a forgotten context is then logged and not run.
            if (page_contexts_.size() >= 4096) page_contexts_.clear();
            page_contexts_[context.value("id", 0)] = {context.value("origin", ""), aux.value("frameId", "")};
        }
        // Contexts of other frames are kept for binding calls above but never become a target for
        // scripts.
        if (aux.value("frameId", "") != target_id_) return true;
        // The default context is stored under the empty name, which is what WorldContext looks up
        // when no world is given.
        std::string name = aux.value("isDefault", false) ? "" : context.value("name", "");
        world_contexts_[name] = context.value("id", 0);
        return true;
    }
    if (m == "Runtime.executionContextDestroyed") {
        int id = p.value("executionContextId", -1);
        page_contexts_.erase(id);
        SetContextAudible(id, false);
        // Several names could hold the same id, so the whole table is walked; erase returns the
        // next iterator, which keeps the loop valid.
        for (auto it = world_contexts_.begin(); it != world_contexts_.end();) {
            it = it->second == id ? world_contexts_.erase(it) : std::next(it);
        }
        return true;
    }
    if (m == "Runtime.executionContextsCleared") {
        world_contexts_.clear();
        page_contexts_.clear();
        // Every context went with the document: one report that it is not heard.
        if (!audible_contexts_.empty()) {
            // The id is copied before the set is replaced, since the assignment destroys the
            // element it came from. Cutting the set to one id lets a single call report the
            // silence.
            int any = *audible_contexts_.begin();
            audible_contexts_ = {any};
            SetContextAudible(any, false);
        }
        return true;
    }
    if (m == "Runtime.bindingCalled") {
        // Context bindings are tried first, so a name present in both tables reaches only the
        // context handler.
        auto found = context_bindings_.find(p.value("name", ""));
        if (found != context_bindings_.end() && found->second) {
            // A copy, so the running handler survives being replaced or removed by its own call.
            auto handler = found->second;
            int id = p.value("executionContextId", 0);
            auto context = page_contexts_.find(id);
            if (context == page_contexts_.end()) {
                LOG(WARNING) << "binding " << found->first << " called from an unknown context";
                return true;
            }
            handler(p.value("payload", ""), id, context->second);
            return true;
        }
        auto it = bindings_.find(p.value("name", ""));
        if (it != bindings_.end() && it->second) {
            auto handler = it->second;  // the handler may remove itself
            // Set just for the duration of the handler, which can use it to learn the calling
            // context; outside a call it is 0.
            binding_context_ = p.value("executionContextId", 0);
            handler(p.value("payload", ""));
            binding_context_ = 0;
        }
        return true;
    }
    return false;
}

// Gives a positive id for a known or newly made world, 0 when the page's default context is not
// known yet, and -1 when the world could not be made. A new world costs a round trip, after which
// the id is remembered until its context is destroyed or cleared.
int CefBrowserHostCore::WorldContext(const std::string& world)
{
    auto it = world_contexts_.find(world);
    if (it != world_contexts_.end()) return it->second;
    if (world.empty()) return 0;  // 0: let the browser pick the page's context
    Reply r = Call("Page.createIsolatedWorld", {{"frameId", target_id_}, {"worldName", world}});
    if (!r.ok || !r.result.contains("executionContextId")) {
        LOG(ERROR) << "cannot make the isolated world " << world << ": " << r.error;
        return -1;
    }
    int id = r.result["executionContextId"].get<int>();
    world_contexts_[world] = id;
    return id;
}

// Every outcome gives the callback a value and an error text. An empty text means success; a
// refused command or a script exception gives a fresh CefValue and the reason.
void CefBrowserHostCore::FinishScript(const Reply& reply, const ScriptCallback& callback)
{
    if (!callback) return;
    if (!reply.ok) {
        callback(CefValue::Create(), reply.error);
        return;
    }
    if (reply.result.contains("exceptionDetails")) {
        const Json& details = reply.result["exceptionDetails"];
        std::string text = details.value("text", "exception");
        if (details.contains("exception") && details["exception"].is_object()) {
            // The exception's description is preferred over the general text: "Uncaught" with the
            // description "Error: x" reports "Error: x". A thrown value without a description
            // keeps "Uncaught".
            text = details["exception"].value("description", text);
        }
        callback(CefValue::Create(), text);
        return;
    }
    callback(cef_kit::RemoteObjectToValue(reply.result.value("result", Json::object())), "");
}

void CefBrowserHostCore::EvaluateScript(const std::string& code, ScriptCallback callback, const std::string& world)
{
    int context = WorldContext(world);
    if (context < 0) {
        // Here the callback runs before EvaluateScript returns, unlike the usual case where it
        // runs with the reply.
        if (callback) callback(CefValue::Create(), "no script context");
        return;
    }
    // awaitPromise delays the reply until a returned promise settles, and returnByValue brings the
    // result back as JSON instead of a handle to an object in the page.
    Json params = {{"expression", code}, {"returnByValue", true}, {"awaitPromise", true}, {"userGesture", true}};
    if (context > 0) params["contextId"] = context;
    // Keeps the host alive until the reply has been handled.
    CefRefPtr<CefBrowserHostCore> self(this);
    Send("Runtime.evaluate", params, [self, callback](Reply r) { self->FinishScript(r, callback); });
}

void CefBrowserHostCore::CallFunction(const std::string& function_source, const Json& arguments,
                                      ScriptCallback callback, const std::string& world)
{
    // callFunctionOn needs an object or a context; an expression that
    // applies the function keeps it to one round trip.
    Json args = arguments.is_array() ? arguments : Json::array();
    // The function "function(a,b){return a+b}" with [1,2] becomes "(function(a,b){return
    // a+b}).apply(null, [1,2])". Arguments that are not an array count as none. The replace
    // handler substitutes invalid UTF-8, where the default would throw.
    std::string expression = "(" + function_source + ").apply(null, " +
                             args.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
    EvaluateScript(expression, std::move(callback), world);
}

std::string CefBrowserHostCore::AddDocumentStartScript(const std::string& source, const std::string& world)
{
    Json params = {{"source", source}};
    if (!world.empty()) params["worldName"] = world;
    // The kit's own identifier, known before the browser answers.
    std::string identifier = "kit-" + std::to_string(next_document_script_);
    // The reply links the kit's identifier to the browser's own, which removal needs. A refusal by
    // the browser leaves no link and is only logged, as the caller already has the identifier by
    // then.
    bool sent = SendCounted(
        "Page.addScriptToEvaluateOnNewDocument", params,
        [identifier](const Reply& r, DocumentCommands& commands) {
            if (r.ok) {
                commands.script_identifiers[identifier] = r.result.value("identifier", "");
            } else {
                LOG(ERROR) << "document-start script refused: " << r.error;
            }
        },
        nullptr);
    if (!sent) {
        LOG(ERROR) << "document-start script refused: browser closed";
        return "";
    }
    // Advanced only after a successful send, so a failed attempt does not use up a number.
    ++next_document_script_;
    return identifier;
}

void CefBrowserHostCore::RemoveDocumentStartScript(const std::string& identifier)
{
    if (identifier.empty()) return;
    std::shared_ptr<DocumentCommands> commands = document_commands_;
    // Looks up and erases in one locked step, so the same script cannot be taken twice. An empty
    // result means there is no link for it.
    auto take = [&] {
        std::lock_guard<std::mutex> lock(commands->mutex);
        auto it = commands->script_identifiers.find(identifier);
        if (it == commands->script_identifiers.end()) return std::string();
        std::string browser_identifier = it->second;
        commands->script_identifiers.erase(it);
        return browser_identifier;
    };
    std::string browser_identifier = take();
    if (browser_identifier.empty()) {
        // Not answered yet: removed before any later command goes out.
        WaitForDocumentCommands();
        browser_identifier = take();
    }
    // Still empty after the wait if the browser refused the script or the identifier is unknown;
    // then there is nothing to remove.
    if (!browser_identifier.empty()) {
        Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", browser_identifier}});
    }
}

bool CefBrowserHostCore::AddBinding(const std::string& name, std::function<void(const std::string&)> handler,
                                    const std::string& world)
{
    // A named world gets the binding when it is made: in each new document,
    // and in this one on its first use (WorldContext).
    Json params = {{"name", name}};
    if (!world.empty()) params["executionContextName"] = world;
    // The handler is stored only if the command could be sent. True does not mean the browser
    // accepted it: a later refusal is just logged. Adding the same name again replaces the
    // handler.
    if (!SendForNextDocument("Runtime.addBinding", params, BindingRefusal(name))) return false;
    bindings_[name] = std::move(handler);
    return true;
}

// Like AddBinding, but the handler also receives the calling context's id, origin and frame, and
// calls from unknown contexts are not passed on.
bool CefBrowserHostCore::AddContextBinding(const std::string& name, ContextBindingHandler handler)
{
    if (!SendForNextDocument("Runtime.addBinding", {{"name", name}}, BindingRefusal(name))) return false;
    context_bindings_[name] = std::move(handler);
    return true;
}

void CefBrowserHostCore::RemoveBinding(const std::string& name)
{
    // A name not in bindings_ sends nothing; names added through AddContextBinding are kept in the
    // other table and are not touched here.
    if (bindings_.erase(name)) Send("Runtime.removeBinding", {{"name", name}});
}
