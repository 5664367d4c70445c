#include "interval/interval.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <new>

#include "dm/dependence_manager.h"
#include "eu/execute_unit.h"
#include "eu/thread_group.h"
#include "qrun/interval.h"
#include "util/qrun_log.h"
#include "util/trace.h"

namespace qrun {

namespace {
constexpr size_t WORK_GROUP_BYTES = 152;
constexpr uint64_t NS_PER_US = 1000;

// Intervals of one QoS share its group; checking and opening its window must
// be one step, or two intervals could both see it closed.
fast_mutex& WindowLock()
{
    static fast_mutex lock;
    return lock;
}

pid_t CurrentTid()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}
}  // namespace

uint64_t AbsNowNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void Deadline::Update(uint64_t us)
{
    uint64_t storedUs = relDeadlineNs_ < NS_PER_US ? 1 : relDeadlineNs_ / NS_PER_US;
    if (storedUs != us) {
        relDeadlineNs_ = us == 0 ? 1 : us * NS_PER_US;
    }
    absDeadlineNs_ = AbsNowNs() + relDeadlineNs_;
    QRUN_LOGI("Deadline %lu Update %lu Abs %lu\n", static_cast<unsigned long>(us),
              static_cast<unsigned long>(relDeadlineNs_), static_cast<unsigned long>(absDeadlineNs_));
}

void SimpleLoadPredictor::UpdateLoad(uint64_t load)
{
    for (int i = HISTORY - 1; i > 0; --i) {
        loadHist_[i] = loadHist_[i - 1];
    }
    loadHist_[0] = load;
    uint64_t sum = 0;
    for (uint64_t entry : loadHist_) {
        sum += entry;
    }
    uint64_t predict = sum / HISTORY;
    if (load > predict) {
        predict = load;
    }
    if (loadHist_[1] > predict) {
        predict = loadHist_[1];
    }
    predictLoad_ = predict;
}

void IntervalLoadPredictor::UpdateCPLoad(uint64_t load)
{
    uint32_t index = cpLoadIndex_;
    while (cpLoad_.size() < static_cast<size_t>(index) + 1) {
        cpLoad_.emplace_back();
    }
    cpLoadIndex_ = index + 1;
    cpLoad_[index].UpdateLoad(load);
}

uint64_t IntervalLoadPredictor::GetCPLoad() const
{
    uint64_t cp = cpLoadIndex_ < cpLoad_.size() ? cpLoad_[cpLoadIndex_].GetPredictLoad() : 0;
    if (cp == 0) {
        return 0;
    }
    uint64_t total = totalLoad_.GetPredictLoad();
    return total > cp ? total - cp : 0;
}

PerfCtrl::PerfCtrl(QoS qos) : qos_(qos)
{
    if (qos_ == qrun_qos_inherit) {
        QRUN_LOGW("Invalid Thread Group\n");
        return;
    }
    DependenceManager::Instance();
    tg_ = ExecuteUnit::Instance().BindTG(DevType::CPU, qos_);
}

PerfCtrl::~PerfCtrl()
{
    if (tg_ != nullptr) {
        ExecuteUnit::Instance().UnbindTG(DevType::CPU, qos_);
        tg_ = nullptr;
    }
}

bool PerfCtrl::isBusy() const
{
    return tg_ != nullptr && tg_->IsBegun();
}

void PerfCtrl::Begin()
{
    if (tg_ != nullptr) {
        tg_->Begin();
    }
}

void PerfCtrl::End()
{
    if (tg_ != nullptr) {
        tg_->End();
    }
}

void PerfCtrl::SetWindowSize(uint64_t size)
{
    if (tg_ != nullptr) {
        tg_->SetWindowSize(size);
    }
}

void PerfCtrl::Update(bool force)
{
    if (!force && predUtil_ == curUtil_) {
        QRUN_LOGW("Predict Util Same as Current Util %lu\n", static_cast<unsigned long>(predUtil_));
        return;
    }
    curUtil_ = predUtil_;
    if (tg_ != nullptr) {
        tg_->UpdateUitl(static_cast<int64_t>(curUtil_));
    }
}

void PerfCtrl::Update(uint64_t deadlineNs, uint64_t load, bool force)
{
    uint64_t d = deadlineNs == 0 ? 1 : deadlineNs;
    predUtil_ = load * MAX_UTIL / d;
    if (predUtil_ > MAX_UTIL) {
        QRUN_LOGW("Predict Util %lu Exceeds Max Capacity\n", static_cast<unsigned long>(predUtil_));
        predUtil_ = MAX_UTIL;
    }
    QRUN_LOGI("Update Load %lu, Deadline %lu, Util %lu\n\n", static_cast<unsigned long>(load),
              static_cast<unsigned long>(d), static_cast<unsigned long>(predUtil_));
    Update(force);
}

