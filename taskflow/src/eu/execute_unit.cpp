/*
 * Forwards thread-group binding by QoS to the worker manager it owns, and builds the CPU unit on
 * first use, setting up the coroutine runtime before the manager.
 */
#include "eu/execute_unit.h"

#include <new>

#include "co/coroutine.h"
#include "eu/worker_manager.h"
#include "util/qrun_log.h"

namespace qrun {

ExecuteUnit::InsCb& ExecuteUnit::Cb()
{
    // Function-local, so a registration made from another file's static initialiser already finds
    // it constructed.
    static InsCb cb;
    return cb;
}

ExecuteUnit::~ExecuteUnit()
{
    delete wManager_;
    wManager_ = nullptr;
}

// Null for a QoS without a thread group; otherwise each call is counted and needs a matching
// UnbindTG.
ThreadGroup* ExecuteUnit::BindTG(DevType dev, int qos)
{
    (void)dev;
    return wManager_->JoinTG(qos);
}

void ExecuteUnit::BindWG(DevType dev, int qos)
{
    (void)dev;
    wManager_->JoinRtg(qos);
}

void ExecuteUnit::UnbindTG(DevType dev, int qos)
{
    (void)dev;
    wManager_->LeaveTG(qos);
}

SExecuteUnit::SExecuteUnit()
{
    CoStackAttr* attr = CoStackAttr::Instance();
    CoRoutineInstance(attr->size);
    wManager_ = new (std::nothrow) SCPUWorkerManager();
    if (wManager_ == nullptr) {
        QRUN_LOGE("create workerManager fail, devType %d\n", static_cast<int>(DevType::CPU));
    }
}

ExecuteUnit& SExecuteUnit::Instance()
{
    static SExecuteUnit unit;
    return unit;
}

}  // namespace qrun
