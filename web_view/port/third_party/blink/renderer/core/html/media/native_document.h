// The document of every load into a native-embed frame: a fixed structure
// (a viewport meta in the head, one <native> element filling the body)
// built once by a raw-data parser that ignores the bytes it is given.
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_HTML_MEDIA_NATIVE_DOCUMENT_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_CORE_HTML_MEDIA_NATIVE_DOCUMENT_H

#include <cstddef>
#include <memory>

#include "port/third_party/blink/renderer/core/dom/document_native.h"

namespace blink {

class HTMLNativeElement;
class NativeDocument;

class NativeDocumentParser {
public:
    explicit NativeDocumentParser(NativeDocument* document) : document_(document) {}
    // The bytes are ignored; the first call builds the structure.
    void AppendBytes(const char* data, size_t length);
    void Finish();
    void StopParsing() { stopped_ = true; }
    void Detach() { detached_ = true; }
    bool finished() const { return finished_; }

private:
    void CreateDocumentStructure();
    NativeDocument* document_;
    bool stopped_ = false;
    bool detached_ = false;
    bool structure_built_ = false;
    bool finished_ = false;
};

class NativeDocument : public Document {
public:
    // No-quirks mode, locked.
    explicit NativeDocument(LocalFrame* frame) : Document(frame) {}
    NativeDocumentParser* parser() { return &parser_; }
    bool InNoQuirksMode() const { return true; }
    bool IsCompatibilityModeLocked() const { return true; }
    // The <native> element the parser made, or null.
    HTMLNativeElement* native_element() const { return native_element_; }

    // A keydown whose target has a <native> element among its descendants
    // is marked handled, so no default key action (scrolling) runs.
    bool DispatchKeyDown(Element* target) override;

private:
    friend class NativeDocumentParser;
    NativeDocumentParser parser_ {this};
    HTMLNativeElement* native_element_ = nullptr;
};

}  // namespace blink

#endif