void KernelLoadTracking::BeginImpl()
{
    it_->Ctrl().Begin();
}

void KernelLoadTracking::EndImpl()
{
    it_->Ctrl().End();
}

uint64_t KernelLoadTracking::GetLoadImpl()
{
    ThreadGroup* tg = it_->Ctrl().TG();
    return tg == nullptr ? 0 : tg->GetLoad().first;
}

DefaultInterval::DefaultInterval(uint64_t deadlineUs, QoS qos) : dl_(deadlineUs), lt_(this), ctrl_(qos)
{
    if (ctrl_.TG() != nullptr) {
        ctrl_.SetWindowSize(dl_.ToNs());
    }
}

DefaultInterval::~DefaultInterval()
{
    std::lock_guard<fast_mutex> guard(mutex_);
    // An interval destroyed mid-occurrence would keep the QoS's window open
    // and every later interval of the QoS busy.
    if (enabled_) {
        enabled_ = false;
        std::lock_guard<fast_mutex> window(WindowLock());
        lt_.EndImpl();
    }
    ctrl_.Update(0, 0, true);
}

int DefaultInterval::Begin()
{
    ScopedTrace trace(1, "IntervalBegin");
    std::lock_guard<fast_mutex> guard(mutex_);
    if (enabled_) {
        QRUN_LOGE("interval already begin\n\n");
        return -1;
    }
    {
        std::lock_guard<fast_mutex> window(WindowLock());
        if (ctrl_.isBusy()) {
            QRUN_LOGE("qos interval is busy, please retry later\n\n");
            return -1;
        }
        enabled_ = true;
        lt_.BeginImpl();
    }
    ctrl_.Update(dl_.ToNs(), lp_.GetTotalLoad(), true);
    lp_.ResetCPIndex();
    return 0;
}

void DefaultInterval::Update(uint64_t deadlineUs)
{
    ScopedTrace trace(1, "IntervalUpdate");
    std::lock_guard<fast_mutex> guard(mutex_);
    if (!enabled_) {
        return;
    }
    dl_.Update(deadlineUs);
    ctrl_.SetWindowSize(dl_.ToNs());
}

void DefaultInterval::End()
{
    ScopedTrace trace(1, "IntervalEnd");
    std::lock_guard<fast_mutex> guard(mutex_);
    if (!enabled_) {
        return;
    }
    enabled_ = false;
    lp_.UpdateTotalLoad(lt_.GetLoadImpl());
    std::lock_guard<fast_mutex> window(WindowLock());
    lt_.EndImpl();
}

void DefaultInterval::CheckPoint()
{
    ScopedTrace trace(1, "IntervalCheckPoint");
    std::lock_guard<fast_mutex> guard(mutex_);
    if (!enabled_) {
        return;
    }
    uint64_t now = AbsNowNs();
    uint64_t remaining = dl_.AbsNs() > now ? dl_.AbsNs() - now : 1;
    ctrl_.Update(remaining, lp_.GetCPLoad(), false);
    lp_.UpdateCPLoad(lt_.GetLoadImpl());
}

void DefaultInterval::Join()
{
    ScopedTrace trace(1, "IntervalJoin");
    std::lock_guard<fast_mutex> guard(mutex_);
    ThreadGroup* tg = ctrl_.TG();
    if (tg == nullptr || !tg->Join()) {
        QRUN_LOGE("Failed to Join Thread %d\n", CurrentTid());
    }
}

void DefaultInterval::Leave()
{
    ScopedTrace trace(1, "IntervalLeave");
    std::lock_guard<fast_mutex> guard(mutex_);
    ThreadGroup* tg = ctrl_.TG();
    if (tg == nullptr || !tg->Leave()) {
        QRUN_LOGE("Failed to Leave Thread %d\n", CurrentTid());
    }
}

void DefaultInterval::UpdateTaskSwitch(TaskSwitchState state)
{
    ScopedTrace trace(1, "IntervalUpdateTaskSwitch");
    std::lock_guard<fast_mutex> guard(mutex_);
    switch (state) {
        case TASK_SWITCH_BEGIN:
            ctrl_.Update(true);
            break;
        case TASK_SWITCH_UPDATE:
            ctrl_.Update(false);
            break;
        case TASK_SWITCH_END:
            ctrl_.Clear();
            ctrl_.Update(true);
            break;
        default:
            break;
    }
}

