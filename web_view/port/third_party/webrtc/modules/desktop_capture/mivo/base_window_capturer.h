// A desktop capturer of the default display over the platform's screen
// capture: the platform pushes frames, the newest waits for CaptureFrame.
#ifndef PORT_THIRD_PARTY_WEBRTC_MODULES_DESKTOP_CAPTURE_MIVO_BASE_WINDOW_CAPTURER_H
#define PORT_THIRD_PARTY_WEBRTC_MODULES_DESKTOP_CAPTURE_MIVO_BASE_WINDOW_CAPTURER_H

#include <memory>
#include <mutex>

#include "base/task.h"
#include "display_manager_adapter.h"
#include "screen_capture_adapter.h"
#include "third_party/webrtc/desktop_capturer.h"

namespace webrtc {

class BaseWindowCapturer : public DesktopCapturer {
public:
    enum Kind : int32_t { kScreen = 1, kWindow = 2 };

    // Records through the platform's adapters; the calling thread's task
    // runner receives the frames.
    explicit BaseWindowCapturer(int32_t kind);
    // The same over given adapters (null: the platform could not make it).
    BaseWindowCapturer(int32_t kind, std::unique_ptr<MIVO::Pexa::DisplayManagerAdapter> display,
                       std::unique_ptr<MIVO::Pexa::ScreenCaptureAdapter> capture);
    ~BaseWindowCapturer() override;

    void Start(Callback* callback) override;
    void SetSharedMemoryFactory(std::unique_ptr<SharedMemoryFactory> factory) override;
    void CaptureFrame() override;
    bool GetSourceList(SourceList* sources) override;
    bool SelectSource(SourceId id) override;
    bool FocusOnSelectedSource() override { return false; }
    bool IsOccluded(int32_t, int32_t) override { return false; }

    int32_t kind() const { return kind_; }
    bool init_failed() const { return init_failed_; }
    SourceId selected_source() const { return selected_source_; }

    // Acquires, checks and copies the platform's newest buffer. Capturer's
    // task runner.
    void OnVideoBufferAvailable();

private:
    void Init(std::unique_ptr<MIVO::Pexa::DisplayManagerAdapter> display);

    std::mutex lock_;
    std::unique_ptr<DesktopFrame> queue_frame_;  // guarded by lock_
    std::unique_ptr<SharedMemoryFactory> shared_memory_factory_;
    int32_t kind_;
    bool init_failed_ = true;
    Callback* callback_ = nullptr;
    std::unique_ptr<MIVO::Pexa::ScreenCaptureAdapter> capture_;
    std::shared_ptr<base::TaskRunner> task_runner_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool started_ = false;
    SourceId selected_source_ = -1;
};

}  // namespace webrtc

#endif
