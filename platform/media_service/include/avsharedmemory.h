// Shared-memory blocks (memfd, mapped once) and the pool that recycles them.
#ifndef MIVO_MEDIA_AVSHAREDMEMORY_H
#define MIVO_MEDIA_AVSHAREDMEMORY_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace MIVO {
namespace Media {

class AVSharedMemory {
 public:
  enum Flags : uint32_t {
    FLAGS_READ_WRITE = 0x1,
    FLAGS_READ_ONLY = 0x2,
  };
  virtual ~AVSharedMemory() = default;
  // Start of the mapping, null when unmapped.
  virtual uint8_t* GetBase() const = 0;
  virtual int32_t GetSize() const = 0;
  virtual uint32_t GetFlags() const = 0;
  // The block's file descriptor (owned by the block), -1 when it has none.
  virtual int GetFd() const = 0;
};

// A block of its own memfd.
class AVSharedMemoryBase : public AVSharedMemory {
 public:
  // A mapped block of `size` bytes, or null for a size <= 0 or when the
  // memory cannot be had. Every block is mapped read-write, whatever the
  // flags: callers that pass 2 meaning read-write (the engines' art
  // pictures) and those that pass it meaning read-only both work; the flags
  // are only kept for GetFlags.
  static std::shared_ptr<AVSharedMemory> CreateFromLocal(int32_t size, uint32_t flags, const std::string& name);

  AVSharedMemoryBase(int32_t size, uint32_t flags, const std::string& name);
  ~AVSharedMemoryBase() override;
  AVSharedMemoryBase(const AVSharedMemoryBase&) = delete;
  AVSharedMemoryBase& operator=(const AVSharedMemoryBase&) = delete;

  // 0 when the block is mapped.
  int32_t Init();
  uint8_t* GetBase() const override { return base_; }
  int32_t GetSize() const override { return base_ != nullptr ? size_ : -1; }
  uint32_t GetFlags() const override { return flags_; }
  int GetFd() const override { return fd_; }
  const std::string& GetName() const { return name_; }

 private:
  void Close() noexcept;
  uint8_t* base_ = nullptr;
  int32_t size_;
  uint32_t flags_;
  std::string name_;
  int fd_ = -1;
};

// A block for application data sources: reads land at base plus the write
// offset.
class AVDataSrcMemory : public AVSharedMemoryBase {
 public:
  static std::shared_ptr<AVDataSrcMemory> CreateFromLocal(int32_t size, uint32_t flags, const std::string& name);
  AVDataSrcMemory(int32_t size, uint32_t flags, const std::string& name) : AVSharedMemoryBase(size, flags, name) {}

  // Where a data-source read stores its bytes.
  uint8_t* GetBase() const override;
  // The mapping's own start.
  uint8_t* GetInnerBase() const { return AVSharedMemoryBase::GetBase(); }
  // REQUIRES: offset <= GetSize(); a larger offset is clamped to the size.
  void SetOffset(uint32_t offset);
  uint32_t GetOffset() const { return offset_; }

 private:
  uint32_t offset_ = 0;
};

class AVSharedMemoryPool : public std::enable_shared_from_this<AVSharedMemoryPool> {
 public:
  struct InitializeOption {
    uint32_t preAllocMemCnt = 0;
    int32_t memSize = 0;
    uint32_t maxMemCnt = 0;
    uint32_t memFlags = AVSharedMemory::FLAGS_READ_WRITE;
    bool enableFixedSize = true;
    // Called on the releasing thread whenever a block returns to the pool.
    std::function<void(AVSharedMemory*)> notifier;
  };

  explicit AVSharedMemoryPool(const std::string& name);
  ~AVSharedMemoryPool();
  AVSharedMemoryPool(const AVSharedMemoryPool&) = delete;
  AVSharedMemoryPool& operator=(const AVSharedMemoryPool&) = delete;

  // 0 when ready. Fails for a zero maximum, a pre-allocation above it, a
  // size <= 0 or a pool already initialised.
  int32_t Init(const InitializeOption& option);
  // Non-blocking pools return null at once when no block is free.
  void SetNonBlocking(bool enable);
  // A free block (at least `size` bytes; -1 means the configured size), a new
  // one while under the maximum, or for a blocking request the next block
  // returned. Null for a size the pool cannot serve, or when Reset wakes it.
  std::shared_ptr<AVSharedMemory> AcquireMemory(int32_t size = -1, bool blocking = true);
  // Drops the free blocks and wakes blocked callers; Init may follow.
  void Reset();
  const std::string& GetName() const { return name_; }

 private:
  struct State;
  std::shared_ptr<AVSharedMemory> Wrap(AVSharedMemoryBase* block);
  std::string name_;
  std::shared_ptr<State> state_;
};

}  // namespace Media
}  // namespace MIVO

#endif
