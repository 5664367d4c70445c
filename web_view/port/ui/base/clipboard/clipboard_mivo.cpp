/*
 * Reads from and writes to the platform's pasteboard. Text and markup reads use a snapshot of its
 * records, which is fetched again once a change notice or an earlier read has marked it stale;
 * image reads fetch the records anew. Writes gather in a pending slot shared by the whole process
 * and guarded by a mutex, until CommitPendingData moves the batch out and Publish sends it as a
 * single record. Publishing or clearing also renews the sequence token, by which callers can
 * notice the change.
 */
#include "port/ui/base/clipboard/clipboard_mivo.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/logging.h"
#include "mivo_adapter_helper.h"

namespace ui {

using MIVO::Pexa::ClipBoardImageAlphaType;
using MIVO::Pexa::ClipBoardImageColorType;
using MIVO::Pexa::ClipBoardImageData;
using MIVO::Pexa::PasteBoardClientAdapter;
using MIVO::Pexa::PasteDataRecordAdapter;
using MIVO::Pexa::PasteRecordVector;

namespace {

// Single bits, so the kinds found in a record can be combined and tested with a mask: text and
// image give 1 + 32 = 33, and 33 masked with 2 is 0, meaning no markup.
enum RecordKind : uint32_t { kKindText = 1, kKindHtml = 2, kKindImage = 32 };

// Callers check the result for null and carry on without a pasteboard.
PasteBoardClientAdapter* Pasteboard() { return MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetPasteBoard(); }

// One record's text is shared as it is; a second one is joined to a copy.
void Append(std::shared_ptr<std::string>* joined, std::shared_ptr<std::string> part)
{
    // Skipping null parts keeps the joined string null when no record has the type, which ReadText
    // and ReadHTML tell apart from text that is present.
    if (!part) return;
    if (!*joined) {
        *joined = std::move(part);
        return;
    }
    // The first string still belongs to its record as well, so appending in place would change the
    // record's own text.
    auto copy = std::make_shared<std::string>(**joined);
    copy->append(*part);
    *joined = std::move(copy);
}

// The records of one pasteboard read, with their markup and text each joined in record order and
// without a separator: records holding ab and cd give abcd.
struct PasteDataSnapshot {
    PasteRecordVector records;
    std::shared_ptr<std::string> html;
    std::shared_ptr<std::string> text;

    explicit PasteDataSnapshot(const PasteRecordVector& from) : records(from)
    {
        for (const auto& record : records) {
            if (!record) continue;
            Append(&html, record->GetHtml());
            Append(&text, record->GetText());
        }
    }
};

// Where the current batch of writes gathers until it is committed.
std::mutex g_pending_mutex;
// The option given by the latest text or markup write of the batch; a commit takes it and sets it
// back to 0.
uint32_t g_pending_option = 0;
// The slot is shared by all ClipboardMIVO objects. Callers must hold g_pending_mutex while they
// use the returned reference.
std::unique_ptr<ClipboardData>& PendingSlot()
{
    static std::unique_ptr<ClipboardData> pending;
    return pending;
}

// Creates the batch on first use, so text, markup and bitmap writes before a commit land in the
// same object. The caller must hold g_pending_mutex.
ClipboardData& Pending()
{
    std::unique_ptr<ClipboardData>& slot = PendingSlot();
    if (!slot) slot = std::make_unique<ClipboardData>();
    return *slot;
}

}  // namespace

// Holds the clipboard's state apart from ClipboardMIVO, in a shared object, so that the
// pasteboard's observer can refer to it weakly.
class ClipboardMIVO::Internal : public std::enable_shared_from_this<Internal> {
public:
    enum State { kStale = 0, kFresh = 1 };

    // Marks the snapshot stale when the pasteboard changes. The weak reference makes a notice that
    // arrives after the clipboard is gone do nothing.
    class ChangeObserver : public MIVO::Pexa::PasteboardObserverAdapter {
    public:
        explicit ChangeObserver(std::weak_ptr<Internal> internal) : internal_(std::move(internal)) {}
        void OnPasteboardChanged() override
        {
            LOG(ERROR) << "Inform Clipboard Changed";
            if (auto internal = internal_.lock()) internal->SetClipboardState(kStale);
        }

    private:
        std::weak_ptr<Internal> internal_;
    };

