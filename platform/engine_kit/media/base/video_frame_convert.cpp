/*
 * Produces a new I420 frame of the requested size from an NV12 or I420 frame held in memory. An
 * NV12 source that already has that size is copied row by row while its interleaved chroma is
 * split into two planes; everything else goes through a bilinear libswscale context cached per
 * thread. The splitter starts with the widest vector loop the processor offers and passes the
 * remainder down to narrower ones. The output memory starts unset, so a path may return the frame
 * only after writing all its rows.
 */
#include "media/base/video_frame_convert.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/logging.h"

namespace media {

namespace {

#if defined(__x86_64__)
// 32 pairs a step where the processor has AVX2; returns the pairs done.
__attribute__((target("avx2"))) int SplitPairsAvx2(const uint8_t* pairs, uint8_t* u, uint8_t* v, int count)
{
    // Each 16-bit lane holds one pair with the first byte low: U 0x10 and V 0x80 load as 0x8010,
    // the mask leaves 0x10 and the shift by 8 leaves 0x80. Both results fit in a byte, so the
    // saturating packs never alter them.
    const __m256i low = _mm256_set1_epi16(0x00FF);
    int x = 0;
    // A step reads 64 bytes and writes 32 to each plane, so the bound keeps it inside the row.
    // With a count of 100 the loop returns 96 and the caller finishes the last 4.
    for (; x + 32 <= count; x += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + 2 * x));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + 2 * x + 32));
        // The packs work per 128-bit lane: the quarters come out 0, 2, 1, 3.
        __m256i us = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
        __m256i vs = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        // 0xD8 selects quarters 0, 2, 1, 3, which swaps the middle two back into pixel order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + x), _mm256_permute4x64_epi64(us, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + x), _mm256_permute4x64_epi64(vs, 0xD8));
    }
    return x;
}
#endif

// u[i], v[i] = pairs[2i], pairs[2i + 1].
void SplitPairs(const uint8_t* pairs, uint8_t* u, uint8_t* v, int count)
{
    int x = 0;
#if defined(__x86_64__)
    // Tested once per process. SplitPairsAvx2 is compiled for AVX2 whatever the build's baseline,
    // so calling it without this test could hit an illegal instruction.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) x = SplitPairsAvx2(pairs, u, v, count);
#endif
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    // Continues at the x AVX2 reached: of 60 pairs it did 32, this loop does 16 and the scalar
    // loop 12. A 128-bit pack has a single lane, so no reordering is needed.
    for (; x + 16 <= count; x += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * x));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * x + 16));
        __m128i us = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
        __m128i vs = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x), us);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x), vs);
    }
#endif
    for (; x < count; ++x) {
        u[x] = pairs[2 * x];
        v[x] = pairs[2 * x + 1];
    }
}

}  // namespace

std::shared_ptr<VideoFrame> ConvertAndScaleFrame(const VideoFrame& source, int width, int height)
{
    AVPixelFormat from = AV_PIX_FMT_NONE;
    if (source.format() == PIXEL_FORMAT_NV12) from = AV_PIX_FMT_NV12;
    if (source.format() == PIXEL_FORMAT_I420) from = AV_PIX_FMT_YUV420P;
    // from is still AV_PIX_FMT_NONE for formats other than the two above. Frames without pixels in
    // memory stop here too, before a plane pointer is read.
    if (from == AV_PIX_FMT_NONE || source.HasTextures() || !source.data(0)) {
        LOG(ERROR) << "ConvertAndScaleFrame: format " << source.format() << " not converted";
        return nullptr;
    }
    std::shared_ptr<VideoFrame> out = VideoFrame::CreateFrameForOverwrite(PIXEL_FORMAT_I420, width, height,
                                                                                 source.timestamp());
    if (!out) return nullptr;
    out->metadata() = source.metadata();
    if (source.format() == PIXEL_FORMAT_NV12 && source.width() == width && source.height() == height) {
        // Without scaling the conversion is a copy and a split of the chroma
        // pairs; Debian's libswscale reads wild addresses for NV12 widths
        // that are not a multiple of 32 on this path.
        for (int y = 0; y < height; ++y) {
            // Rows are copied singly because the two strides may differ; only width bytes are
            // pixels, the rest of a stride is padding.
            std::memcpy(out->data(0) + static_cast<size_t>(y) * out->stride(0),
                        source.data(0) + static_cast<size_t>(y) * source.stride(0), static_cast<size_t>(width));
        }
        // The output exists, so width and height passed its even-size rule and the halves are
        // exact: 1920x1080 gives 540 rows of 960 pairs.
        const int chroma_width = width / 2;
        for (int y = 0; y < height / 2; ++y) {
            const uint8_t* pairs = source.data(1) + static_cast<size_t>(y) * source.stride(1);
            uint8_t* u = out->data(1) + static_cast<size_t>(y) * out->stride(1);
            uint8_t* v = out->data(2) + static_cast<size_t>(y) * out->stride(2);
            SplitPairs(pairs, u, v, chroma_width);
        }
        return out;
    }
    // Making a scaler costs more than a 1080p conversion: each thread keeps
    // its last one and remakes it only when the sizes or format change.
    struct CachedScaler {
        SwsContext* context = nullptr;
        ~CachedScaler() { sws_freeContext(context); }
    };
    thread_local CachedScaler cached;
    // When a parameter differs, this call frees the old context and returns a new one, so the
    // result must replace the cached pointer at once. A failure stores null, and the next call
    // starts afresh.
    cached.context = sws_getCachedContext(cached.context, source.width(), source.height(), from, width, height,
                                          AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    SwsContext* context = cached.context;
    if (!context) {
        LOG(ERROR) << "ConvertAndScaleFrame: no scaler for " << source.width() << "x" << source.height();
        return nullptr;
    }
    const uint8_t* src_planes[4] = {source.data(0), source.data(1), source.data(2), nullptr};
    int src_strides[4] = {source.stride(0), source.stride(1), source.stride(2), 0};
    uint8_t* dst_planes[4] = {out->data(0), out->data(1), out->data(2), nullptr};
    int dst_strides[4] = {out->stride(0), out->stride(1), out->stride(2), 0};
    int rows = sws_scale(context, src_planes, src_strides, 0, source.height(), dst_planes, dst_strides);
    // The whole source goes in as one slice, so a full conversion reports height rows. With fewer,
    // part of the output would still be unset memory, and the frame is dropped.
    if (rows != height) {
        LOG(ERROR) << "ConvertAndScaleFrame: scaled " << rows << " rows of " << height;
        return nullptr;
    }
    return out;
}

}  // namespace media
