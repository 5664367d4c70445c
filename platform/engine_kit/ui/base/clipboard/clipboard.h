// The clipboard: one set of representations (plain text, HTML with its
// source URL, a bitmap) written together and read back by format. A
// platform derives from Clipboard; the kit's own (ClipboardNonBacked)
// keeps the data in the process.
#ifndef ENGINE_KIT_UI_BASE_CLIPBOARD_CLIPBOARD_H
#define ENGINE_KIT_UI_BASE_CLIPBOARD_CLIPBOARD_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/memory/shared_memory.h"
#include "ui/gfx/png_codec.h"

namespace ui {

enum class ClipboardBuffer { kCopyPaste, kSelection };

// MIME names of the formats.
struct ClipboardFormatType {
    static const char* PlainText() { return "text/plain"; }
    static const char* Html() { return "text/html"; }
    static const char* Png() { return "image/png"; }
    static const char* Url() { return "text/uri-list"; }
};

class ClipboardData {
public:
    enum Format : uint32_t { kText = 1, kHtml = 2, kBitmap = 0x20 };

    void set_text(std::string text) { text_ = std::move(text); format_ |= kText; }
    // HTML markup and the URL it came from (either sets the HTML format).
    void set_markup(std::string markup, std::string url = "")
    {
        markup_ = std::move(markup);
        url_ = std::move(url);
        format_ |= kHtml;
    }
    void set_bitmap(gfx::Bitmap bitmap) { bitmap_ = std::move(bitmap); format_ |= kBitmap; }
    const std::string& text() const { return text_; }
    const std::string& markup() const { return markup_; }
    const std::string& url() const { return url_; }
    const gfx::Bitmap& bitmap() const { return bitmap_; }
    uint32_t format() const { return format_; }

private:
    std::string text_, markup_, url_;
    gfx::Bitmap bitmap_;
    uint32_t format_ = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Renewed by every write and every clear.
    virtual base::UnguessableToken GetSequenceNumber(ClipboardBuffer buffer) const = 0;
    virtual bool IsFormatAvailable(const std::string& mime_type, ClipboardBuffer buffer) const = 0;
    virtual void Clear(ClipboardBuffer buffer) = 0;
    // MIME types present, in the order text, HTML, PNG.
    virtual std::vector<std::string> ReadAvailableTypes(ClipboardBuffer buffer) const = 0;
    // UTF-16; empty when there is no text. Invalid UTF-8 becomes U+FFFD.
    virtual std::u16string ReadText(ClipboardBuffer buffer) const = 0;
    // Markup (or the plain text inside "<span>" when there is no HTML), its
    // URL and the fragment bounds in UTF-16 units.
    virtual void ReadHTML(ClipboardBuffer buffer, std::u16string* markup, std::string* url, uint32_t* fragment_start,
                          uint32_t* fragment_end) const = 0;
    // The bitmap as PNG; empty when there is none.
    virtual std::vector<uint8_t> ReadPng(ClipboardBuffer buffer) const = 0;
    // Replaces the content with data (null clears).
    virtual void WriteData(ClipboardBuffer buffer, std::unique_ptr<ClipboardData> data) = 0;
};

// The kit's own clipboard, in the process. Thread safe.
class ClipboardNonBacked : public Clipboard {
public:
    ClipboardNonBacked();
    base::UnguessableToken GetSequenceNumber(ClipboardBuffer buffer) const override;
    bool IsFormatAvailable(const std::string& mime_type, ClipboardBuffer buffer) const override;
    void Clear(ClipboardBuffer buffer) override;
    std::vector<std::string> ReadAvailableTypes(ClipboardBuffer buffer) const override;
    std::u16string ReadText(ClipboardBuffer buffer) const override;
    void ReadHTML(ClipboardBuffer buffer, std::u16string* markup, std::string* url, uint32_t* fragment_start,
                  uint32_t* fragment_end) const override;
    std::vector<uint8_t> ReadPng(ClipboardBuffer buffer) const override;
    void WriteData(ClipboardBuffer buffer, std::unique_ptr<ClipboardData> data) override;

private:
    struct Slot {
        std::shared_ptr<const ClipboardData> data;
        base::UnguessableToken sequence;
    };
    Slot& SlotFor(ClipboardBuffer buffer) { return buffer == ClipboardBuffer::kSelection ? selection_ : copy_paste_; }
    const Slot& SlotFor(ClipboardBuffer buffer) const
    {
        return buffer == ClipboardBuffer::kSelection ? selection_ : copy_paste_;
    }
    std::shared_ptr<const ClipboardData> Data(ClipboardBuffer buffer) const;
    mutable std::mutex mutex_;
    Slot copy_paste_, selection_;
};

// Collects one write and commits it when it goes out of scope.
class ScopedClipboardWriter {
public:
    ScopedClipboardWriter(Clipboard* clipboard, ClipboardBuffer buffer)
        : clipboard_(clipboard), buffer_(buffer), data_(new ClipboardData)
    {
    }
    ~ScopedClipboardWriter()
    {
        if (data_->format() != 0) clipboard_->WriteData(buffer_, std::move(data_));
    }
    ScopedClipboardWriter(const ScopedClipboardWriter&) = delete;
    ScopedClipboardWriter& operator=(const ScopedClipboardWriter&) = delete;
    void WriteText(std::string text) { data_->set_text(std::move(text)); }
    void WriteHTML(std::string markup, std::string url = "") { data_->set_markup(std::move(markup), std::move(url)); }
    void WriteImage(gfx::Bitmap bitmap)
    {
        if (bitmap.IsValid()) data_->set_bitmap(std::move(bitmap));
    }

private:
    Clipboard* clipboard_;
    ClipboardBuffer buffer_;
    std::unique_ptr<ClipboardData> data_;
};

// UTF-8 to UTF-16; each invalid or overlong sequence becomes U+FFFD.
std::u16string UTF8ToUTF16(const std::string& text);

}  // namespace ui

#endif