    // Kept out of the constructor because weak_from_this gives an empty pointer until a shared_ptr
    // owns the object.
    void Start()
    {
        observer_ = std::make_shared<ChangeObserver>(weak_from_this());
        if (PasteBoardClientAdapter* pasteboard = Pasteboard()) pasteboard->AddPasteboardChangedObserver(observer_);
    }

    ~Internal()
    {
        if (PasteBoardClientAdapter* pasteboard = Pasteboard()) pasteboard->RemovePasteboardChangedObserver(observer_);
    }

    // Any thread: the pasteboard's notifier marks the snapshot stale.
    void SetClipboardState(State state) { state_.store(state); }

    // Makes the snapshot current unless it is still fresh. After a failed read the state stays
    // stale, so the next call tries again.
    void UpdateClipboardData()
    {
        if (state_.load() == kFresh) {
            LOG(ERROR) << "No need to update Clipboard";
            return;
        }
        // Dropped before the read, so a failure leaves no snapshot rather than old content.
        snapshot_.reset();
        PasteRecordVector records;
        PasteBoardClientAdapter* pasteboard = Pasteboard();
        if (pasteboard && pasteboard->ReadRecords(records)) {
            state_.store(kFresh);
            snapshot_ = std::make_shared<PasteDataSnapshot>(records);
        } else {
            LOG(ERROR) << "UpdateClipboardData Failed";
        }
    }

    bool HasRecordKind(uint32_t mask)
    {
        UpdateClipboardData();
        // The first record alone decides which kinds are reported, while the joined text and
        // markup cover all records.
        if (!snapshot_ || snapshot_->records.empty() || !snapshot_->records.front()) return false;
        const auto& first = snapshot_->records.front();
        uint32_t kinds = 0;
        if (first->GetHtml()) kinds |= kKindHtml;
        if (first->GetText()) kinds |= kKindText;
        ClipBoardImageData image;
        if (first->GetImage(image)) kinds |= kKindImage;
        return (kinds & mask) != 0;
    }

    // Sends the batch to the pasteboard as one record that carries each format present. The data
    // must not be null, and write_option_ must be set beforehand, as CommitPendingData does.
    void Publish(std::unique_ptr<ClipboardData> data)
    {
        std::shared_ptr<ClipboardData> previous = std::move(current_);
        current_ = std::move(data);
        std::shared_ptr<PasteDataRecordAdapter> record = PasteDataRecordAdapter::NewRecord(MIVO::Pexa::MIMETYPE_HTML);
        if (record) {
            if (current_->format() & ClipboardData::kHtml) {
                // The record gets its own copy of the string, independent of current_.
                if (record->SetHtml(std::make_shared<std::string>(current_->markup())))
                    LOG(INFO) << "set html to record success";
                else
                    LOG(ERROR) << "set html to record failed";
            }
            if (current_->format() & ClipboardData::kText) {
                if (record->SetText(std::make_shared<std::string>(current_->text())))
                    LOG(INFO) << "set text to record success";
                else
                    LOG(ERROR) << "set text to record failed";
            }
            if ((current_->format() & ClipboardData::kBitmap) && current_->bitmap().IsValid()) {
                const gfx::Bitmap& bitmap = current_->bitmap();
                PixelMapSource source;
                source.color = PixelMapSource::Color::kBGRA8888;
                // Declared as straight alpha, so EncodeRecordImage takes the colours unchanged
                // when the image is pasted back.
                source.alpha = PixelMapSource::Alpha::kUnpremul;
                // Points into the bitmap held by current_ without copying, so current_ has to stay
                // in place while the record is filled. The cast is needed because the field is not
                // const.
                source.pixels = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(bitmap.pixels.data()));
                source.byte_size = bitmap.pixels.size();
                // The rows are packed without padding: a width of 100 gives 400 bytes.
                source.row_bytes = static_cast<size_t>(bitmap.width) * 4;
                source.width = bitmap.width;
                source.height = bitmap.height;
                if (record->SetImage(CreatePixelMapRecord(source)))
                    LOG(INFO) << "set image to record success";
                else
                    LOG(ERROR) << "set image to record failed";
            }
        }
        PasteBoardClientAdapter* pasteboard = Pasteboard();
        if (pasteboard) {
            PasteRecordVector records;
            // If no record could be made, an empty list is still written.
            if (record) records.push_back(record);
            pasteboard->WriteRecords(records, static_cast<MIVO::Pexa::CopyOptionMode>(write_option_));
        }
        // Renewed even without a pasteboard, since current_ has changed in either case.
        sequence_ = base::UnguessableToken::Create();
    }

