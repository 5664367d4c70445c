/*
 * Checks the metadata that attaches a buffer's type, handle value and layout to a GstBuffer, from
 * its registration to its behaviour when a buffer is copied. The tests attach it through the vir,
 * fd and handle add functions, then read it back either from the returned pointer or through the
 * lookup function. They share a fixture that gives each test a new buffer, so metadata from one
 * test cannot show up in another. Refused calls are checked too, both by their result and by the
 * warnings they log.
 */
#include <gtest/gtest.h>

#include "gst_buffer_type_meta.h"
#include "gst_test_env.h"

namespace {

using MIVO::Media::testing::GLogCapture;

class BufferTypeMetaTest : public ::testing::Test {
 protected:
  // GStreamer must be initialised before the first buffer is allocated, hence the order here.
  // TearDown also runs after a failed ASSERT, so the fixture's reference is dropped either way.
  void SetUp() override {
    MIVO::Media::testing::InitGstOnce();
    buffer_ = gst_buffer_new_allocate(nullptr, 64, nullptr);
  }
  void TearDown() override { gst_buffer_unref(buffer_); }
  GstBuffer* buffer_ = nullptr;
};

TEST_F(BufferTypeMetaTest, RegistrationNamesAndMemoryTag) {
  const GstMetaInfo* info = gst_buffer_type_meta_get_info();
  ASSERT_NE(info, nullptr);
  // A second call has to give the same pointer, because the metadata may be registered only once
  // per process.
  EXPECT_EQ(info, gst_buffer_type_meta_get_info());
  EXPECT_STREQ(g_type_name(info->api), "GstBufferTypeMetaAPI");
  EXPECT_STREQ(g_type_name(info->type), "GstBufferTypeMeta");
  EXPECT_EQ(info->size, sizeof(GstBufferTypeMeta));
  EXPECT_EQ(info->free_func, nullptr);
  // GStreamer uses API tags to decide whether metadata still applies after a buffer is
  // transformed. The memory tag ties this one to the buffer's actual memory, and the count below
  // makes sure no further tag is present.
  EXPECT_TRUE(gst_meta_api_type_has_tag(info->api, g_quark_from_static_string(GST_META_TAG_MEMORY_STR)));
  EXPECT_EQ(g_strv_length(const_cast<gchar**>(gst_meta_api_type_get_tags(info->api))), 1u);
}

TEST_F(BufferTypeMetaTest, VirKindKeepsInitialValuesOfFieldsNotGiven) {
  EXPECT_EQ(gst_buffer_get_buffer_type_meta(buffer_), nullptr);
  GstBufferTypeMeta* meta = gst_buffer_add_buffer_vir_meta(buffer_, 0x1234, 2);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(gst_buffer_get_buffer_type_meta(buffer_), meta);
  EXPECT_EQ(meta->type, BUFFER_TYPE_VIR);
  EXPECT_EQ(meta->buf, 0x1234);
  EXPECT_EQ(meta->bufferFlag, 2u);
  // The fence descriptor starts at -1 because 0 is a valid file descriptor and could not mean
  // "none".
  EXPECT_EQ(meta->fenceFd, -1);
  // OR-ing the fields gives 0 only if each of them is 0, so one check covers them all.
  EXPECT_EQ(meta->bufLen | meta->offset | meta->length | meta->totalSize | meta->memFlag, 0u);
  EXPECT_EQ(meta->pixelFormat | meta->width | meta->height, 0);
  EXPECT_EQ(meta->isPauseData, 0u);
}

TEST_F(BufferTypeMetaTest, FdAndHandleKindsCopyTheirConfiguration) {
  // The values land in the order bufLen, offset, length, totalSize, memFlag, bufferFlag. The fd
  // configuration has no fence, so `fenceFd` must keep its initial -1.
  GstBufferFdConfig fd = {4, 0, 4096, 4096, 2, 8};
  GstBufferTypeMeta* meta = gst_buffer_add_buffer_fd_meta(buffer_, 17, &fd);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->type, BUFFER_TYPE_FD);
  EXPECT_EQ(meta->buf, 17);
  EXPECT_EQ(meta->bufLen, 4u);
  EXPECT_EQ(meta->offset, 0u);
  EXPECT_EQ(meta->length, 4096u);
  EXPECT_EQ(meta->totalSize, 4096u);
  EXPECT_EQ(meta->memFlag, 2u);
  EXPECT_EQ(meta->bufferFlag, 8u);
  EXPECT_EQ(meta->fenceFd, -1);

  GstBuffer* other = gst_buffer_new();
  // Here the order is bufLen, fenceFd, bufferFlag, length, pixelFormat, width, height. There is no
  // total size among them, so `totalSize` is expected to stay 0.
  GstBufferHandleConfig handle = {8, 5, 1, 100, 24, 640, 480};
  meta = gst_buffer_add_buffer_handle_meta(other, 0xABCDEF, &handle);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->type, BUFFER_TYPE_HANDLE);
  EXPECT_EQ(meta->buf, 0xABCDEF);
  EXPECT_EQ(meta->bufLen, 8u);
  EXPECT_EQ(meta->fenceFd, 5);
  EXPECT_EQ(meta->bufferFlag, 1u);
  EXPECT_EQ(meta->length, 100u);
  EXPECT_EQ(meta->pixelFormat, 24);
  EXPECT_EQ(meta->width, 640);
  EXPECT_EQ(meta->height, 480);
  EXPECT_EQ(meta->totalSize, 0u);
  gst_buffer_unref(other);
}

