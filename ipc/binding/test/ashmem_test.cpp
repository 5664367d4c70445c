#include "ipc_binding/ashmem.h"

#include <cstring>

#include "binding_log_fixture.h"

namespace {

using namespace MIVO::ipc_binding;
using ashmem::Ashmem;
using parcel::RawData;

class AshmemTest : public BindingLogTest {};

TEST_F(AshmemTest, CreateRefusesSizesBelowOneAndNulNames)
{
    EXPECT_FALSE(Ashmem::create("region", 0).has_value());
    EXPECT_FALSE(Ashmem::create("region", -5).has_value());
    EXPECT_FALSE(Ashmem::create(std::string_view("re\0gion", 7), 4096).has_value());
    EXPECT_FALSE(Ashmem::from_raw(nullptr).has_value());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AshmemTest, WriteChecksTheOffsetAgainstTheRegion)
{
    std::optional<Ashmem> region = Ashmem::create("binding_write", 4096);
    ASSERT_TRUE(region.has_value());
    ASSERT_TRUE(region->map_read_write());
    uint8_t bytes[10];
    for (int i = 0; i < 10; ++i) {
        bytes[i] = static_cast<uint8_t>(i + 1);
    }
    Messages();
    // Inside the region, also past the data's own length.
    EXPECT_TRUE(region->write(bytes, sizeof(bytes), 10));
    EXPECT_TRUE(region->write(bytes, sizeof(bytes), 9));
    EXPECT_TRUE(Messages().empty());
    IpcOutcome<RawData> read = region->read(10, 10);
    ASSERT_TRUE(read.is_ok());
    EXPECT_EQ(std::memcmp(read.value().data(), bytes + 1, 9), 0);

    struct Case {
        int32_t offset;
        size_t len;
        const char* line;
    };
    const Case refused[] = {
        {-1, 10, "6|ZelkAshmem|invalid offset: -1, len: 10"},
        {4096, 10, "6|ZelkAshmem|invalid offset: 4096, len: 10"},
        {0, 0, "6|ZelkAshmem|invalid offset: 0, len: 0"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(region->write(bytes, c.len, c.offset));
        EXPECT_EQ(Messages(), std::vector<std::string>{c.line});
    }
    // The end of the write is the C layer's check.
    EXPECT_FALSE(region->write(bytes, sizeof(bytes), 4090));
    EXPECT_EQ(region->read(10, 4090).error(), IpcStatusCode::Failed);
}

TEST(RawDataTest, ReadBounds)
{
    uint8_t bytes[100];
    for (int i = 0; i < 100; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    RawData data(bytes, 100);
    struct Case {
        uint32_t start;
        uint32_t len;
        bool ok;
    };
    const Case cases[] = {
        {99, 1, true}, {0, 100, true},  {100, 1, false}, {50, 51, false},
        {0, 0, false}, {0, 101, false}, {1, UINT32_MAX, false}, {UINT32_MAX, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.len));
        auto view = data.read(c.start, c.len);
        ASSERT_EQ(view.is_ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(view.value().size(), c.len);
            EXPECT_EQ(view.value().data(), bytes + c.start);
        } else {
            EXPECT_EQ(view.error(), IpcStatusCode::Failed);
        }
    }
    EXPECT_FALSE(RawData(nullptr, 100).read(0, 1).is_ok());
}

TEST(AshmemCopyTest, CopiesShareOneRegion)
{
    std::optional<Ashmem> first = Ashmem::create("binding_copy", 64);
    ASSERT_TRUE(first.has_value());
    std::optional<Ashmem> second(*first);
    EXPECT_EQ(second->as_inner(), first->as_inner());
    EXPECT_EQ(second->get_fd(), first->get_fd());
    EXPECT_GE(first->get_fd(), 0);
    first.reset();
    ASSERT_TRUE(second->map_read_write());
    const uint8_t byte = 42;
    EXPECT_TRUE(second->write(&byte, 1, 63));
    EXPECT_EQ(second->read(1, 63).value().data()[0], 42);
    EXPECT_EQ(second->get_size(), 64);

    // Through a parcel: the region comes back on its own handle.
    std::optional<parcel::MsgParcel> parcel = parcel::MsgParcel::create();
    ASSERT_TRUE(parcel->write(*second).is_ok());
    IpcOutcome<Ashmem> read = parcel->read<Ashmem>();
    ASSERT_TRUE(read.is_ok());
    EXPECT_EQ(read.value().get_size(), 64);
    EXPECT_EQ(parcel->read<Ashmem>().error(), IpcStatusCode::Failed);
}

}  // namespace