    void Clear()
    {
        sequence_ = base::UnguessableToken::Create();
        // With no current data, GetSource returns an empty string.
        current_.reset();
        if (PasteBoardClientAdapter* pasteboard = Pasteboard()) pasteboard->ClearContent();
    }

    std::atomic<int> state_ {kStale};
    // A refresh puts a new object here instead of editing the old one, so a reader that copied the
    // pointer keeps a consistent view.
    std::shared_ptr<PasteDataSnapshot> snapshot_;
    // What this clipboard last published, not what another application wrote; null before the
    // first publish and after Clear.
    std::shared_ptr<ClipboardData> current_;
    std::string source_;
    uint32_t write_option_ = 0;
    base::UnguessableToken sequence_ = base::UnguessableToken::Create();
    std::shared_ptr<ChangeObserver> observer_;
};

// Start has to follow make_shared, because the observer needs a weak reference to an object that
// is already owned.
ClipboardMIVO::ClipboardMIVO() : internal_(std::make_shared<Internal>()) { internal_->Start(); }

ClipboardMIVO::~ClipboardMIVO() = default;

base::UnguessableToken ClipboardMIVO::GetSequenceNumber(ClipboardBuffer) const { return internal_->sequence_; }

bool ClipboardMIVO::IsFormatAvailable(const std::string& mime_type, ClipboardBuffer) const
{
    // A URL has no record kind of its own and counts as plain text.
    if (mime_type == ClipboardFormatType::PlainText() || mime_type == ClipboardFormatType::Url())
        return internal_->HasRecordKind(kKindText);
    if (mime_type == ClipboardFormatType::Html()) return internal_->HasRecordKind(kKindHtml);
    if (mime_type == ClipboardFormatType::Png()) return internal_->HasRecordKind(kKindImage);
    // Web smart paste and custom formats are never written here.
    return false;
}

void ClipboardMIVO::Clear(ClipboardBuffer) { internal_->Clear(); }

std::vector<std::string> ClipboardMIVO::ReadAvailableTypes(ClipboardBuffer buffer) const
{
    std::vector<std::string> types;
    // The first check may fetch the snapshot; the following ones reuse it as long as it stays
    // fresh. The result is ordered text, markup, image.
    for (const char* type : {ClipboardFormatType::PlainText(), ClipboardFormatType::Html(), ClipboardFormatType::Png()})
        if (IsFormatAvailable(type, buffer)) types.push_back(type);
    return types;
}

std::u16string ClipboardMIVO::ReadText(ClipboardBuffer) const
{
    internal_->UpdateClipboardData();
    // Marking it stale makes the next query read the pasteboard again. The snapshot itself remains
    // and is used below.
    internal_->SetClipboardState(Internal::kStale);
    std::shared_ptr<PasteDataSnapshot> snapshot = internal_->snapshot_;
    if (!snapshot || !snapshot->text) return std::u16string();
    return UTF8ToUTF16(*snapshot->text);
}

void ClipboardMIVO::ReadHTML(ClipboardBuffer, std::u16string* markup, std::string* url, uint32_t* fragment_start,
                             uint32_t* fragment_end) const
{
    // The outputs are emptied first, so the early returns below leave no markup and a fragment
    // from 0 to 0. Only url may be null.
    markup->clear();
    if (url) url->clear();
    *fragment_start = 0;
    *fragment_end = 0;
    internal_->UpdateClipboardData();
    internal_->SetClipboardState(Internal::kStale);
    std::shared_ptr<PasteDataSnapshot> snapshot = internal_->snapshot_;
    if (!snapshot) return;
    // Markup is preferred; plain text is otherwise wrapped in a span element. The text hi then
    // gives 6 + 2 + 7 = 15 UTF-16 units, and the fragment ends at 15.
    if (snapshot->html) {
        *markup = UTF8ToUTF16(*snapshot->html);
    } else if (snapshot->text) {
        *markup = UTF8ToUTF16("<span>" + *snapshot->text + "</span>");
    } else {
        return;
    }
    *fragment_end = static_cast<uint32_t>(markup->size());
}

