// A sink provider for tests and tools: each sink optional, all of them
// fakesinks underneath that keep the clock (or not, for runs as fast as the
// machine). The video and audio sinks are the test sinks of test_sinks.h.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_TESTING_TEST_SINK_PROVIDER_H
#define MIVO_MEDIA_ENGINE_PLAYER_TESTING_TEST_SINK_PROVIDER_H

#include <mutex>

#include "i_playbin_ctrler.h"
#include "test_sinks.h"

namespace MIVO {
namespace Media {
namespace testing {

class TestSinkProvider : public PlayBinSinkProvider {
 public:
  struct Options {
    bool video = true;
    bool audio = true;
    bool subtitle = true;
    bool sync = true;
  };
  explicit TestSinkProvider(const Options& options) : options_(options) {}
  TestSinkProvider() : TestSinkProvider(Options{}) {}

  SinkPtr CreateVideoSink() override {
    return options_.video ? MakeTestVideoSink("test_video_sink", options_.sync, &report_) : nullptr;
  }
  SinkPtr CreateAudioSink() override {
    SinkPtr sink = options_.audio ? MakeTestAudioSink("test_audio_sink", options_.sync) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    audioSink_ = sink;
    return sink;
  }
  // The last audio sink made (the pipeline owns it).
  SinkPtr AudioSink() {
    std::lock_guard<std::mutex> lock(mutex_);
    return audioSink_;
  }
  SinkPtr CreateSubtitleSink() override { return options_.subtitle ? Make("test_subtitle_sink") : nullptr; }
  void SetMsgNotifier(const PlayBinMsgNotifier& notifier) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notifier_ = notifier;
  }
  bool HasNotifier() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<bool>(notifier_);
  }

 private:
  SinkPtr Make(const char* name) const {
    GstElement* sink = gst_element_factory_make("fakesink", name);
    if (sink != nullptr) {
      g_object_set(sink, "sync", options_.sync ? TRUE : FALSE, nullptr);
    }
    return sink;
  }
  Options options_;
  std::mutex mutex_;
  PlayBinMsgNotifier notifier_;
  SinkPtr audioSink_ = nullptr;
  // What the sinks call, from their streaming threads.
  const SinkReport report_ = [this](const PlayBinMessage& msg) {
    PlayBinMsgNotifier notifier;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      notifier = notifier_;
    }
    if (notifier) {
      notifier(msg);
    }
  };
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
