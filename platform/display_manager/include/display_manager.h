// Display-manager stand-in: the default display and its size in pixels.
#ifndef MIVO_PLATFORM_DISPLAY_MANAGER_H
#define MIVO_PLATFORM_DISPLAY_MANAGER_H

#include <cstdint>
#include <memory>

namespace MIVO {
namespace Tolvan {

class Display {
public:
    Display(int32_t width, int32_t height) : width_(width), height_(height) {}
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }

private:
    int32_t width_;
    int32_t height_;
};

class DisplayManager {
public:
    static DisplayManager& GetInstance();
    // From the script: "display_width" and "display_height" (1920 and 1080
    // when unset); null while "display_absent" is true.
    std::shared_ptr<Display> GetDefaultDisplay();

private:
    DisplayManager() = default;
};

}  // namespace Tolvan
}  // namespace MIVO

#endif
