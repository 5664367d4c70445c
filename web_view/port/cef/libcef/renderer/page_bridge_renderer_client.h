// The port's renderer side over the kit's page bridge: one script-object
// dispatcher and one injected-script object per frame, the browser's
// messages to them, the page's wrapper reads and calls through the wrappers
// the dispatcher made, and the document-start and document-end runs.
// Renderer thread.
#ifndef MIVO_PORT_PAGE_BRIDGE_RENDERER_CLIENT_H
#define MIVO_PORT_PAGE_BRIDGE_RENDERER_CLIENT_H

#include <map>
#include <memory>

#include "kit/page_bridge.h"
#include "port/js_injection/js_communication.h"

namespace PEXA {

class MvGinJavascriptBridgeDispatcher;

class PageBridgeRendererClient : public cef_kit::PageBridgeClient {
public:
    void RenderFrameCreated(content::RenderFrame* frame) override;
    void RenderFrameDeleted(content::RenderFrame* frame) override;
    void DidClearWindowObject(content::RenderFrame* frame) override;
    void OnMessageReceived(content::RenderFrame* frame, const IPC::Message& message) override;
    bool HasMethod(content::RenderFrame* frame, void* wrapper, const std::string& name) override;
    std::vector<std::string> MethodNames(content::RenderFrame* frame, void* wrapper) override;
    cef_kit::PageCallResult Invoke(content::RenderFrame* frame, void* wrapper, const std::string& name,
                                   const std::vector<v8::ValueRef>& args, v8::ValueRef holder,
                                   bool as_constructor) override;
    void OnAssociatedMessage(content::RenderFrame* frame, const std::string& interface_name,
                             const mojo::Message& message) override;
    void RunScriptsAtDocumentStart(content::RenderFrame* frame) override;
    void RunScriptsAtDocumentEnd(content::RenderFrame* frame) override;
    bool HasDocumentEndScripts(content::RenderFrame* frame) override;
    bool HasDocumentScripts(content::RenderFrame* frame) override;
    bool HasDocumentStartWork(content::RenderFrame* frame) override;

private:
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> DispatcherOf(content::RenderFrame* frame);
    std::map<content::RenderFrame*, std::shared_ptr<MvGinJavascriptBridgeDispatcher>> dispatchers_;
    std::map<content::RenderFrame*, std::unique_ptr<js_injection::JsCommunication>> injections_;
};

}  // namespace PEXA

#endif
