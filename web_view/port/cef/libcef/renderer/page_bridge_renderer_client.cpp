#include "port/cef/libcef/renderer/page_bridge_renderer_client.h"

#include "base/logging.h"

#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_dispatcher.h"
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_object.h"

namespace PEXA {

std::shared_ptr<MvGinJavascriptBridgeDispatcher> PageBridgeRendererClient::DispatcherOf(content::RenderFrame* frame)
{
    auto it = dispatchers_.find(frame);
    return it == dispatchers_.end() ? nullptr : it->second;
}

void PageBridgeRendererClient::RenderFrameCreated(content::RenderFrame* frame)
{
    dispatchers_[frame] = MvGinJavascriptBridgeDispatcher::Create(frame);
    injections_[frame] = std::make_unique<js_injection::JsCommunication>(frame);
}

void PageBridgeRendererClient::RenderFrameDeleted(content::RenderFrame* frame)
{
    // The frame drops its wrappers after this: they then report to the
    // render thread, as wrappers that outlive their frame do.
    dispatchers_.erase(frame);
    injections_.erase(frame);
}

void PageBridgeRendererClient::OnAssociatedMessage(content::RenderFrame* frame, const std::string& interface_name,
                                                   const mojo::Message& message)
{
    auto it = injections_.find(frame);
    if (it == injections_.end() || interface_name != js_injection::mojom::kJsCommunicationName) return;
    if (!it->second->Accept(message)) {
        LOG(ERROR) << "malformed injection channel call " << message.name << "; the channel is dropped";
        it->second = std::make_unique<js_injection::JsCommunication>(frame);
    }
}

void PageBridgeRendererClient::RunScriptsAtDocumentStart(content::RenderFrame* frame)
{
    auto it = injections_.find(frame);
    if (it != injections_.end()) it->second->RunScriptsAtDocumentStart();
}

void PageBridgeRendererClient::RunScriptsAtDocumentEnd(content::RenderFrame* frame)
{
    auto it = injections_.find(frame);
    if (it != injections_.end()) it->second->RunScriptsAtDocumentEnd();
}

bool PageBridgeRendererClient::HasDocumentEndScripts(content::RenderFrame* frame)
{
    auto it = injections_.find(frame);
    return it != injections_.end() && it->second->document_end_count() > 0;
}

bool PageBridgeRendererClient::HasDocumentScripts(content::RenderFrame* frame)
{
    auto it = injections_.find(frame);
    return it != injections_.end() && (it->second->document_start_count() > 0 || it->second->document_end_count() > 0);
}

bool PageBridgeRendererClient::HasDocumentStartWork(content::RenderFrame* frame)
{
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = DispatcherOf(frame);
    return HasDocumentScripts(frame) || (dispatcher && !dispatcher->named_objects().empty());
}

void PageBridgeRendererClient::DidClearWindowObject(content::RenderFrame* frame)
{
    if (std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = DispatcherOf(frame)) {
        dispatcher->DidClearWindowObject();
    }
}

void PageBridgeRendererClient::OnMessageReceived(content::RenderFrame* frame, const IPC::Message& message)
{
    if (std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = DispatcherOf(frame)) {
        dispatcher->OnMessageReceived(message);
    }
}

bool PageBridgeRendererClient::HasMethod(content::RenderFrame*, void* wrapper, const std::string& name)
{
    return static_cast<MvGinJavascriptBridgeObject*>(wrapper)->GetNamedProperty(name) != nullptr;
}

std::vector<std::string> PageBridgeRendererClient::MethodNames(content::RenderFrame*, void* wrapper)
{
    return static_cast<MvGinJavascriptBridgeObject*>(wrapper)->EnumerateNamedProperties();
}

cef_kit::PageCallResult PageBridgeRendererClient::Invoke(content::RenderFrame* frame, void* wrapper,
                                                         const std::string& name,
                                                         const std::vector<v8::ValueRef>& args, v8::ValueRef holder,
                                                         bool as_constructor)
{
    cef_kit::PageCallResult out;
    MvGinJavascriptFunctionInvocationHelper* helper =
        static_cast<MvGinJavascriptBridgeObject*>(wrapper)->GetNamedProperty(name);
    if (!helper) {
        out.threw = true;
        out.error_text = "Javascript bridge method invocation error";
        return out;
    }
    // A wrapper receiver is stated by the page without its frame.
    if (holder && holder->kind() == v8::Value::Kind::kBridgeObject) {
        holder = v8::Value::BridgeObject(holder->bridge_object_id(), frame->GetRoutingID());
    }
    ScriptCallResult r = helper->Invoke(args, holder, as_constructor);
    out.value = r.value;
    out.threw = r.threw;
    out.error_text = r.error_text;
    return out;
}

}  // namespace PEXA
