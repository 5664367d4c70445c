// The kit's desktop capture interface as a port sees it: frames of 32-bit
// pixels in plain or shared memory, the shared-memory factory the kit may
// hand a capturer, and the capturer with its result codes.
#ifndef ENGINE_KIT_THIRD_PARTY_WEBRTC_DESKTOP_CAPTURER_H
#define ENGINE_KIT_THIRD_PARTY_WEBRTC_DESKTOP_CAPTURER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/memory/shared_memory.h"

namespace webrtc {

struct DesktopSize {
    int32_t width = 0;
    int32_t height = 0;
};

// A block of memory the capturer writes frames into.
class SharedMemory {
public:
    virtual ~SharedMemory() = default;
    void* data() const { return data_; }
    size_t size() const { return size_; }
    int id() const { return id_; }

protected:
    SharedMemory(void* data, size_t size, int id) : data_(data), size_(size), id_(id) {}

private:
    void* data_;
    size_t size_;
    int id_;
};

class SharedMemoryFactory {
public:
    virtual ~SharedMemoryFactory() = default;
    // Null when the memory cannot be made.
    virtual std::unique_ptr<SharedMemory> CreateSharedMemory(size_t size) = 0;
};

// Shared memory on a sealed memfd region of the kit's base.
class RegionSharedMemory : public SharedMemory {
public:
    static std::unique_ptr<SharedMemory> Create(size_t size, int id)
    {
        if (size == 0 || size > base::PlatformSharedMemoryRegion::kMaxSize) return nullptr;
        auto region = std::make_unique<base::PlatformSharedMemoryRegion>(
            base::PlatformSharedMemoryRegion::Create(base::PlatformSharedMemoryRegion::Mode::kUnsafe, size));
        if (!region->IsValid()) return nullptr;
        base::SharedMemoryMapping mapping = region->MapAt(0, size);
        if (!mapping.IsValid()) return nullptr;
        return std::unique_ptr<SharedMemory>(new RegionSharedMemory(std::move(region), std::move(mapping), id));
    }
    const base::PlatformSharedMemoryRegion& region() const { return *region_; }

private:
    RegionSharedMemory(std::unique_ptr<base::PlatformSharedMemoryRegion> region, base::SharedMemoryMapping mapping,
                       int id)
        : SharedMemory(mapping.memory(), mapping.size(), id), region_(std::move(region)), mapping_(std::move(mapping))
    {
    }
    std::unique_ptr<base::PlatformSharedMemoryRegion> region_;
    base::SharedMemoryMapping mapping_;
};

class RegionSharedMemoryFactory : public SharedMemoryFactory {
public:
    std::unique_ptr<SharedMemory> CreateSharedMemory(size_t size) override
    {
        return RegionSharedMemory::Create(size, next_id_++);
    }

private:
    int next_id_ = 1;
};

// Rows of 4-byte pixels, stride bytes apart.
class DesktopFrame {
public:
    static constexpr int kBytesPerPixel = 4;
    virtual ~DesktopFrame() = default;
    DesktopFrame(const DesktopFrame&) = delete;
    DesktopFrame& operator=(const DesktopFrame&) = delete;

    const DesktopSize& size() const { return size_; }
    int stride() const { return stride_; }
    uint8_t* data() const { return data_; }
    SharedMemory* shared_memory() const { return shared_memory_.get(); }
    // The whole frame changed since the last one (the only region kept).
    bool whole_frame_updated() const { return whole_frame_updated_; }
    void mark_whole_frame_updated() { whole_frame_updated_ = true; }

protected:
    DesktopFrame(DesktopSize size, int stride, uint8_t* data, std::unique_ptr<SharedMemory> shared_memory)
        : data_(data), size_(size), stride_(stride), shared_memory_(std::move(shared_memory))
    {
    }

    uint8_t* data_;

private:
    DesktopSize size_;
    int stride_;
    std::unique_ptr<SharedMemory> shared_memory_;
    bool whole_frame_updated_ = false;
};

// A frame in plain memory; null data when the size cannot be held.
class BasicDesktopFrame : public DesktopFrame {
public:
    static std::unique_ptr<DesktopFrame> Create(DesktopSize size)
    {
        size_t bytes = ByteSize(size);
        if (bytes == 0) return nullptr;
        return std::unique_ptr<DesktopFrame>(new BasicDesktopFrame(size, bytes));
    }
    static size_t ByteSize(DesktopSize size)
    {
        if (size.width <= 0 || size.height <= 0) return 0;
        uint64_t bytes = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height) * kBytesPerPixel;
        return bytes > 0x7fffffffu ? 0 : static_cast<size_t>(bytes);
    }

private:
    BasicDesktopFrame(DesktopSize size, size_t bytes)
        : DesktopFrame(size, size.width * kBytesPerPixel, nullptr, nullptr), storage_(bytes)
    {
        data_ = storage_.data();
    }
    std::vector<uint8_t> storage_;
};

class SharedMemoryDesktopFrame : public DesktopFrame {
public:
    // Null when the factory cannot make the memory.
    static std::unique_ptr<DesktopFrame> Create(DesktopSize size, SharedMemoryFactory* factory)
    {
        size_t bytes = BasicDesktopFrame::ByteSize(size);
        if (bytes == 0 || !factory) return nullptr;
        std::unique_ptr<SharedMemory> memory = factory->CreateSharedMemory(bytes);
        if (!memory || memory->size() < bytes || !memory->data()) return nullptr;
        uint8_t* data = static_cast<uint8_t*>(memory->data());
        return std::unique_ptr<DesktopFrame>(
            new SharedMemoryDesktopFrame(size, size.width * kBytesPerPixel, data, std::move(memory)));
    }

private:
    SharedMemoryDesktopFrame(DesktopSize size, int stride, uint8_t* data, std::unique_ptr<SharedMemory> memory)
        : DesktopFrame(size, stride, data, std::move(memory))
    {
    }
};

class DesktopCapturer {
public:
    enum class Result : int32_t { SUCCESS = 0, ERROR_TEMPORARY = 1, ERROR_PERMANENT = 2 };
    using SourceId = intptr_t;
    struct Source {
        SourceId id = 0;
        std::string title;
        int64_t display_id = -1;
    };
    using SourceList = std::vector<Source>;

    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void OnCaptureResult(Result result, std::unique_ptr<DesktopFrame> frame) = 0;
    };

    virtual ~DesktopCapturer() = default;
    virtual void Start(Callback* callback) = 0;
    virtual void SetSharedMemoryFactory(std::unique_ptr<SharedMemoryFactory> factory) { (void)factory; }
    virtual void CaptureFrame() = 0;
    virtual void SetMaxFrameRate(uint32_t max_frame_rate) { (void)max_frame_rate; }
    virtual void SetExcludedWindow(SourceId window) { (void)window; }
    virtual bool GetSourceList(SourceList* sources) { (void)sources; return true; }
    virtual bool SelectSource(SourceId id) { (void)id; return true; }
    virtual bool FocusOnSelectedSource() { return false; }
    virtual bool IsOccluded(int32_t x, int32_t y) { (void)x; (void)y; return false; }

    // The platform's raw capturers.
    static std::unique_ptr<DesktopCapturer> CreateRawScreenCapturer();
    static std::unique_ptr<DesktopCapturer> CreateRawWindowCapturer();
};

}  // namespace webrtc

#endif
