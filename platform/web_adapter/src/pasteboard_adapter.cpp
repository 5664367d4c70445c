/*
 * Implements an in-process clipboard together with the PNG coding its images need. A record holds
 * HTML, plain text and an image; the image is kept as PNG bytes, encoded from raw pixels when it
 * is set and decoded again when pixels are asked for. The client holds the current list of records
 * and a copy option, and each change posts a task to a notifier thread that calls the observers.
 * Records and client each have their own mutex, and observers are called with the client's
 * released.
 */
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <mutex>

#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "worker.h"

namespace MIVO {
namespace Pexa {

namespace {

// Decoded images larger than this are refused (a hostile PNG header can
// claim any size).
constexpr uint64_t MAX_IMAGE_PIXELS = 64ULL * 1024 * 1024;

struct PngWriteTarget {
    std::string* out;
};

// libpng hands over the encoded stream in pieces; each is appended to the caller's string.
void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* target = static_cast<PngWriteTarget*>(png_get_io_ptr(png));
    target->out->append(reinterpret_cast<const char*>(data), length);
}

// The output lives in memory, so there is nothing to flush. A null flush function would make
// libpng fall back to its stdio version, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

struct PngReadSource {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<PngReadSource*>(png_get_io_ptr(png));
    // offset never exceeds size, so the subtraction cannot wrap. png_error does not return, which
    // keeps the copy below from running past the input.
    if (length > source->size - source->offset) {
        png_error(png, "truncated");
    }
    std::memcpy(data, source->data + source->offset, length);
    source->offset += length;
}

void PngWarning(png_structp, png_const_charp) {}

// Damaged input is a result, not a line on stderr.
void PngError(png_structp png, png_const_charp)
{
    // libpng requires that an error handler does not return. The value 1 makes setjmp come back
    // nonzero, which leads into the cleanup branch of EncodePng or DecodePng.
    png_longjmp(png, 1);
}

}  // namespace

// Takes straight-alpha RGBA rows that may be padded: rowBytes is the distance between rows, and
// only width * 4 bytes of each are encoded. On failure png keeps its old content.
bool EncodePng(const uint8_t* rgba, int32_t width, int32_t height, size_t rowBytes, std::string& png)
{
    if (rgba == nullptr || width <= 0 || height <= 0 || rowBytes < static_cast<size_t>(width) * 4 ||
        static_cast<uint64_t>(width) * height > MAX_IMAGE_PIXELS) {
        return false;
    }
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (writer == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(writer);
    // Declared before setjmp because a longjmp runs no destructors: objects with destructors must
    // not be created between the jump's target and its source.
    std::string out;
    PngWriteTarget target {&out};
    // Reached a second time, with a nonzero result, when any libpng call below fails.
    if (info == nullptr || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, &target, PngWrite, PngFlush);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    for (int32_t row = 0; row < height; ++row) {
        png_write_row(writer, const_cast<png_bytep>(rgba + static_cast<size_t>(row) * rowBytes));
    }
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    png.swap(out);
    return true;
}

// Decodes the whole stream to tightly packed 8-bit RGBA. The outputs are set only at the very end,
// so truncated or damaged input leaves them as they were.
bool DecodePng(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height)
{
    // The signature is 8 bytes long, so shorter input must be refused before it is compared.
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return false;
    }
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (reader == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(reader);
    PngReadSource source {data, size, 0};
    // Both vectors stand before setjmp for the same reason as out in EncodePng; they are filled
    // later.
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    if (info == nullptr || setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    png_set_read_fn(reader, &source, PngRead);
    // Wider or taller images make png_read_info fail. The area test is still needed: 16384 x 16384
    // is four times MAX_IMAGE_PIXELS, while 8192 x 8192 just fits.
    png_set_user_limits(reader, 16384, 16384);
    png_read_info(reader, info);
    png_uint_32 w = png_get_image_width(reader, info);
    png_uint_32 h = png_get_image_height(reader, info);
    if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > MAX_IMAGE_PIXELS) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    // Every PNG becomes 8-bit RGBA.
    png_set_expand(reader);
    // 16-bit channels are cut to 8 bits, grey becomes RGB, and images without alpha get an opaque
    // 0xFF after the colour bytes.
    png_set_strip_16(reader);
    png_set_gray_to_rgb(reader);
    png_set_add_alpha(reader, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(reader);
    png_read_update_info(reader, info);
    // After the update libpng reports the row size of the converted format. The buffer below is
    // sized for w * 4 bytes a row, so any other size would make it write outside its rows.
    if (png_get_rowbytes(reader, info) != static_cast<size_t>(w) * 4) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    pixels.resize(static_cast<size_t>(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 row = 0; row < h; ++row) {
        rows[row] = pixels.data() + static_cast<size_t>(row) * w * 4;
    }
    // Needs all row pointers at once, since an interlaced image visits every row in several
    // passes.
    png_read_image(reader, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixel data is refused too.
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    rgba.swap(pixels);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

namespace {

// One clipboard entry. The setters do not check the kind of content against mimeType_, and setting
// one kind leaves the others in place. Text is held by shared pointer: setter, record and getter
// all refer to the same string object.
class PasteDataRecordAdapterImpl : public PasteDataRecordAdapter {
public:
    explicit PasteDataRecordAdapterImpl(std::string mimeType) : mimeType_(std::move(mimeType)) {}

    bool SetHtmlText(std::shared_ptr<std::string> htmlText) override
    {
        if (htmlText == nullptr) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        html_ = std::move(htmlText);
        return true;
    }

    bool SetPlainText(std::shared_ptr<std::string> plainText) override
    {
        if (plainText == nullptr) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = std::move(plainText);
        return true;
    }

    bool SetImgData(std::shared_ptr<ClipBoardImageData> imageData) override
    {
        // Each row must hold its pixels and the buffer must hold every row with its padding: width
        // 2, height 3 and rowBytes 16 need 48 bytes.
        if (imageData == nullptr || imageData->data == nullptr || imageData->width <= 0 ||
            imageData->height <= 0 || imageData->rowBytes < static_cast<size_t>(imageData->width) * 4 ||
            imageData->dataSize < imageData->rowBytes * static_cast<size_t>(imageData->height)) {
            return false;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(imageData->data);
        std::vector<uint8_t> converted;
        size_t rowBytes = imageData->rowBytes;
        if (imageData->colorType == ClipBoardImageColorType::COLOR_TYPE_BGRA_8888) {
            // The swap is done on a copy, so the caller's pixels stay unchanged. The copy keeps
            // the padding, so rowBytes remains valid for it.
            converted.assign(bytes, bytes + imageData->rowBytes * imageData->height);
            for (int32_t row = 0; row < imageData->height; ++row) {
                uint8_t* line = converted.data() + row * rowBytes;
                for (int32_t x = 0; x < imageData->width; ++x) {
                    // Exchanges blue and red: the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
                    std::swap(line[x * 4], line[x * 4 + 2]);
                }
            }
            bytes = converted.data();
        } else if (imageData->colorType != ClipBoardImageColorType::COLOR_TYPE_RGBA_8888) {
            return false;
        }
        // PNG keeps straight alpha: premultiplied pixels are divided out.
        if (imageData->alphaType == ClipBoardImageAlphaType::ALPHA_TYPE_PREMULTIPLIED) {
            // A copy made for the BGRA swap is reused; RGBA input is copied here for the first
            // time.
            if (converted.empty()) {
                converted.assign(bytes, bytes + imageData->rowBytes * imageData->height);
            }
            for (int32_t row = 0; row < imageData->height; ++row) {
                uint8_t* line = converted.data() + row * rowBytes;
                for (int32_t x = 0; x < imageData->width; ++x) {
                    uint8_t* pixel = line + x * 4;
                    uint32_t alpha = pixel[3];
                    // Alpha 0 would divide by zero and alpha 255 changes nothing, so both skip the
                    // loop.
                    for (int c = 0; alpha != 0 && alpha != 255 && c < 3; ++c) {
                        // Rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
                        // colour above its alpha is not valid premultiplied data and is capped, as
                        // 200 at alpha 100 would give 510.
                        pixel[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (pixel[c] * 255 + alpha / 2) / alpha));
                    }
                }
            }
            bytes = converted.data();
        }
        std::string png;
        if (!EncodePng(bytes, imageData->width, imageData->height, rowBytes, png)) {
            return false;
        }
        // Conversion and encoding work on locals, so the lock covers just the replacement, and a
        // failed encode keeps the previous image.
        std::lock_guard<std::mutex> lock(mutex_);
        png_ = std::move(png);
        return true;
    }

    std::string GetMimeType() override { return mimeType_; }

    std::shared_ptr<std::string> GetHtmlText() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return html_;
    }

    std::shared_ptr<std::string> GetPlainText() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

    // The pixels handed out belong to the record: imageData.data points into pixels_ and holds
    // until the next successful call or the end of the record. On failure imageData is not
    // changed.
    bool GetImgData(ClipBoardImageData& imageData) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (png_.empty()) {
            return false;
        }
        std::vector<uint8_t> rgba;
        int32_t width = 0;
        int32_t height = 0;
        if (!DecodePng(reinterpret_cast<const uint8_t*>(png_.data()), png_.size(), rgba, width, height)) {
            return false;
        }
        pixels_.assign(rgba.size() / 4, 0);
        // A byte copy keeps the order R, G, B, A in memory whatever the byte order of the machine.
        std::memcpy(pixels_.data(), rgba.data(), rgba.size());
        imageData.colorType = ClipBoardImageColorType::COLOR_TYPE_RGBA_8888;
        // Decoded PNG pixels carry straight alpha.
        imageData.alphaType = ClipBoardImageAlphaType::ALPHA_TYPE_POSTMULTIPLIED;
        imageData.data = pixels_.data();
        imageData.dataSize = rgba.size();
        imageData.rowBytes = static_cast<size_t>(width) * 4;
        imageData.width = width;
        imageData.height = height;
        return true;
    }

    std::string GetPngData() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return png_;
    }

    bool SetPngData(const std::string& png) override
    {
        // The full decode only proves that the data is a readable PNG; the pixels are dropped and
        // the original bytes are stored.
        std::vector<uint8_t> rgba;
        int32_t width = 0;
        int32_t height = 0;
        if (!DecodePng(reinterpret_cast<const uint8_t*>(png.data()), png.size(), rgba, width, height)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        png_ = png;
        return true;
    }

private:
    const std::string mimeType_;
    std::mutex mutex_;
    std::shared_ptr<std::string> html_;
    std::shared_ptr<std::string> text_;
    std::string png_;
    std::vector<uint32_t> pixels_;
};

// The pasteboard of this process. Observers hear changes on the notifier
// thread, in the order of the changes.
class PasteBoardClientAdapterImpl : public PasteBoardClientAdapter {
public:
    PasteBoardClientAdapterImpl() : notifier_("web_paste_notify") {}

    bool GetPasteData(PasteRecordVector& data) override
    {
        if (Hooks::ShouldFail("pasteboard.read")) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (records_.empty()) {
            return false;
        }
        // The list is copied but the records are shared, so a later change to a record shows on
        // both sides.
        data = records_;
        return true;
    }

    // Replaces the whole content. Null records are dropped, so readers need no check of their own.
    // Unlike Clear on an empty board, setting an empty list still notifies.
    void SetPasteData(const PasteRecordVector& data, CopyOptionMode copyOption) override
    {
        PasteRecordVector kept;
        for (const auto& record : data) {
            if (record != nullptr) {
                kept.push_back(record);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            records_ = kept;
            copyOption_ = copyOption;
        }
        NotifyChanged();
    }

    bool HasPasteData() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !records_.empty();
    }

    void Clear() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Clearing an empty board is not a change, so no observer is called.
            if (records_.empty()) {
                return;
            }
            records_.clear();
            copyOption_ = CopyOptionMode::CROSS_DEVICE;
        }
        NotifyChanged();
    }

    CopyOptionMode GetCopyOption() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return copyOption_;
    }

    void AddPasteboardChangedObserver(std::shared_ptr<PasteboardObserverAdapter> callback) override
    {
        if (callback == nullptr) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(observers_.begin(), observers_.end(), callback) == observers_.end()) {
            observers_.push_back(callback);
        }
    }

    // A notification in progress has its own copy of the list, so an observer may still be called
    // once after its removal.
    void RemovePasteboardChangedObserver(std::shared_ptr<PasteboardObserverAdapter> callback) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observers_.erase(std::remove(observers_.begin(), observers_.end(), callback), observers_.end());
    }

private:
    // The observer list is read when the task runs, not when the change happens. The calls are
    // made without mutex_, so an observer can read the pasteboard from inside its callback.
    void NotifyChanged()
    {
        notifier_.Post([this] {
            std::vector<std::shared_ptr<PasteboardObserverAdapter>> observers;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                observers = observers_;
            }
            for (auto& observer : observers) {
                observer->OnPasteboardChanged();
            }
        });
    }

    std::mutex mutex_;
    PasteRecordVector records_;
    CopyOptionMode copyOption_ = CopyOptionMode::CROSS_DEVICE;
    std::vector<std::shared_ptr<PasteboardObserverAdapter>> observers_;
    // Declared last and so destroyed first, while the members its tasks use still exist.
    TaskThread notifier_;
};

}  // namespace

// Supports exactly three types; any other type, or a failed allocation, gives nullptr instead of
// an exception.
std::shared_ptr<PasteDataRecordAdapter> PasteDataRecordAdapter::NewRecord(const std::string& mimeType)
{
    if (mimeType != MIMETYPE_HTML && mimeType != MIMETYPE_TEXT_PLAIN && mimeType != MIMETYPE_PIXELMAP) {
        return nullptr;
    }
    try {
        return std::make_shared<PasteDataRecordAdapterImpl>(mimeType);
    } catch (...) {
        return nullptr;
    }
}

// Created on first use and never deleted, so observers and the notifier thread meet no destructor
// at process exit.
PasteBoardClientAdapter* PasteBoardInstance()
{
    static PasteBoardClientAdapterImpl* instance = new PasteBoardClientAdapterImpl();
    return instance;
}

}  // namespace Pexa
}  // namespace MIVO
