/*
 * Checks the kit's clipboard against the platform pasteboard in both directions. The first half
 * writes text, HTML and an image through the kit, then reads them back twice: as raw pasteboard
 * records and through the kit's own reads. The second half puts plain-text records on the
 * pasteboard directly and reads them through the kit. Both halves share the one pasteboard, which
 * is cleared before and after.
 */
#include "tools/kit_driver/clipboard_move.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "mivo_adapter_helper.h"
#include "pasteboard_client_adapter.h"
#include "port/ui/base/clipboard/clipboard_mivo.h"
#include "ui/base/clipboard/clipboard.h"
#include "ui/gfx/png_codec.h"

namespace kit_driver {
namespace {

const char* Verdict(bool same) { return same ? "ok" : "DIFFERS"; }

// Each colour byte wraps modulo 256 and mixes x and y differently, so swapped channels or shifted
// rows show up. At x=1, y=2 the pixel is 39, 109, 87, 255.
gfx::Bitmap Pattern(int width, int height)
{
    gfx::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bitmap.pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 37 + y);
            p[1] = static_cast<uint8_t>(y * 53 + x * 3);
            p[2] = static_cast<uint8_t>((x ^ y) * 29);
            p[3] = 255;
        }
    }
    return bitmap;
}

}  // namespace

int MoveClipboard(const ClipboardContent& content)
{
    MIVO::Pexa::PasteBoardClientAdapter* pasteboard = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetPasteBoard();
    if (!pasteboard) {
        std::fprintf(stderr, "kit_driver: no pasteboard\n");
        return 2;
    }
    // The copy check wants exactly one record, so earlier content has to go first.
    pasteboard->ClearContent();
    ui::ClipboardMIVO clipboard;
    const ui::ClipboardBuffer buffer = ui::ClipboardBuffer::kCopyPaste;
    bool with_image = content.image_width > 0 && content.image_height > 0;
    gfx::Bitmap image = with_image ? Pattern(content.image_width, content.image_height) : gfx::Bitmap();
    {
        // The writer commits what it gathered when it is destroyed, so this block must close
        // before the pasteboard is read.
        ui::ScopedClipboardWriter writer(&clipboard, buffer);
        writer.WriteText(content.text);
        if (!content.html.empty()) writer.WriteHTML(content.html);
        if (with_image) writer.WriteImage(image);
    }

    // The copy as the pasteboard holds it.
    MIVO::Pexa::PasteRecordVector records;
    bool read = pasteboard->ReadRecords(records);
    // A failed read or an empty vector gives null here, which the checks below count as a mismatch
    // instead of dereferencing it.
    std::shared_ptr<std::string> record_text = read && !records.empty() ? records[0]->GetText() : nullptr;
    std::shared_ptr<std::string> record_html = read && !records.empty() ? records[0]->GetHtml() : nullptr;
    bool text_ok =
        record_text && *record_text == content.text && clipboard.ReadText(buffer) == ui::UTF8ToUTF16(content.text);
    bool html_ok = true;
    if (!content.html.empty()) {
        std::u16string markup;
        uint32_t start = 0, end = 0;
        clipboard.ReadHTML(buffer, &markup, nullptr, &start, &end);
        html_ok = record_html && *record_html == content.html && markup == ui::UTF8ToUTF16(content.html);
    }
    bool image_ok = true;
    if (with_image) {
        std::vector<uint8_t> png = clipboard.ReadPng(buffer);
        gfx::Bitmap back;
        image_ok = !png.empty() && gfx::PNGCodec::Decode(png.data(), png.size(), &back) && back.width == image.width &&
                   back.height == image.height && back.pixels == image.pixels;
    }
    bool copy_ok = read && records.size() == 1 && text_ok && html_ok && image_ok;
    std::printf("copy: %zu record(s) on the pasteboard, text %s, html %s, image %dx%d %s: %s\n", records.size(),
                Verdict(text_ok), content.html.empty() ? "none" : Verdict(html_ok), content.image_width,
                content.image_height, with_image ? Verdict(image_ok) : "none", copy_ok ? "ok" : "FAILED");

    // Another application's copy: a plain-text record per line, which the
    // kit's paste joins.
    MIVO::Pexa::PasteRecordVector theirs;
    std::istringstream lines(content.text);
    std::string line, joined;
    // getline drops the newline, so "a\nb" becomes two records and the expected paste is "ab". An
    // empty text makes no records.
    while (std::getline(lines, line)) {
        auto record = MIVO::Pexa::PasteDataRecordAdapter::NewRecord(MIVO::Pexa::MIMETYPE_TEXT_PLAIN);
        record->SetText(std::make_shared<std::string>(line));
        theirs.push_back(record);
        joined += line;
    }
    pasteboard->WriteRecords(theirs, MIVO::Pexa::CopyOptionMode::CROSS_DEVICE);
    bool available = theirs.empty() || clipboard.IsFormatAvailable("text/plain", buffer);
    // The image from the first half must be gone once these records replace it; without records
    // there is nothing to replace it, so that test is skipped.
    bool paste_ok = available && clipboard.ReadText(buffer) == ui::UTF8ToUTF16(joined) &&
                    (theirs.empty() || !clipboard.IsFormatAvailable("image/png", buffer));
    std::printf("paste: %zu record(s) from another application, text %s: %s\n", theirs.size(), Verdict(paste_ok),
                paste_ok ? "ok" : "FAILED");
    pasteboard->ClearContent();
    return copy_ok && paste_ok ? 0 : 1;
}

}  // namespace kit_driver
