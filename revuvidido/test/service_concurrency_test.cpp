// The service in process on the simulated vibrator, requests from several
// threads at once: starts, replacements and stops stay serialised, every
// result is one the request may give, and nothing plays afterwards.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "revuvidido_env.h"
#include "revuvidido_service.h"

namespace {
using namespace MIVO::Sensors;

TEST(ServiceConcurrencyTest, RequestsFromManyThreadsStaySerialised)
{
    // A private, empty IPC directory: no registry, no hardware.
    revuvidido_test::Env::Get();
    MIVO::sptr<RevuvididoService> service = RevuvididoDelayedSpSingleton<RevuvididoService>::GetInstance();
    service->OnStartFuzz();
    constexpr int THREADS = 4;
    constexpr int REQUESTS = 40;
    std::vector<std::thread> threads;
    std::atomic<int> unexpected{0};
    std::atomic<int> played{0};
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<uint32_t>(t));
            for (int i = 0; i < REQUESTS; ++i) {
                int32_t result = 0;
                switch (random() % 5) {
                    case 0:
                        result = service->Vibrate(0, 5 + static_cast<int32_t>(random() % 20), 0);
                        played += result == 0 ? 1 : 0;
                        break;
                    case 1:
                        result = service->PlayVibratorEffect(0, "haptic.fail", 1, 0);
                        played += result == 0 ? 1 : 0;
                        break;
                    case 2:
                        result = service->StopVibrator(0);
                        break;
                    case 3:
                        result = service->StopVibrator(0, "time");
                        break;
                    default: {
                        bool state = false;
                        result = service->IsSupportEffect("haptic.fail", state);
                        unexpected += state ? 0 : 1;
                        break;
                    }
                }
                unexpected += result == 0 || result == -1 ? 0 : 1;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GT(played.load(), 0);
    // The last vibration ends by itself or by a stop; then nothing plays.
    service->StopVibrator(0);
    EXPECT_TRUE(MIVO::testing::WaitUntil([] { return !VibratorZoqaConnection::GetInstance().IsVibratorRunning(); }));
    EXPECT_EQ(service->StopVibrator(0), -1);
}

}  // namespace
