// The output stage of native_embed_bench: a window with the frame
// presenter, and the bare peer's native image in the presenter's context.
// Apart from the GPU channel's headers, whose geometry types clash with
// the GL layer's.
#ifndef MIVO_WEB_VIEW_BENCH_NATIVE_EMBED_BENCH_OUTPUT_H
#define MIVO_WEB_VIEW_BENCH_NATIVE_EMBED_BENCH_OUTPUT_H

#include <EGL/egl.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace native_embed_bench {

// The process's EGL display and config (Mesa under X); false without one.
bool InitializeGl(EGLDisplay* display, EGLConfig* config);

struct Quad {
    uint32_t texture_id = 0;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int x = 0, y = 0, width = 0, height = 0;
};

class Output {
public:
    // A window of the size, its presenter sharing share_context's objects;
    // null when there is no X display or GL.
    static std::unique_ptr<Output> Create(int width, int height, EGLContext share_context);
    ~Output();
    // The page (BGRA) with the quads over it, swapped.
    bool Present(const std::vector<uint8_t>& bgra, const std::vector<Quad>& quads);
    // Waits until the GPU finished (the frame is composited).
    void Finish();
    bool MakeCurrent();

    struct State;

private:
    explicit Output(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A native image of the output's context that the host draws into and the
// peer latches itself (no GPU service, no pipes).
class PeerImage {
public:
    static std::unique_ptr<PeerImage> Create(Output* output);
    ~PeerImage();
    // Draws a solid colour into the image as the host would.
    bool Draw(int width, int height, float red);
    // Latches the newest frame into the texture (output's context current).
    void Latch();
    Quad quad() const { return quad_; }

    struct State;

private:
    explicit PeerImage(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    Quad quad_;
};

// Draws a colour through a producer of the platform's native image (the
// host's drawing), from the calling thread.
bool DrawWithProducer(void* producer, int width, int height, float red);

}  // namespace native_embed_bench

#endif
