// Collects the kit's log lines of a test (the previous sink is back after).
#ifndef MIVO_WEB_VIEW_TEST_KIT_LOG_H
#define MIVO_WEB_VIEW_TEST_KIT_LOG_H

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"

namespace web_view_test {

// Captures log lines for as long as the object lives. The mutex guards the list because lines may
// arrive on other threads while the test reads it.
class KitLog {
public:
    struct Line {
        logging::LogSeverity severity;
        std::string text;
    };
    KitLog()
    {
        previous_level_ = logging::GetMinLogLevel();
        // Lowered so that debug lines reach the sink too; the old level is restored on
        // destruction.
        logging::SetMinLogLevel(logging::LOGGING_DEBUG);
        logging::SetLogSink([this](logging::LogSeverity severity, const char*, int, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back({severity, text});
        });
    }
    ~KitLog()
    {
        // The sink's lambda holds this object's address, so it must be gone before the members are
        // destroyed.
        logging::SetLogSink(nullptr);
        logging::SetMinLogLevel(previous_level_);
    }
    // Returns a copy, so the caller can walk it while more lines arrive.
    std::vector<Line> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // How many lines have exactly this text at this severity.
    int Count(logging::LogSeverity severity, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) {
            // Compares the whole text, so a line that merely contains it does not count.
            return l.severity == severity && l.text == text;
        }));
    }
    bool Has(logging::LogSeverity severity, const std::string& text) { return Count(severity, text) > 0; }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
    logging::LogSeverity previous_level_;
};

}  // namespace web_view_test

#endif
