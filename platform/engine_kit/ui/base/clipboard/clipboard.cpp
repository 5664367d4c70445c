#include "ui/base/clipboard/clipboard.h"

namespace ui {

std::u16string UTF8ToUTF16(const std::string& text)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xe0) == 0xc0) {
            cp = c & 0x1f;
            len = 2;
        } else if ((c & 0xf0) == 0xe0) {
            cp = c & 0x0f;
            len = 3;
        } else if ((c & 0xf8) == 0xf0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) ok = false; else cp = cp << 6 | (s[i + k] & 0x3f);
        }
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
        if (!ok) {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

ClipboardNonBacked::ClipboardNonBacked()
{
    copy_paste_.sequence = base::UnguessableToken::Create();
    selection_.sequence = base::UnguessableToken::Create();
}

std::shared_ptr<const ClipboardData> ClipboardNonBacked::Data(ClipboardBuffer buffer) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return SlotFor(buffer).data;
}

base::UnguessableToken ClipboardNonBacked::GetSequenceNumber(ClipboardBuffer buffer) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return SlotFor(buffer).sequence;
}

bool ClipboardNonBacked::IsFormatAvailable(const std::string& mime_type, ClipboardBuffer buffer) const
{
    std::shared_ptr<const ClipboardData> data = Data(buffer);
    if (!data) return false;
    if (mime_type == ClipboardFormatType::PlainText() || mime_type == ClipboardFormatType::Url())
        return data->format() & ClipboardData::kText;
    if (mime_type == ClipboardFormatType::Html()) return data->format() & ClipboardData::kHtml;
    if (mime_type == ClipboardFormatType::Png()) return data->format() & ClipboardData::kBitmap;
    return false;
}

void ClipboardNonBacked::Clear(ClipboardBuffer buffer) { WriteData(buffer, nullptr); }

std::vector<std::string> ClipboardNonBacked::ReadAvailableTypes(ClipboardBuffer buffer) const
{
    std::vector<std::string> types;
    for (const char* type : {ClipboardFormatType::PlainText(), ClipboardFormatType::Html(), ClipboardFormatType::Png()}) {
        if (IsFormatAvailable(type, buffer)) types.push_back(type);
    }
    return types;
}

std::u16string ClipboardNonBacked::ReadText(ClipboardBuffer buffer) const
{
    std::shared_ptr<const ClipboardData> data = Data(buffer);
    return data && (data->format() & ClipboardData::kText) ? UTF8ToUTF16(data->text()) : std::u16string();
}

void ClipboardNonBacked::ReadHTML(ClipboardBuffer buffer, std::u16string* markup, std::string* url,
                                  uint32_t* fragment_start, uint32_t* fragment_end) const
{
    markup->clear();
    if (url) url->clear();
    *fragment_start = *fragment_end = 0;
    std::shared_ptr<const ClipboardData> data = Data(buffer);
    if (!data) return;
    if (data->format() & ClipboardData::kHtml) {
        *markup = UTF8ToUTF16(data->markup());
        if (url) *url = data->url();
    } else if (data->format() & ClipboardData::kText) {
        *markup = UTF8ToUTF16("<span>" + data->text() + "</span>");
    }
    *fragment_end = static_cast<uint32_t>(markup->size());
}

std::vector<uint8_t> ClipboardNonBacked::ReadPng(ClipboardBuffer buffer) const
{
    std::vector<uint8_t> png;
    std::shared_ptr<const ClipboardData> data = Data(buffer);
    if (data && (data->format() & ClipboardData::kBitmap)) gfx::PNGCodec::Encode(data->bitmap(), &png);
    return png;
}

void ClipboardNonBacked::WriteData(ClipboardBuffer buffer, std::unique_ptr<ClipboardData> data)
{
    std::shared_ptr<const ClipboardData> old;
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = SlotFor(buffer);
    old = std::move(slot.data);
    slot.data = std::move(data);
    slot.sequence = base::UnguessableToken::Create();
}

}  // namespace ui