TEST_F(BufferTypeMetaTest, WholeCopyCarriesEveryFieldRegionCopyNone) {
  GstBufferHandleConfig handle = {56, 9, 4, 32, 12, 7, 3};
  GstBufferTypeMeta* meta = gst_buffer_add_buffer_handle_meta(buffer_, 77, &handle);
  ASSERT_NE(meta, nullptr);
  // The handle configuration does not supply these four fields, so they are set by hand. With them
  // each field differs from its initial value, and one forgotten by the copy would show.
  meta->offset = 3;
  meta->totalSize = 64;
  meta->memFlag = 1;
  meta->isPauseData = 1;

  GstBuffer* copy = gst_buffer_copy(buffer_);
  GstBufferTypeMeta* copied = gst_buffer_get_buffer_type_meta(copy);
  ASSERT_NE(copied, nullptr);
  // The copy needs metadata of its own: the same pointer would tie it to the lifetime of the
  // source buffer.
  EXPECT_NE(copied, meta);
  EXPECT_EQ(copied->type, meta->type);
  EXPECT_EQ(copied->buf, meta->buf);
  EXPECT_EQ(copied->bufLen, 56u);
  EXPECT_EQ(copied->offset, 3u);
  EXPECT_EQ(copied->length, 32u);
  EXPECT_EQ(copied->totalSize, 64u);
  EXPECT_EQ(copied->fenceFd, 9);
  EXPECT_EQ(copied->memFlag, 1u);
  EXPECT_EQ(copied->bufferFlag, 4u);
  EXPECT_EQ(copied->pixelFormat, 12);
  EXPECT_EQ(copied->width, 7);
  EXPECT_EQ(copied->height, 3);
  EXPECT_EQ(copied->isPauseData, 1u);
  gst_buffer_unref(copy);

  // Bytes 0 to 15 of 64 are only part of the memory, which metadata written for the whole buffer
  // would no longer describe, so none may be carried over.
  GstBuffer* region = gst_buffer_copy_region(buffer_, GST_BUFFER_COPY_ALL, 0, 16);
  EXPECT_EQ(gst_buffer_get_buffer_type_meta(region), nullptr);
  gst_buffer_unref(region);
}

TEST_F(BufferTypeMetaTest, NonCopyTransformIsRefused) {
  GstBufferTypeMeta* meta = gst_buffer_add_buffer_vir_meta(buffer_, 1, 0);
  ASSERT_NE(meta, nullptr);
  GstBuffer* dest = gst_buffer_new();
  // `region` is FALSE and the size is the largest gsize, so the data describes a whole copy. That
  // leaves the transform quark as the one reason to refuse.
  GstMetaTransformCopy data = {FALSE, 0, static_cast<gsize>(-1)};
  const GstMetaInfo* info = gst_buffer_type_meta_get_info();
  EXPECT_FALSE(info->transform_func(dest, &meta->meta, buffer_, g_quark_from_static_string("gst-video-scale"), &data));
  EXPECT_EQ(gst_buffer_get_buffer_type_meta(dest), nullptr);
  gst_buffer_unref(dest);
}

TEST_F(BufferTypeMetaTest, TwoMetadataLookupReturnsTheFirstOfTheIteration) {
  gst_buffer_add_buffer_vir_meta(buffer_, 1, 0);
  gst_buffer_add_buffer_vir_meta(buffer_, 2, 0);
  gpointer state = nullptr;
  GstMeta* first = nullptr;
  GstMeta* meta;
  // The test does not assume whether the newest or the oldest metadata comes first; it takes the
  // order from the iteration itself. `state` must be null at the start, and the loop runs to the
  // end while keeping just the first hit.
  while ((meta = gst_buffer_iterate_meta_filtered(buffer_, &state, gst_buffer_type_meta_api_get_type())) != nullptr) {
    if (first == nullptr) first = meta;
  }
  EXPECT_EQ(reinterpret_cast<GstMeta*>(gst_buffer_get_buffer_type_meta(buffer_)), first);
}

TEST_F(BufferTypeMetaTest, NullArgumentsWarnAndReturnNull) {
  GLogCapture log("gst_element_base");
  EXPECT_EQ(gst_buffer_get_buffer_type_meta(nullptr), nullptr);
  EXPECT_EQ(gst_buffer_add_buffer_vir_meta(nullptr, 0, 0), nullptr);
  GstBufferFdConfig fd = {};
  EXPECT_EQ(gst_buffer_add_buffer_fd_meta(nullptr, 0, &fd), nullptr);
  EXPECT_EQ(gst_buffer_add_buffer_fd_meta(buffer_, 0, nullptr), nullptr);
  EXPECT_EQ(gst_buffer_add_buffer_handle_meta(nullptr, 0, nullptr), nullptr);
  std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("gst_buffer_get_buffer_type_meta"), std::string::npos);
  EXPECT_NE(lines[0].find("buffer != NULL"), std::string::npos);
  // The call with a valid buffer but a null configuration must not leave half-filled metadata
  // behind.
  EXPECT_EQ(gst_buffer_get_buffer_type_meta(buffer_), nullptr);
}

}  // namespace
