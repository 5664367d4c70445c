/*
 * Writes text, markup and images through a scoped writer, then checks what the non-backed
 * clipboard gives back. Writers commit when they leave their block, so the reads come after the
 * closing brace, and a later commit replaces the records of the earlier one. Sequence tokens taken
 * along the way must change with a write and with a clear. The second test gives the UTF-8
 * converter and the PNG codec malformed input and expects replacement characters or a plain false.
 */
#include <gtest/gtest.h>

#include "ui/base/clipboard/clipboard.h"

namespace {

using ui::ClipboardBuffer;

TEST(ClipboardTest, RecordsMoveThroughWritesReadsAndClears)
{
    ui::ClipboardNonBacked clipboard;
    const ClipboardBuffer kBuffer = ClipboardBuffer::kCopyPaste;
    base::UnguessableToken start = clipboard.GetSequenceNumber(kBuffer);
    EXPECT_TRUE(clipboard.ReadAvailableTypes(kBuffer).empty());
    {
        ui::ScopedClipboardWriter writer(&clipboard, kBuffer);
        // The two-byte C3 A9 and the four-byte F0 9F 98 80 become one and two UTF-16 units, so the
        // text is 7 units long. Inside the span tags the markup has 6 + 7 + 7 = 20 units, which is
        // the end offset expected below.
        writer.WriteText("caf\xc3\xa9 \xf0\x9f\x98\x80");
    }
    base::UnguessableToken after_text = clipboard.GetSequenceNumber(kBuffer);
    EXPECT_FALSE(after_text == start);
    EXPECT_EQ(clipboard.ReadText(kBuffer), u"caf\u00e9 \U0001F600");
    std::u16string markup;
    std::string url;
    // Starting at 9 shows that ReadHTML really sets begin to 0.
    uint32_t begin = 9, end = 9;
    clipboard.ReadHTML(kBuffer, &markup, &url, &begin, &end);
    EXPECT_EQ(markup, u"<span>caf\u00e9 \U0001F600</span>");  // text stands in for HTML
    EXPECT_EQ(begin, 0u);
    EXPECT_EQ(end, markup.size());

    gfx::Bitmap bitmap;
    bitmap.width = 2;
    bitmap.height = 1;
    bitmap.pixels = {0, 0, 255, 255, 255, 0, 0, 255};  // red, blue
    {
        ui::ScopedClipboardWriter writer(&clipboard, kBuffer);
        writer.WriteHTML("<b>x</b>", "https://a.test/");
        writer.WriteImage(bitmap);
        gfx::Bitmap broken;
        broken.width = 5;  // no pixels: ignored
        writer.WriteImage(broken);
    }
    EXPECT_EQ(clipboard.ReadAvailableTypes(kBuffer), (std::vector<std::string>{"text/html", "image/png"}));
    // The earlier text is gone although the second writer wrote none: a commit replaces the
    // buffer's whole set of records.
    EXPECT_TRUE(clipboard.ReadText(kBuffer).empty());
    clipboard.ReadHTML(kBuffer, &markup, &url, &begin, &end);
    EXPECT_EQ(markup, u"<b>x</b>");
    EXPECT_EQ(url, "https://a.test/");
    std::vector<uint8_t> png = clipboard.ReadPng(kBuffer);
    gfx::Bitmap back;
    ASSERT_TRUE(gfx::PNGCodec::Decode(png.data(), png.size(), &back));
    EXPECT_EQ(back.pixels, bitmap.pixels);
    EXPECT_TRUE(clipboard.ReadAvailableTypes(ClipboardBuffer::kSelection).empty());  // buffers are apart

    clipboard.Clear(kBuffer);
    EXPECT_TRUE(clipboard.ReadAvailableTypes(kBuffer).empty());
    EXPECT_TRUE(clipboard.ReadPng(kBuffer).empty());
    EXPECT_FALSE(clipboard.GetSequenceNumber(kBuffer) == after_text);
}

TEST(ClipboardTest, InvalidUtf8BecomesReplacementCharacters)
{
    // One U+FFFD is expected for each byte of a malformed sequence, so E2 82 gives two and F4 90
    // 80 80 gives four. The first input is split into two literals because "\xffb" would be read
    // as one longer hex escape.
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"a\xff" "b", u"a\ufffdb"},
        {"\xc0\xaf", u"\ufffd\ufffd"},          // overlong
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},  // a surrogate
        {"\xe2\x82", u"\ufffd\ufffd"},          // cut short
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(ui::UTF8ToUTF16(c.in), c.out);
    gfx::Bitmap b;
    // Nine bytes, one more than a PNG signature, so the buffer is not too short to be compared
    // with one.
    const uint8_t jpeg[] = {0xff, 0xd8, 0xff, 0xe0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(gfx::PNGCodec::Decode(jpeg, sizeof(jpeg), &b));
    std::vector<uint8_t> png;
    EXPECT_FALSE(gfx::PNGCodec::Encode(b, &png));
}

}  // namespace
