#include <gtest/gtest.h>

#include "include/cef_command_line.h"
#include "include/cef_string.h"
#include "include/cef_values.h"

namespace {

TEST(CefStringTest, Utf8AndUtf16RoundTrip)
{
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, e-acute, CJK, emoji
    CefString s(text);
    EXPECT_EQ(s.length(), 5u);  // the emoji is a surrogate pair
    EXPECT_EQ(s.ToString(), text);
    // Invalid UTF-8 (a lone continuation, an overlong form, a surrogate)
    // becomes U+FFFD instead of failing.
    EXPECT_EQ(CefString(std::string("x\x80y")).ToString(), "x\xEF\xBF\xBDy");
    EXPECT_EQ(CefString(std::string("\xC0\xAF")).ToString(), "\xEF\xBF\xBD");
    EXPECT_EQ(CefString(std::string("\xED\xA0\x80")).ToString(), "\xEF\xBF\xBD");
    EXPECT_EQ(CefString(std::u16string(1, char16_t(0xD800))).ToString(), "\xEF\xBF\xBD");
}

TEST(CefValueTest, ContainersAreSharedAndCopiesAreDeep)
{
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    dict->SetInt("n", 3);
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetString(2, "third");  // grows with nulls
    dict->SetList("l", list);
    EXPECT_EQ(list->GetSize(), 3u);
    EXPECT_EQ(list->GetType(0), VTYPE_NULL);

    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetDictionary(dict);
    CefRefPtr<CefValue> copy = value->Copy();
    EXPECT_TRUE(copy->IsEqual(value));
    value->GetDictionary()->GetList("l")->SetBool(0, true);
    EXPECT_TRUE(dict->GetList("l")->GetBool(0)) << "containers are shared";
    EXPECT_FALSE(copy->IsEqual(value)) << "copies are deep";

    EXPECT_EQ(dict->GetType("missing"), VTYPE_INVALID);
    EXPECT_EQ(dict->GetInt("l"), 0) << "wrong type reads as empty";
    CefRefPtr<CefValue> held = dict->GetValue("n");
    dict->SetString("n", "replaced");
    EXPECT_EQ(held->GetInt(), 3) << "a value handed out is not changed by a later set";
}

TEST(CefValueTest, BinaryCopiesBoundedRanges)
{
    const char bytes[] = "abcdef";
    CefRefPtr<CefBinaryValue> bin = CefBinaryValue::Create(bytes, 6);
    char out[4] = {};
    EXPECT_EQ(bin->GetData(out, 4, 4), 2u);
    EXPECT_EQ(std::string(out, 2), "ef");
    EXPECT_EQ(bin->GetData(out, 4, 6), 0u);
    EXPECT_EQ(bin->GetData(nullptr, 4, 0), 0u);
}

TEST(CefCommandLineTest, KeepsTheListWholeAndParsesSwitches)
{
    const char* argv[] = {"/system/bin/pane_runner", "--in-process-gpu", "-ozone-platform=headless",
                          "--js-flags=--jitless", "page.html", "--", "--not-a-switch"};
    CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
    cl->InitFromArgv(7, argv);
    std::vector<CefString> all;
    cl->GetArgv(all);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[2].ToString(), "-ozone-platform=headless");
    EXPECT_EQ(cl->GetProgram().ToString(), "/system/bin/pane_runner");
    EXPECT_TRUE(cl->HasSwitch("in-process-gpu"));
    EXPECT_EQ(cl->GetSwitchValue("ozone-platform").ToString(), "headless");
    EXPECT_EQ(cl->GetSwitchValue("js-flags").ToString(), "--jitless");
    EXPECT_FALSE(cl->HasSwitch("not-a-switch"));
    CefCommandLine::ArgumentList args;
    cl->GetArguments(args);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1].ToString(), "--not-a-switch");
    cl->AppendSwitchWithValue("mivo-device-type", "tablet");
    EXPECT_EQ(cl->GetSwitchValue("mivo-device-type").ToString(), "tablet");
}

}  // namespace

#include "include/cef_image.h"

namespace {

TEST(CefImageTest, RepresentationsAndPngRoundTrip)
{
    CefRefPtr<CefImage> image = CefImage::CreateImage();
    EXPECT_TRUE(image->IsEmpty());
    std::vector<uint8_t> rgba(4 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 200, rgba[i + 1] = 10, rgba[i + 2] = 20, rgba[i + 3] = 255;
    EXPECT_FALSE(image->AddBitmap(2.0f, 4, 2, CEF_COLOR_TYPE_RGBA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, rgba.data(), 7))
        << "size must match";
    ASSERT_TRUE(image->AddBitmap(2.0f, 4, 2, CEF_COLOR_TYPE_RGBA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, rgba.data(),
                                 rgba.size()));
    EXPECT_FALSE(image->AddBitmap(2.0f, 4, 2, CEF_COLOR_TYPE_RGBA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, rgba.data(),
                                  rgba.size()))
        << "one bitmap per scale";
    EXPECT_EQ(image->GetWidth(), 2u) << "device-independent size";
    EXPECT_EQ(image->GetHeight(), 1u);

    int w = 0, h = 0;
    CefRefPtr<CefBinaryValue> bgra = image->GetAsBitmap(1.0f, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, w, h);
    ASSERT_TRUE(bgra);
    EXPECT_EQ(w, 4);
    const uint8_t* px = static_cast<const uint8_t*>(bgra->GetRawData());
    EXPECT_EQ(px[0], 20);
    EXPECT_EQ(px[2], 200);

    CefRefPtr<CefBinaryValue> png = image->GetAsPNG(2.0f, true, w, h);
    ASSERT_TRUE(png);
    CefRefPtr<CefImage> again = CefImage::CreateImage();
    ASSERT_TRUE(again->AddPNG(1.0f, png->GetRawData(), png->GetSize()));
    CefRefPtr<CefBinaryValue> back = again->GetAsBitmap(1.0f, CEF_COLOR_TYPE_RGBA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, w, h);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(back->GetRawData()),
                                   static_cast<const uint8_t*>(back->GetRawData()) + back->GetSize()),
              rgba);
    EXPECT_FALSE(again->AddJPEG(2.0f, "not a jpeg", 10));
}

}  // namespace
