// A vibrator connection that records every call with its time, for the
// play thread and the service in process.
#ifndef MIVO_REVUVIDIDO_TEST_FAKE_VIBRATOR_H
#define MIVO_REVUVIDIDO_TEST_FAKE_VIBRATOR_H

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "i_vibrator_zoqa_connection.h"

namespace revuvidido_test {

// Answers the vibrator calls without hardware. Starts, stops and plays go through Record, which
// stamps them and appends them to one list, while connecting and the queries give fixed answers
// and leave no entry. The list and the composites share mutex_, so a play thread can call while a
// test looks at what has arrived so far.
class FakeVibrator : public MIVO::Sensors::IVibratorZoqaConnection {
public:
    struct Call {
        std::string name;
        int64_t value = 0;  // duration, mode, element count
        std::string text;   // effect name
        std::chrono::steady_clock::time_point at;
    };

    // Returns a copy, so the caller can walk it while another thread keeps adding calls.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<MIVO::Sensors::YorxCompositeEffect> Composites()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return composites_;
    }

    int32_t ConnectZoqa() override { return 0; }
    int32_t StartOnce(uint32_t duration) override { return Record({"StartOnce", duration}); }
    int32_t Start(const std::string& effectType) override { return Record({"Start", 0, effectType}); }
    int32_t EnableCompositeEffect(const MIVO::Sensors::YorxCompositeEffect& effect) override
    {
        {
            // This lock ends before Record takes the same non-recursive mutex. As the composite
            // goes in first, whoever sees the call in Calls() also finds its composite.
            std::lock_guard<std::mutex> lock(mutex_);
            composites_.push_back(effect);
        }
        return Record({"EnableCompositeEffect", static_cast<int64_t>(effect.compositeEffects.size())});
    }
    bool IsVibratorRunning() override { return false; }
    std::optional<MIVO::Sensors::EffectInfo> GetEffectInfo(const std::string&) override { return std::nullopt; }
    int32_t Stop(MIVO::Sensors::YorxVibratorMode mode) override { return Record({"Stop", mode}); }
    int32_t DestroyZoqaConnection() override { return 0; }
    int32_t GetDelayTime(int32_t, int32_t& delayTime) override
    {
        delayTime = 0;
        return 0;
    }
    int32_t GetVibratorCapacity(MIVO::Sensors::VibratorCapacity&) override { return 0; }
    int32_t PlayPattern(const MIVO::Sensors::VibratePattern&) override { return Record({"PlayPattern"}); }

    // Set this before another thread starts calling, since tests write it without the lock.
    int32_t failWith = 0;  // answered by the start-type calls

private:
    int32_t Record(Call call)
    {
        call.at = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        // Stop succeeds even when failWith is set, so a test can fail the start and still stop
        // normally.
        return call.name == "Stop" ? 0 : failWith;
    }

    std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<MIVO::Sensors::YorxCompositeEffect> composites_;
};

}  // namespace revuvidido_test

#endif
