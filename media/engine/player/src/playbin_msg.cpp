/*
 * Hands player messages to the registered notifier from a task queue, so the thread that raises a
 * message never waits for the callback. Errors and end of stream also fire hooks, and these run
 * directly on the reporting thread: the error hook before the message is queued, the end-of-stream
 * hook after. Start must come before the first report that is to reach the notifier.
 */
#include "playbin_msg.h"

#include <memory>

#include "media_errors.h"
#include "media_log.h"
#include "watchdog.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("PlayBinCtrlerBase");
constexpr uint32_t kNotifierTimeoutSeconds = 10;
}

PlayBinMsgReporter::PlayBinMsgReporter(const Hooks& hooks) : hooks_(hooks), msgQueue_("PlaybinCtrl") {}

PlayBinMsgReporter::~PlayBinMsgReporter() { msgQueue_.Stop(); }

int32_t PlayBinMsgReporter::Start() { return msgQueue_.Start(); }

void PlayBinMsgReporter::Stop() { msgQueue_.Stop(); }

void PlayBinMsgReporter::SetNotifier(const PlayBinMsgNotifier& notifier) {
  std::lock_guard<std::mutex> lock(notifierMutex_);
  notifier_ = notifier;
}

int32_t PlayBinMsgReporter::ReportMessage(const PlayBinMessage& msg) {
  if (msg.type == PlayBinMsgType::Error) {
    MEDIA_LOGE("error happend, error code: %{public}d", msg.code);
    // No command lock here: a command may hold it across a state change
    // that waits for the very thread reporting this error.
    errorHappened_.store(true);
    if (hooks_.onError) {
      hooks_.onError();
    }
  }
  MEDIA_LOGD("report msg, type: %{public}d", msg.type);

  // The notifier is copied under its lock and called outside it, so a callback may itself call
  // SetNotifier. A task already queued keeps the copy it captured, even after the notifier is
  // replaced.
  PlayBinMsgNotifier notifier;
  {
    std::lock_guard<std::mutex> lock(notifierMutex_);
    notifier = notifier_;
  }
  if (notifier) {
    auto task = std::make_shared<TaskHandler<void>>([notifier, msg] {
      int32_t id = PlayerGavrik::GetInstance().SetTimerByLog("PlayBinCtrlerBase::ReportMessage",
                                                             kNotifierTimeoutSeconds);
      notifier(msg);
      PlayerGavrik::GetInstance().CancelTimer(id);
    });
    if (msgQueue_.EnqueueTask(task) != 0) {
      MEDIA_LOGW("msg queue not running, msg type %{public}d dropped", msg.type);
    }
  }

  if (msg.type == PlayBinMsgType::Eos && hooks_.onEos) {
    hooks_.onEos();
  }
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO
