// The native image over Mesa (llvmpipe, surfaceless): a frame drawn into
// the producer is latched and sampled through an external-OES texture.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "gl_support.h"
#include "mivo_adapter_helper.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

// Takes one native image through its whole life: colours cleared into its producer on a second
// thread are latched on the test's GL thread and read back by sampling the external texture. The
// producer can be had only while the image is attached, so the order is attach, acquire, set the
// listener, draw, latch, sample. The listener hands out the address of an atomic counter as its
// context, and the frame callback counts through that address alone.
class Listener : public FrameAvailableListener {
public:
    void* GetContext() override { return &frames; }
    OnFrameAvailableCb GetOnFrameAvailableCb() override
    {
        // The lambda captures nothing, so the cast has to match what GetContext returns: the
        // address of a std::atomic<int>.
        return [](void* context) { ++*static_cast<std::atomic<int>*>(context); };
    }
    std::atomic<int> frames {0};
};

TEST(NativeImageTest, LatchedProducerFrameIsSampledThroughExternalOes)
{
    GlContext gl;
    if (!gl.ok) {
        GTEST_SKIP() << "no surfaceless EGL display here";
    }
    auto image = MivoAdapterHelper::GetInstance()->CreateNativeImageAdapter();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->AquireNativeWindowFromNativeImage(), nullptr);
    GLuint external = 0;
    glGenTextures(1, &external);
    image->AttachToTexture(external, TEXTURE_EXTERNAL_OES);
    auto* producer = static_cast<NativeImageProducer*>(image->AquireNativeWindowFromNativeImage());
    ASSERT_NE(producer, nullptr);
    Listener listener;
    ASSERT_EQ(image->SetOnFrameAvailListener(&listener), 0);
    EXPECT_NE(image->UpdateSurfaceImage(), 0) << "no frame yet";

    // The producer draws on a thread of its own: left half one colour,
    // right half another.
    std::thread drawer([&] {
        ASSERT_TRUE(producer->BeginFrame(4, 4));
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        // The scissor limits the second clear to columns 2 and 3; columns 0 and 1 keep the first
        // colour.
        glScissor(2, 0, 2, 4);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(producer->EndFrame());
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "the drawing thread's context is restored";
    });
    drawer.join();
    EXPECT_EQ(listener.frames.load(), 1);
    EXPECT_EQ(eglGetCurrentContext(), gl.context);
    ASSERT_EQ(image->UpdateSurfaceImage(), 0);
    EXPECT_GT(image->GetTimestamp(), 0);
    std::vector<uint8_t> pixels = SampleExternal(external);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153; the slack of 2 allows for rounding on the way
    // through the texture.
    auto near = [](int value, int expected) { return std::abs(value - expected) <= 2; };
    // Row 1, column 0 and column 3.
    const uint8_t* left = &pixels[(1 * 4 + 0) * 4];
    // Four bytes a pixel and four pixels a row put column 3 of row 1 at byte (4 + 3) * 4 = 28.
    const uint8_t* right = &pixels[(1 * 4 + 3) * 4];
    EXPECT_TRUE(near(left[0], 51) && near(left[1], 102) && near(left[2], 153) && left[3] == 255)
        << int(left[0]) << "," << int(left[1]) << "," << int(left[2]) << "," << int(left[3]);
    EXPECT_TRUE(right[0] == 255 && right[1] == 0 && right[2] == 0 && right[3] == 255)
        << int(right[0]) << "," << int(right[1]) << "," << int(right[2]);
    EXPECT_NE(image->UpdateSurfaceImage(), 0) << "each frame latches once";

    float matrix[16];
    ASSERT_EQ(image->GetTransformMatrix(matrix), 0);
    // Elements 0 and 5 lie on the diagonal and scale x and y, so 1 in both means the picture is
    // not flipped.
    EXPECT_EQ(matrix[0], 1.0f);
    EXPECT_EQ(matrix[5], 1.0f);
    EXPECT_EQ(matrix[1], 0.0f);
    uint64_t first = 0;
    uint64_t second = 0;
    ASSERT_EQ(image->GetSurfaceId(&first), 0);
    auto other = MivoAdapterHelper::GetInstance()->CreateNativeImageAdapter();
    ASSERT_EQ(other->GetSurfaceId(&second), 0);
    EXPECT_NE(first, second);
    EXPECT_NE(image->SetOnFrameAvailListener(nullptr), 0);
    image->UnsetOnFrameAvailListener();
    // With the listener taken off, a further frame must leave the count at 1.
    ASSERT_TRUE(producer->BeginFrame(4, 4));
    ASSERT_TRUE(producer->EndFrame());
    EXPECT_EQ(listener.frames.load(), 1);
    image->ReleaseImage();
    EXPECT_EQ(image->AquireNativeWindowFromNativeImage(), nullptr);
    glDeleteTextures(1, &external);
}

TEST(NativeImageTest, NullFromTheTestFace)
{
    Testing::AdapterTestFace::SetOwnedNull();
    EXPECT_EQ(MivoAdapterHelper::GetInstance()->CreateNativeImageAdapter(), nullptr);
    // The null switch outlasts the call above, so it is undone here for the tests that follow.
    Testing::AdapterTestFace::Reset();
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
