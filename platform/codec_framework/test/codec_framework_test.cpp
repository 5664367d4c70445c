// The framework stand-in: sample memory bounds, metadata types, and the
// registry's refusal of records it cannot keep.
#include <gtest/gtest.h>

#include "buffer/avbuffer.h"
#include "meta/meta.h"
#include "plugin/plugin_registry.h"

namespace MIVO {
namespace {

TEST(AVBufferTest, MemoryWritesOnlyWithinItsCapacity)
{
    auto buffer = Media::AVBuffer::CreateAVBuffer(8);
    ASSERT_NE(nullptr, buffer);
    ASSERT_NE(nullptr, buffer->meta_);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        int32_t length;
        int32_t position;
        int32_t result;
        int32_t size;
    };
    // All rows share one buffer, so the expected size carries over: two writes bring it to 4 and
    // then 8, and the refused rows must leave that 8. The last row's empty write at 0 is accepted
    // and sets the size back to 0.
    const Case cases[] = {
        {"fits", 4, 0, 4, 4},
        {"at an offset, to the end", 4, 4, 4, 8},
        {"one byte too many", 9, 0, -1, 8},
        {"past the end", 1, 8, -1, 8},
        {"negative length", -1, 0, -1, 8},
        {"negative position", 1, -1, -1, 8},
        {"nothing", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, buffer->memory_->Write(bytes, c.length, c.position)) << c.name;
        EXPECT_EQ(c.size, buffer->memory_->GetSize()) << c.name;
    }
    EXPECT_EQ(-1, buffer->memory_->SetSize(9));
    // The bytes written earlier are still in place, so size 3 exposes three of them again, and
    // Read returns 3 although 8 are asked for.
    EXPECT_EQ(0, buffer->memory_->SetSize(3));
    uint8_t out[8] = {};
    EXPECT_EQ(3, buffer->memory_->Read(out, 8, 0));
    EXPECT_EQ(nullptr, Media::AVBuffer::CreateAVBuffer(-1));
    // Zero capacity still gives a buffer, unlike a negative one; it takes an empty write and
    // refuses a single byte.
    auto empty = Media::AVBuffer::CreateAVBuffer(0);
    EXPECT_EQ(0, empty->memory_->Write(bytes, 0, 0));
    EXPECT_EQ(-1, empty->memory_->Write(bytes, 1, 0));
}

TEST(MetaTest, ValuesComeBackOnlyAsTheirOwnType)
{
    Media::Meta meta;
    meta.SetData(Media::Tag::DRM_CENC_INFO, std::vector<uint8_t>{1, 2, 3});
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(meta.GetData(Media::Tag::DRM_CENC_INFO, bytes));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytes);
    // The stored vector is asked for as an int: the key is found, but the type check fails and 7
    // stays.
    int wrong = 7;
    EXPECT_FALSE(meta.GetData(Media::Tag::DRM_CENC_INFO, wrong));
    EXPECT_EQ(7, wrong);
    EXPECT_FALSE(meta.GetData("absent", bytes));
    EXPECT_STREQ("drm_cenc_info", Media::Tag::DRM_CENC_INFO);
}

TEST(PluginRegistryTest, KeepsDemuxersAndPackagesAndRefusesIncompleteRecords)
{
    using namespace MediaAVCodec::Plugin;
    PluginRegistry registry;
    DemuxerPluginDef definition;
    definition.name = "demo";
    EXPECT_EQ(Status::ERROR_INVALID_PARAMETER, registry.AddPluginDef(definition));  // no creator
    // Returning null is enough here, as the registry tests that a creator is set and does not call
    // it.
    definition.creator = [] { return std::shared_ptr<DemuxerPlugin>(); };
    EXPECT_EQ(Status::OK, registry.AddPluginDef(definition));
    // A named record of another kind must be turned away before the cast to DemuxerPluginDef,
    // which this object is not.
    PluginDefBase other;
    other.name = "codec";
    other.pluginType = PluginType::CODEC;
    EXPECT_EQ(Status::ERROR_INVALID_PARAMETER, registry.AddPluginDef(other));
    EXPECT_EQ(Status::ERROR_INVALID_PARAMETER, registry.AddPackageDef(PackageDef{}));
    EXPECT_EQ(Status::OK, registry.AddPackageDef(PackageDef{1, "pkg", LicenseType::GPL}));
    ASSERT_NE(nullptr, registry.FindDemuxer("demo"));
    EXPECT_EQ(nullptr, registry.FindDemuxer("none"));
    EXPECT_EQ(1u, registry.Packages().size());

    std::string error;
    auto shared = std::make_shared<PluginRegistry>();
    // Loading fails at dlopen, before the entry name or the registry is used, so error carries the
    // loader's own text.
    EXPECT_EQ(nullptr, PluginLibrary::Load("libno_such_plugin.so", "None", shared, &error));
    EXPECT_NE(std::string::npos, error.find("libno_such_plugin.so"));
}

}  // namespace
}  // namespace MIVO