// Converts a pasteboard image to tightly packed BGRA with straight alpha and encodes it as PNG. An
// image that it cannot interpret gives an empty result.
std::vector<uint8_t> ClipboardMIVO::EncodeRecordImage(const ClipBoardImageData& image)
{
    // The last row needs no padding: with a width of 10, a height of 3 and 48 bytes per row, 48 *
    // 2 + 40 = 136 bytes are enough. The limit of 8192 per side caps the output bitmap at
    // 268435456 bytes.
    if (!image.data || image.width <= 0 || image.height <= 0 || image.width > 8192 || image.height > 8192 ||
        image.rowBytes < static_cast<size_t>(image.width) * 4 ||
        image.dataSize < image.rowBytes * static_cast<size_t>(image.height - 1) + static_cast<size_t>(image.width) * 4)
        return {};
    bool bgra = image.colorType == ClipBoardImageColorType::COLOR_TYPE_BGRA_8888;
    if (!bgra && image.colorType != ClipBoardImageColorType::COLOR_TYPE_RGBA_8888) return {};
    ClipBoardImageAlphaType alpha = image.alphaType;
    // Without a known alpha type the colours could not be interpreted, so such images are refused.
    if (alpha != ClipBoardImageAlphaType::ALPHA_TYPE_OPAQUE && alpha != ClipBoardImageAlphaType::ALPHA_TYPE_PREMULTIPLIED &&
        alpha != ClipBoardImageAlphaType::ALPHA_TYPE_POSTMULTIPLIED)
        return {};
    gfx::Bitmap bitmap;
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
    const auto* rows = reinterpret_cast<const uint8_t*>(image.data);
    for (int32_t y = 0; y < image.height; ++y) {
        // The input advances by its own row size and the output by width times 4, which drops any
        // padding.
        const uint8_t* in = rows + image.rowBytes * static_cast<size_t>(y);
        uint8_t* out = bitmap.pixels.data() + static_cast<size_t>(y) * image.width * 4;
        for (int32_t x = 0; x < image.width; ++x, in += 4, out += 4) {
            // Red and blue trade places for RGBA input, so the output order is always blue, green,
            // red, alpha.
            uint8_t b = bgra ? in[0] : in[2], g = in[1], r = bgra ? in[2] : in[0], a = in[3];
            if (alpha == ClipBoardImageAlphaType::ALPHA_TYPE_OPAQUE) {
                // The alpha byte of an opaque image carries no meaning and may hold anything.
                a = 255;
            } else if (alpha == ClipBoardImageAlphaType::ALPHA_TYPE_PREMULTIPLIED && a != 0 && a != 255) {
                // Undoes the premultiplication with rounding: c = 64 and a = 128 give (16320 + 64)
                // / 128 = 128. A colour above its alpha, such as 200 with 100, would give 510 and
                // is held at 255. Alpha 0 is left out because it would divide by zero, and 255
                // because nothing would change.
                auto straight = [a](uint8_t c) { return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a)); };
                b = straight(b);
                g = straight(g);
                r = straight(r);
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out[3] = a;
        }
    }
    std::vector<uint8_t> png;
    if (!gfx::PNGCodec::Encode(bitmap, &png)) return {};
    return png;
}

std::vector<uint8_t> ClipboardMIVO::ReadPng(ClipboardBuffer) const
{
    LOG(INFO) << "start read image";
    // This looks at the first record only, so an image found solely in a later record is not read.
    if (!internal_->HasRecordKind(kKindImage)) {
        LOG(ERROR) << "no bitMap format in pasteboard";
        internal_->SetClipboardState(Internal::kStale);
        return {};
    }
    internal_->SetClipboardState(Internal::kStale);
    PasteRecordVector records;
    PasteBoardClientAdapter* pasteboard = Pasteboard();
    // Goes through all records of a new read and returns the first image that encodes; one that
    // fails does not end the search.
    if (pasteboard && pasteboard->ReadRecords(records)) {
        for (const auto& record : records) {
            ClipBoardImageData image;
            if (!record || !record->GetImage(image)) continue;
            std::vector<uint8_t> png = EncodeRecordImage(image);
            if (png.empty()) {
                LOG(ERROR) << "installPixels failed";
                continue;
            }
            return png;
        }
    }
    LOG(ERROR) << "get image from pasteboard failed";
    return {};
}

