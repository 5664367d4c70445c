// The runtime's entry point to its workers.
#ifndef QRUN_EU_EXECUTE_UNIT_H
#define QRUN_EU_EXECUTE_UNIT_H

#include <functional>

namespace qrun {

class WorkerManager;
class ThreadGroup;

enum class DevType { CPU = 0 };

class ExecuteUnit {
public:
    using InsCb = std::function<ExecuteUnit&()>;
    // Runs the registered callback on each call. RegistInsCb must come first, as calling an empty
    // std::function throws std::bad_function_call.
    static ExecuteUnit& Instance() { return Cb()(); }
    // A later registration replaces the earlier one. Nothing here locks, so register before other
    // threads call Instance().
    static void RegistInsCb(InsCb cb) { Cb() = std::move(cb); }

    virtual ~ExecuteUnit();
    ExecuteUnit(const ExecuteUnit&) = delete;
    ExecuteUnit& operator=(const ExecuteUnit&) = delete;

    WorkerManager* GetWorkerManager() const { return wManager_; }
    ThreadGroup* BindTG(DevType dev, int qos);
    void BindWG(DevType dev, int qos);
    void UnbindTG(DevType dev, int qos);

protected:
    ExecuteUnit() = default;
    // Owned: the base destructor deletes it. Stays null if the derived constructor's allocation
    // fails.
    WorkerManager* wManager_ = nullptr;

private:
    static InsCb& Cb();
};

class SExecuteUnit final : public ExecuteUnit {
public:
    static ExecuteUnit& Instance();

private:
    SExecuteUnit();
};

}  // namespace qrun

#endif