FrameInterval::FrameInterval(uint64_t deadlineUs, QoS qos) : dl_(deadlineUs), qos_(qos)
{
    wg_ = new (std::nothrow) uint8_t[WORK_GROUP_BYTES]();
    if (wg_ == nullptr) {
        QRUN_LOGE("[WorkGroup][Interface] Create WorkGroup Failed\n");
        return;
    }
    DependenceManager::Instance();
    ExecuteUnit::Instance().BindWG(DevType::CPU, qos_);
}

FrameInterval::~FrameInterval()
{
    if (wg_ == nullptr) {
        QRUN_LOGE("[Error] WorkGroup is nullptr\n");
        return;
    }
    delete[] wg_;
}

void FrameInterval::OnQoSIntervals(int state)
{
    if (wg_ == nullptr) {
        QRUN_LOGE("[Error] Interval's workgroup is null in %s\n", "OnQoSIntervals");
        return;
    }
    wg_[0] = state == 0 ? 1 : 0;
}

int FrameInterval::Begin()
{
    if (isBegun_) {
        QRUN_LOGD("[Error] Interval is already begun\n");
        return -1;
    }
    isBegun_ = true;
    OnQoSIntervals(0);
    return 0;
}

void FrameInterval::End()
{
    if (!isBegun_) {
        QRUN_LOGD("[Error] Interval is already end\n");
        return;
    }
    isBegun_ = false;
    OnQoSIntervals(1);
}

void FrameInterval::Join()
{
    if (wg_ == nullptr) {
        QRUN_LOGD("[Error] Interval has no workgroup\n");
    }
}

bool FrameInterval::Started() const
{
    return wg_ != nullptr && wg_[0] != 0;
}

void perf_begin(const char* name, int number)
{
    (void)name;
    (void)number;
}

}  // namespace qrun

namespace {

struct qos_interval_private_t {
    qrun::Interval* it;
};

qrun::Interval* Checked(qrun_interval_t handle)
{
    auto* priv = static_cast<qos_interval_private_t*>(handle);
    if (priv == nullptr || priv->it == nullptr) {
        QRUN_LOGE("QoS Interval Not Created Or Has Been Canceled!\n");
        return nullptr;
    }
    return priv->it;
}

// Runs op on the interval behind handle: 0, or -1 for a handle without one.
int Apply(qrun_interval_t handle, void (qrun::Interval::*op)())
{
    qrun::Interval* interval = Checked(handle);
    if (interval == nullptr) {
        return -1;
    }
    (interval->*op)();
    return 0;
}

}  // namespace

extern "C" {

qrun_interval_t qrun_interval_create(uint64_t deadline_us, qrun_qos_t qos)
{
    if (qos != qrun_qos_deadline_request && qos != qrun_qos_user_interactive) {
        QRUN_LOGE("Invalid QoS Interval!\n");
        return nullptr;
    }
    auto* priv = new (std::nothrow) qos_interval_private_t{nullptr};
    if (priv == nullptr) {
        QRUN_LOGE("QoS Interval Not Created Or Has Been Canceled!\n");
        return nullptr;
    }
    if (qos == qrun_qos_user_interactive) {
        priv->it = new (std::nothrow) qrun::FrameInterval(deadline_us, qos);
    } else {
        priv->it = new (std::nothrow) qrun::DefaultInterval(deadline_us, qos);
    }
    return priv;
}

int qrun_interval_update(qrun_interval_t it, uint64_t new_deadline_us)
{
    qrun::Interval* interval = Checked(it);
    if (interval == nullptr) {
        return -1;
    }
    interval->Update(new_deadline_us);
    return 0;
}

int qrun_interval_begin(qrun_interval_t it)
{
    qrun::Interval* interval = Checked(it);
    return interval == nullptr ? -1 : interval->Begin();
}

int qrun_interval_end(qrun_interval_t it)
{
    return Apply(it, &qrun::Interval::End);
}

void qrun_interval_destroy(qrun_interval_t it)
{
    auto* priv = static_cast<qos_interval_private_t*>(it);
    if (Checked(it) == nullptr) {
        delete priv;  // a record whose interval could not be allocated
        return;
    }
    delete priv->it;
    delete priv;
}

int qrun_interval_join(qrun_interval_t it)
{
    return Apply(it, &qrun::Interval::Join);
}

int qrun_interval_leave(qrun_interval_t it)
{
    return Apply(it, &qrun::Interval::Leave);
}

}  // extern "C"
