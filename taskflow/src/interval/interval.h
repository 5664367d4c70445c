// Intervals with load tracking and the per-QoS utilisation requests.
#ifndef QRUN_INTERVAL_INTERVAL_H
#define QRUN_INTERVAL_INTERVAL_H

#include <cstdint>
#include <deque>

#include "util/fast_mutex.h"

namespace qrun {

class ThreadGroup;

using QoS = int;

enum TaskSwitchState {
    TASK_SWITCH_BEGIN = 0,
    TASK_SWITCH_UPDATE = 1,
    TASK_SWITCH_END = 2,
};

constexpr uint64_t MAX_UTIL = 1024;

uint64_t AbsNowNs();

class Deadline {
public:
    explicit Deadline(uint64_t us) { Update(us); }
    void Update(uint64_t us);
    uint64_t ToNs() const { return relDeadlineNs_; }
    uint64_t AbsNs() const { return absDeadlineNs_; }

private:
    uint64_t relDeadlineNs_ = 0;
    uint64_t absDeadlineNs_ = 0;
};

class SimpleLoadPredictor {
public:
    virtual ~SimpleLoadPredictor() = default;
    void UpdateLoad(uint64_t load);
    uint64_t GetPredictLoad() const { return predictLoad_; }

private:
    static constexpr int HISTORY = 5;
    uint64_t loadHist_[HISTORY] = {0, 0, 0, 0, 0};  // newest first
    uint64_t predictLoad_ = 0;
};

class IntervalLoadPredictor {
public:
    IntervalLoadPredictor() : cpLoad_(1) {}
    void ResetCPIndex() { cpLoadIndex_ = 0; }
    void UpdateTotalLoad(uint64_t load) { totalLoad_.UpdateLoad(load); }
    void UpdateCPLoad(uint64_t load);
    uint64_t GetTotalLoad() const { return totalLoad_.GetPredictLoad(); }
    uint64_t GetCPLoad() const;

private:
    SimpleLoadPredictor totalLoad_;
    std::deque<SimpleLoadPredictor> cpLoad_;
    uint32_t cpLoadIndex_ = 0;
};

class PerfCtrl {
public:
    explicit PerfCtrl(QoS qos);
    ~PerfCtrl();
    PerfCtrl(const PerfCtrl&) = delete;
    PerfCtrl& operator=(const PerfCtrl&) = delete;

    QoS Qos() const { return qos_; }
    ThreadGroup* TG() const { return tg_; }
    bool isBusy() const;
    void Begin();
    void End();
    void SetWindowSize(uint64_t size);
    void Update(bool force = false);
    void Update(uint64_t deadlineNs, uint64_t load, bool force = false);
    void Clear()
    {
        predUtil_ = 0;
        curUtil_ = 0;
    }

private:
    QoS qos_;
    ThreadGroup* tg_ = nullptr;
    uint64_t predUtil_ = 0;
    uint64_t curUtil_ = 0;
};

class DefaultInterval;

class KernelLoadTracking {
public:
    explicit KernelLoadTracking(DefaultInterval* it) : it_(it) {}
    void BeginImpl();
    void EndImpl();
    uint64_t GetLoadImpl();

private:
    DefaultInterval* it_;
};

class Interval {
public:
    virtual ~Interval() = default;
    virtual int Begin() = 0;
    virtual void Update(uint64_t deadlineUs) = 0;
    virtual void End() = 0;
    virtual void CheckPoint() = 0;
    virtual void Join() = 0;
    virtual void Leave() = 0;
    virtual QoS Qos() const = 0;
    virtual void UpdateTaskSwitch(TaskSwitchState state) = 0;
};

class DefaultInterval final : public Interval {
public:
    DefaultInterval(uint64_t deadlineUs, QoS qos);
    ~DefaultInterval() override;

    int Begin() override;
    void Update(uint64_t deadlineUs) override;
    void End() override;
    void CheckPoint() override;
    void Join() override;
    void Leave() override;
    QoS Qos() const override { return ctrl_.Qos(); }
    void UpdateTaskSwitch(TaskSwitchState state) override;

    PerfCtrl& Ctrl() { return ctrl_; }

private:
    Deadline dl_;
    bool enabled_ = false;
    KernelLoadTracking lt_;
    IntervalLoadPredictor lp_;
    PerfCtrl ctrl_;
    fast_mutex mutex_;
};

class FrameInterval final : public Interval {
public:
    FrameInterval(uint64_t deadlineUs, QoS qos);
    ~FrameInterval() override;

    int Begin() override;
    void Update(uint64_t deadlineUs) override { (void)deadlineUs; }
    void End() override;
    void CheckPoint() override {}
    void Join() override;
    void Leave() override {}
    QoS Qos() const override { return qos_; }
    void UpdateTaskSwitch(TaskSwitchState state) override { (void)state; }

    // The started flag of the work group; false without one.
    bool Started() const;

private:
    void OnQoSIntervals(int state);

    Deadline dl_;
    uint8_t* wg_ = nullptr;  // 152-byte work-group record; byte 0 is the started flag
    bool isBegun_ = false;
    QoS qos_;
};

class TaskLoadTracking {
public:
    static uint64_t GetLoad(void* task)
    {
        (void)task;
        return 0;
    }
};

void perf_begin(const char* name, int number);

}  // namespace qrun

#endif
