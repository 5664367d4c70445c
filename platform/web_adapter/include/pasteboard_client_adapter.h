// The system pasteboard: records of text, HTML and images.
#ifndef MIVO_PEXA_PASTEBOARD_CLIENT_ADAPTER_H
#define MIVO_PEXA_PASTEBOARD_CLIENT_ADAPTER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

enum class ClipBoardImageColorType : int32_t { COLOR_TYPE_RGBA_8888 = 0, COLOR_TYPE_BGRA_8888 = 1,
                                               COLOR_TYPE_UNKNOWN = 2 };
enum class ClipBoardImageAlphaType : int32_t { ALPHA_TYPE_UNKNOWN = 0, ALPHA_TYPE_OPAQUE = 1,
                                               ALPHA_TYPE_PREMULTIPLIED = 2, ALPHA_TYPE_POSTMULTIPLIED = 3 };

// A pixel map: rows of 32-bit pixels; data belongs to whoever filled it.
struct ClipBoardImageData {
    ClipBoardImageColorType colorType = ClipBoardImageColorType::COLOR_TYPE_RGBA_8888;
    ClipBoardImageAlphaType alphaType = ClipBoardImageAlphaType::ALPHA_TYPE_UNKNOWN;
    uint32_t* data = nullptr;
    size_t dataSize = 0;
    size_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
};

enum class CopyOptionMode : int32_t { NONE = 0, IN_APP = 1, LOCAL_DEVICE = 2, CROSS_DEVICE = 3 };

class PasteDataRecordAdapter;
using PasteRecordVector = std::vector<std::shared_ptr<PasteDataRecordAdapter>>;

// MIME types of NewRecord.
constexpr const char* MIMETYPE_HTML = "text/html";
constexpr const char* MIMETYPE_TEXT_PLAIN = "text/plain";
constexpr const char* MIMETYPE_PIXELMAP = "pixelMap";

class PasteDataRecordAdapter {
public:
    virtual ~PasteDataRecordAdapter() = default;
    // A new empty record of the MIME type ("pixelMap", "text/html",
    // "text/plain"); null for any other type.
    static std::shared_ptr<PasteDataRecordAdapter> NewRecord(const std::string& mimeType);
    virtual bool SetHtmlText(std::shared_ptr<std::string> htmlText) = 0;
    virtual bool SetPlainText(std::shared_ptr<std::string> plainText) = 0;
    // The pixels are encoded as PNG at once; false for an empty or
    // inconsistent image.
    virtual bool SetImgData(std::shared_ptr<ClipBoardImageData> imageData) = 0;
    virtual std::string GetMimeType() = 0;
    virtual std::shared_ptr<std::string> GetHtmlText() = 0;
    virtual std::shared_ptr<std::string> GetPlainText() = 0;
    // Decodes the stored PNG into imageData (RGBA, data owned by the record
    // until the next call); false without an image.
    virtual bool GetImgData(ClipBoardImageData& imageData) = 0;
    // The image as PNG bytes; empty without one.
    virtual std::string GetPngData() = 0;
    // Takes PNG bytes; false when they do not decode.
    virtual bool SetPngData(const std::string& png) = 0;
    bool SetHtml(std::shared_ptr<std::string> html) { return SetHtmlText(std::move(html)); }
    bool SetText(std::shared_ptr<std::string> text) { return SetPlainText(std::move(text)); }
    bool SetImage(std::shared_ptr<ClipBoardImageData> image) { return SetImgData(std::move(image)); }
    std::shared_ptr<std::string> GetHtml() { return GetHtmlText(); }
    std::shared_ptr<std::string> GetText() { return GetPlainText(); }
    bool GetImage(ClipBoardImageData& image) { return GetImgData(image); }
};

class PasteboardObserverAdapter {
public:
    virtual ~PasteboardObserverAdapter() = default;
    // On the pasteboard's notifier thread, after each change.
    virtual void OnPasteboardChanged() = 0;
};

class PasteBoardClientAdapter {
public:
    virtual ~PasteBoardClientAdapter() = default;
    // True and the records when the pasteboard holds any.
    virtual bool GetPasteData(PasteRecordVector& data) = 0;
    // Replaces the content (null records are dropped) and its copy option.
    virtual void SetPasteData(const PasteRecordVector& data,
                              CopyOptionMode copyOption = CopyOptionMode::CROSS_DEVICE) = 0;
    virtual bool HasPasteData() = 0;
    virtual void Clear() = 0;
    virtual CopyOptionMode GetCopyOption() = 0;
    virtual void AddPasteboardChangedObserver(std::shared_ptr<PasteboardObserverAdapter> callback) = 0;
    virtual void RemovePasteboardChangedObserver(std::shared_ptr<PasteboardObserverAdapter> callback) = 0;
    bool ReadRecords(PasteRecordVector& data) { return GetPasteData(data); }
    void WriteRecords(const PasteRecordVector& data, CopyOptionMode option) { SetPasteData(data, option); }
    bool HasContent() { return HasPasteData(); }
    void ClearContent() { Clear(); }
};

// PNG helpers shared by the records and the tests: false on any failure.
bool EncodePng(const uint8_t* rgba, int32_t width, int32_t height, size_t rowBytes, std::string& png);
bool DecodePng(const uint8_t* png, size_t size, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height);

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_PASTEBOARD_CLIENT_ADAPTER_H
