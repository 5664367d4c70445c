// The clipboard on the platform pasteboard: a copy writes text, HTML and a
// bitmap into one paste record; a paste reads the records back as text,
// HTML or PNG. Other formats are not carried.
#ifndef MIVO_PORT_CLIPBOARD_MIVO_H
#define MIVO_PORT_CLIPBOARD_MIVO_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "pasteboard_client_adapter.h"
#include "ui/base/clipboard/clipboard.h"

namespace ui {

// A bitmap as the kit's raster hands it over: 32-bit pixels with their
// colour and alpha types.
struct PixelMapSource {
    enum class Color { kRGBA8888, kBGRA8888, kOther };
    enum class Alpha { kOpaque, kPremul, kUnpremul, kUnknown };
    Color color = Color::kBGRA8888;
    Alpha alpha = Alpha::kUnpremul;
    uint32_t* pixels = nullptr;
    size_t byte_size = 0;
    size_t row_bytes = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class ClipboardMIVO : public Clipboard {
public:
    ClipboardMIVO();
    ~ClipboardMIVO() override;

    base::UnguessableToken GetSequenceNumber(ClipboardBuffer buffer) const override;
    bool IsFormatAvailable(const std::string& mime_type, ClipboardBuffer buffer) const override;
    void Clear(ClipboardBuffer buffer) override;
    std::vector<std::string> ReadAvailableTypes(ClipboardBuffer buffer) const override;
    std::u16string ReadText(ClipboardBuffer buffer) const override;
    void ReadHTML(ClipboardBuffer buffer, std::u16string* markup, std::string* url, uint32_t* fragment_start,
                  uint32_t* fragment_end) const override;
    std::vector<uint8_t> ReadPng(ClipboardBuffer buffer) const override;
    // One batch of writes, committed at once.
    void WriteData(ClipboardBuffer buffer, std::unique_ptr<ClipboardData> data) override;

    // Writes that the kit's dispatcher routes here, gathered in the pending
    // data until CommitPendingData.
    void WriteText(const std::string& text, uint32_t write_option = 0);
    void WriteHTML(const std::string& markup, const std::string& url, uint32_t write_option = 0);
    void WriteBitmap(const gfx::Bitmap& bitmap);
    void CommitPendingData(const std::string& source_endpoint);
    // The endpoint of this process's last write; empty before one and after
    // a clear.
    std::string GetSource() const;

    // The image descriptor of a bitmap for a paste record (the pixels stay
    // the caller's).
    static std::shared_ptr<MIVO::Pexa::ClipBoardImageData> CreatePixelMapRecord(const PixelMapSource& bitmap);
    // The PNG of the first record holding an image in descriptor form;
    // empty when none converts.
    static std::vector<uint8_t> EncodeRecordImage(const MIVO::Pexa::ClipBoardImageData& image);

private:
    class Internal;
    std::shared_ptr<Internal> internal_;
};

}  // namespace ui

#endif
