// Fixture of the in-process tests: the interface double behind
// GetAudioManagerFuncs and the log lines the library sends.
#ifndef MIVO_DISTRIBUTED_AUDIO_TEST_HAL_FIXTURE_H
#define MIVO_DISTRIBUTED_AUDIO_TEST_HAL_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "audio_hal_abi.h"
#include "fake_daudio.h"
#include "vulog/testing/log_capture.h"

namespace fake {

// Runs each test against the library's C function table while a FakeManager takes the place of the
// real interface. SetUp installs the double before it asks GetAudioManagerFuncs for the table, and
// TearDown removes it and then asks once more, so the order of the two calls matters in both. Log
// records move from logs_ into seen_, where Logged searches them; ForgetLogs empties both.
constexpr int LEVEL_DEBUG = 3;
constexpr int LEVEL_INFO = 4;
constexpr int LEVEL_ERROR = 6;

class HalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_ = new FakeManager();
        SetManager(manager_);
        table_ = GetAudioManagerFuncs();
        ASSERT_NE(table_, nullptr);
        // Discards what the setup itself logged. seen_ needs no clearing, because gtest builds a
        // new fixture object for each test.
        logs_.Take();
    }
    void TearDown() override
    {
        // Drops every table of this test before the double goes.
        SetManager(nullptr);
        // Called for its effect alone: it runs after the manager is unset, and the returned table
        // is not needed.
        GetAudioManagerFuncs();
    }

    // Whether a line with exactly this text arrived at level since the
    // last ForgetLogs (waiting a little for lines still in flight).
    bool Logged(const std::string& message, int level)
    {
        auto match = [&](const MIVO::testing::LogRecord& record) {
            return record.message == message && record.level == level;
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
            // Records taken here are kept in seen_, so a later Logged call can still find a line
            // that an earlier call drained while looking for another.
            for (const auto& record : logs_.Take()) {
                seen_.push_back(record);
            }
            if (std::any_of(seen_.begin(), seen_.end(), match)) {
                return true;
            }
            for (const auto& record : logs_.WaitFor(1, std::chrono::milliseconds(100))) {
                seen_.push_back(record);
            }
        } while (std::chrono::steady_clock::now() < deadline);
        // The last WaitFor may have added records after the search inside the loop, so they are
        // searched once more.
        return std::any_of(seen_.begin(), seen_.end(), match);
    }
    void ForgetLogs()
    {
        logs_.Take();
        seen_.clear();
    }

    ::AudioAdapter* Load(const char* name)
    {
        ::AudioAdapterDescriptor desc = {name, 0, nullptr};
        ::AudioAdapter* adapter = nullptr;
        // An ASSERT macro cannot be used in a function that returns a value, so after a failure
        // the test goes on with whatever adapter holds, which starts as null.
        EXPECT_EQ(table_->LoadAdapter(table_, &desc, &adapter), 0);
        return adapter;
    }

    MIVO::testing::LogCapture logs_;
    std::vector<MIVO::testing::LogRecord> seen_;
    sptr<FakeManager> manager_;
    ::AudioManager* table_ = nullptr;
};

// The numbers are chosen to differ from each other, not to describe a playable stream: frameSize
// is 7, although two 16-bit channels take 4 bytes. A number that ends up in the wrong field
// therefore shows in a comparison.
inline ::AudioSampleAttributes NumberedAttributes()
{
    ::AudioSampleAttributes attrs = {};
    attrs.type = AUDIO_IN_COMMUNICATION;
    attrs.interleaved = true;
    attrs.format = AUDIO_FORMAT_PCM_16_BIT;
    attrs.sampleRate = 48000;
    attrs.channelCount = 2;
    attrs.period = 6;
    attrs.frameSize = 7;
    attrs.isBigEndian = true;
    attrs.isSignedData = true;
    attrs.startThreshold = 10;
    attrs.stopThreshold = 11;
    attrs.silenceThreshold = 12;
    attrs.streamId = 13;
    return attrs;
}

}  // namespace fake

#endif
