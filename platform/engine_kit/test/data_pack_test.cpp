#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>

#include "ui/base/resource/data_pack.h"

namespace {

using ui::DataPack;

std::string TempFile(const std::string& bytes)
{
    char path[] = "/tmp/data_pack_test.XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) return "";
    ::close(fd);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string Gzip(const std::string& bytes)
{
    std::string path = TempFile("");
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
    std::ifstream in(path, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(path.c_str());
    return out;
}

TEST(DataPackTest, PlainAndGzipPacksGiveTheirResourcesAndAliases)
{
    const std::string pack = DataPack::Build({{3, "three"}, {7, ""}, {40000, "big id"}}, {{9, 0}});
    for (const std::string& bytes : {pack, Gzip(pack)}) {
        std::string path = TempFile(bytes);
        DataPack loaded;
        ASSERT_TRUE(loaded.LoadFromPath(path));
        std::string out;
        ASSERT_TRUE(loaded.GetStringPiece(3, &out));
        EXPECT_EQ(out, "three");
        ASSERT_TRUE(loaded.GetStringPiece(7, &out));
        EXPECT_EQ(out, "");
        ASSERT_TRUE(loaded.GetStringPiece(40000, &out));
        EXPECT_EQ(out, "big id");
        ASSERT_TRUE(loaded.GetStringPiece(9, &out));  // alias of the first entry
        EXPECT_EQ(out, "three");
        EXPECT_FALSE(loaded.GetStringPiece(4, &out));
        ::unlink(path.c_str());
    }
}

TEST(DataPackTest, MalformedPacksAreRefused)
{
    const std::string good = DataPack::Build({{1, "a"}, {2, "bc"}});
    auto with = [&](size_t at, uint8_t value) {
        std::string b = good;
        b[at] = static_cast<char>(value);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"version", with(0, 6)},
        {"truncated tables", good.substr(0, 20)},
        {"ids not ascending", with(18, 1)},             // second id becomes 1
        {"offset past the end", with(26, 0xff)},        // the end entry's offset
        {"resource before the data", with(14, 0)},      // first offset 0
        {"alias to a missing entry", DataPack::Build({{1, "a"}}, {{5, 3}})},
        {"alias repeats an id", DataPack::Build({{1, "a"}}, {{1, 0}})},
        {"bad gzip", std::string("\x1f\x8b\x08\x00garbage", 11)},
        {"truncated gzip", Gzip(good).substr(0, 20)},
    };
    for (const Case& c : cases) {
        std::string path = TempFile(c.bytes);
        DataPack pack;
        EXPECT_FALSE(pack.LoadFromPath(path)) << c.what;
        EXPECT_EQ(pack.resource_count(), 0u) << c.what;
        ::unlink(path.c_str());
    }
    DataPack missing;
    EXPECT_FALSE(missing.LoadFromPath("/nonexistent/resources.pak"));
}

TEST(ResourceBundleTest, FirstPackHoldingTheIdAnswers)
{
    ui::ResourceBundle bundle;
    ASSERT_TRUE(bundle.AddDataPackFromBuffer(DataPack::Build({{1, "one@1x"}}), 1));
    ASSERT_TRUE(bundle.AddDataPackFromBuffer(DataPack::Build({{1, "one@2x"}, {2, "two"}}), 2));
    EXPECT_FALSE(bundle.AddDataPackFromBuffer("junk", 0));
    EXPECT_EQ(bundle.GetRawDataResource(1), "one@1x");
    EXPECT_EQ(bundle.GetRawDataResource(2), "two");
    EXPECT_EQ(bundle.GetRawDataResource(3), "");
}

}  // namespace
