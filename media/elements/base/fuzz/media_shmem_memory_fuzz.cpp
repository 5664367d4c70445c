// Share, copy and is-span of "SharedMemory" and "ShmemWrapMemory" memories
// at arbitrary offsets and sizes, checked against the block's bytes: a
// success gives exactly the model's bytes and never reaches outside the
// block; a refusal is null.
#include <cstdlib>
#include <vector>

#include "fuzz_gst.h"
#include "gst_shmem_allocator.h"
#include "gst_shmem_wrap_allocator.h"

namespace {

// Fills a block with a known byte pattern, puts one memory over part of it and runs up to 16 copy,
// share and is-span calls on that memory and its shares. The first input byte picks the pool
// allocator or the wrap allocator. Exercise records for each memory the block offset where it
// begins, and this start is the model that CheckAgainstBlock compares mapped bytes with. The
// pattern has to be complete before Exercise runs, and the block must outlive the memories made
// from it.
constexpr int32_t kPayload = 256;

void Check(bool condition)
{
    if (!condition) {
        abort();
    }
}

// The memory's bytes must equal the block's from `start`, within the block.
void CheckAgainstBlock(GstMemory* memory, const uint8_t* block, gsize blockSize, gsize start)
{
    GstMapInfo info;
    Check(gst_memory_map(memory, &info, GST_MAP_READ));
    // The range is checked first, because the comparison below would otherwise read past the
    // block.
    Check(start + info.size <= blockSize);
    Check(info.size == 0 || memcmp(info.data, block + start, info.size) == 0);
    gst_memory_unmap(memory, &info);
}

// The root is borrowed: the list takes its own reference, so the caller still has to drop its own.
// With wrap set, copies must stay inside the memory itself and is-span is not tried.
void Exercise(FuzzInput& in, GstMemory* root, const uint8_t* block, gsize blockSize, gsize rootStart, bool wrap)
{
    std::vector<std::pair<GstMemory*, gsize>> memories = {{gst_memory_ref(root), rootStart}};
    for (int step = 0; step < 16 && !in.Empty(); ++step) {
        // Both names refer to an element of the vector, so they dangle once emplace_back makes it
        // grow. Nothing may use them after that call.
        auto& [memory, start] = memories[in.U8() % memories.size()];
        gssize offset = in.Edge(static_cast<gssize>(memory->size));
        gssize size = in.Edge(static_cast<gssize>(memory->size));
        switch (in.U8() % 3) {
            case 0: {
                GstMemory* copy = gst_memory_copy(memory, offset, size);
                if (copy != nullptr) {
                    Check(gst_memory_is_type(copy, GST_ALLOCATOR_SYSMEM));
                    // Outside wrap mode a copy may begin before its memory as long as it stays in
                    // the block: a share starting at 20 copied from offset -4 must hold the bytes
                    // from 16.
                    gssize from = static_cast<gssize>(start) + offset;
                    Check(from >= 0);
                    CheckAgainstBlock(copy, block, blockSize, static_cast<gsize>(from));
                    if (wrap) {
                        Check(offset >= 0 && static_cast<gsize>(offset) + copy->size <= memory->size);
                    }
                    gst_memory_unref(copy);
                }
                break;
            }
            case 1: {
                // Direct call: wrap memories are not shareable through the framework.
                GstMemory* sub = memory->allocator->mem_share(memory, offset, size);
                if (sub != nullptr) {
                    // A share may reach past its parent, up to the block's end.
                    Check(offset >= 0 && start + static_cast<gsize>(offset) + sub->size <= blockSize);
                    // Starts are kept relative to the block and not to the parent, so shares of
                    // shares add up: start 16 and offset 8 give 24.
                    gsize subStart = start + static_cast<gsize>(offset);
                    CheckAgainstBlock(sub, block, blockSize, subStart);
                    memories.emplace_back(sub, subStart);
                }
                break;
            }
            default: {
                auto& other = memories[in.U8() % memories.size()];
                gsize spanOffset = 0;
                if (memory->allocator->mem_is_span != nullptr && !wrap) {
                    gboolean span = memory->allocator->mem_is_span(memory, other.first, &spanOffset);
                    // Two memories span exactly when the first ends where the second begins, such
                    // as start 16 with size 8 followed by start 24. An empty memory therefore
                    // spans with itself.
                    Check(span == (start + memory->size == other.second));
                }
                break;
            }
        }
    }
    // Drops the extra root reference and the one reference each share was returned with.
    for (auto& entry : memories) {
        gst_memory_unref(entry.first);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    FuzzInput in(data, size);
    bool wrap = (in.U8() & 1) != 0;
    if (!wrap) {
        auto pool = std::make_shared<MIVO::Media::AVSharedMemoryPool>("fuzz");
        // The prefix is a multiple of 4 from 0 to 28. The largest needs 28 + 256 = 284 bytes,
        // which fits the 288 requested from the pool below.
        gsize prefix = (in.U8() % 8) * 4;
        MIVO::Media::AVSharedMemoryPool::InitializeOption option;
        option.memSize = kPayload + 32;
        option.maxMemCnt = 1;
        if (pool->Init(option) != 0) {
            return 0;
        }
        GstShMemAllocator* allocator = gst_shmem_allocator_new();
        gst_shmem_allocator_set_pool(allocator, pool);
        GstAllocationParams params;
        gst_allocation_params_init(&params);
        params.prefix = prefix;
        GstMemory* memory = gst_allocator_alloc(GST_ALLOCATOR(allocator), kPayload, &params);
        if (memory != nullptr) {
            auto* shmem = reinterpret_cast<GstShMemMemory*>(memory);
            // This is the start of the whole block, prefix included, so memory->offset is passed
            // to Exercise as the root's start.
            uint8_t* block = shmem->mem->GetBase();
            gsize blockSize = static_cast<gsize>(shmem->mem->GetSize());
            for (gsize i = 0; i < blockSize; ++i) {
                // As 13 is odd, the pattern repeats only after 256 bytes, so data shifted by fewer
                // bytes than that differs at each position.
                block[i] = static_cast<uint8_t>(i * 13 + 1);
            }
            Exercise(in, memory, block, blockSize, memory->offset, false);
            gst_memory_unref(memory);
        }
        gst_object_unref(allocator);
    } else {
        auto block = MIVO::Media::AVDataSrcMemory::CreateFromLocal(kPayload * 2, 1, "fuzz");
        if (block == nullptr) {
            return 0;
        }
        uint8_t* base = block->GetInnerBase();
        for (int32_t i = 0; i < kPayload * 2; ++i) {
            base[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        // The expected start passed to Exercise is the wrap offset alone, counted from the inner
        // base, so this offset of the block must not move the wrapped bytes.
        block->SetOffset(in.U8());
        int32_t offset = in.U8() % kPayload;
        // The length is 1 to 255 and the offset at most 255, so the wrapped range ends by byte 510
        // of the 512.
        int32_t length = 1 + in.U8() % (kPayload - 1);
        GstAllocator* allocator = gst_shmemory_wrap_allocator_new();
        int calls = 0;
        GstMemory* memory = gst_shmemory_wrap(allocator, block, offset, length, 1,
                                              [&calls](uint32_t, uint32_t, uint32_t) { calls++; });
        Check(memory != nullptr);
        Exercise(in, memory, base, static_cast<gsize>(kPayload * 2), static_cast<gsize>(offset), true);
        gst_memory_unref(memory);
        // The callback must have run once in total, however many shares were made. This holds only
        // after the last reference is gone, so Exercise has to release its own first.
        Check(calls == 1);
        gst_object_unref(allocator);
    }
    return 0;
}