void ClipboardMIVO::WriteData(ClipboardBuffer, std::unique_ptr<ClipboardData> data)
{
    // Null data means clear, and a batch still pending is left untouched.
    if (!data) {
        internal_->Clear();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_pending_mutex);
        // Replaces whatever earlier writes had gathered in the slot.
        PendingSlot() = std::move(data);
    }
    // Called after the guard's scope has ended, because CommitPendingData locks the same
    // non-recursive mutex. The source from the last commit is kept.
    CommitPendingData(internal_->source_);
}

// Adds text to the pending batch; nothing reaches the pasteboard before CommitPendingData. The
// same holds for WriteHTML and WriteBitmap.
void ClipboardMIVO::WriteText(const std::string& text, uint32_t write_option)
{
    std::lock_guard<std::mutex> guard(g_pending_mutex);
    Pending().set_text(text);
    g_pending_option = write_option;
}

void ClipboardMIVO::WriteHTML(const std::string& markup, const std::string& url, uint32_t write_option)
{
    std::lock_guard<std::mutex> guard(g_pending_mutex);
    Pending().set_markup(markup, url);
    g_pending_option = write_option;
}

void ClipboardMIVO::WriteBitmap(const gfx::Bitmap& bitmap)
{
    std::lock_guard<std::mutex> guard(g_pending_mutex);
    // Takes no write option, so the one set by a text or markup write in the same batch stays in
    // force.
    Pending().set_bitmap(bitmap);
}

void ClipboardMIVO::CommitPendingData(const std::string& source_endpoint)
{
    std::unique_ptr<ClipboardData> data;
    {
        std::lock_guard<std::mutex> guard(g_pending_mutex);
        // Moving the data out leaves the slot null, so the next write begins a new batch.
        data = std::move(PendingSlot());
        internal_->write_option_ = g_pending_option;
        g_pending_option = 0;
    }
    // Publish needs an object, so a commit without writes publishes an empty one, which replaces
    // the earlier current_.
    if (!data) data = std::make_unique<ClipboardData>();
    internal_->source_ = source_endpoint;
    // Runs without the mutex, so calls into the pasteboard do not hold up writers of the next
    // batch.
    internal_->Publish(std::move(data));
}

std::string ClipboardMIVO::GetSource() const { return internal_->current_ ? internal_->source_ : std::string(); }

// Describes the bitmap in the pasteboard's terms without checking sizes or touching pixels;
// unlisted colour or alpha values become the unknown types, which EncodeRecordImage refuses.
std::shared_ptr<ClipBoardImageData> ClipboardMIVO::CreatePixelMapRecord(const PixelMapSource& bitmap)
{
    auto image = std::make_shared<ClipBoardImageData>();
    switch (bitmap.color) {
        case PixelMapSource::Color::kRGBA8888: image->colorType = ClipBoardImageColorType::COLOR_TYPE_RGBA_8888; break;
        case PixelMapSource::Color::kBGRA8888: image->colorType = ClipBoardImageColorType::COLOR_TYPE_BGRA_8888; break;
        default: image->colorType = ClipBoardImageColorType::COLOR_TYPE_UNKNOWN; break;
    }
    switch (bitmap.alpha) {
        case PixelMapSource::Alpha::kOpaque: image->alphaType = ClipBoardImageAlphaType::ALPHA_TYPE_OPAQUE; break;
        case PixelMapSource::Alpha::kPremul: image->alphaType = ClipBoardImageAlphaType::ALPHA_TYPE_PREMULTIPLIED; break;
        // Written as unknown, an unpremultiplied bitmap could not be pasted
        // back: it keeps its own alpha type.
        case PixelMapSource::Alpha::kUnpremul:
            image->alphaType = ClipBoardImageAlphaType::ALPHA_TYPE_POSTMULTIPLIED;
            break;
        default: image->alphaType = ClipBoardImageAlphaType::ALPHA_TYPE_UNKNOWN; break;
    }
    // Only the pointer is taken, so the caller's pixels must outlive the use of the returned
    // image.
    image->data = bitmap.pixels;
    image->dataSize = bitmap.byte_size;
    image->rowBytes = bitmap.row_bytes;
    image->width = bitmap.width;
    image->height = bitmap.height;
    return image;
}

}  // namespace ui
