// C API of the serial queues and the watchdog settings.
#include <memory>
#include <new>
#include <string>

#include "qrun/task.h"
#include "queue/serial_queue.h"
#include "util/qrun_log.h"

namespace qrun {
namespace {

struct queue_attr_private {
    int32_t qos = qrun_qos_default;
    std::string name;
    uint64_t reserved = 0;
    uint64_t timeout = 0;
    qrun_function_header_t* timeoutCb = nullptr;
};
static_assert(sizeof(queue_attr_private) <= sizeof(qrun_queue_attr_t), "attribute storage holds the record");
static_assert(alignof(queue_attr_private) <= alignof(qrun_queue_attr_t), "attribute storage is aligned");

struct SerialHandler {
    std::shared_ptr<SerialLooper> looper;
};

queue_attr_private* QAttr(qrun_queue_attr_t* attr)
{
    return reinterpret_cast<queue_attr_private*>(attr);
}

const queue_attr_private* QAttr(const qrun_queue_attr_t* attr)
{
    return reinterpret_cast<const queue_attr_private*>(attr);
}

struct WatchdogCfg {
    std::atomic<qrun_watchdog_cb> cb{nullptr};
    std::atomic<uint32_t> timeout{30000};
    std::atomic<uint32_t> interval{30000};
};

WatchdogCfg g_watchdog;

SerialTask* SubmitCommon(const char* api, qrun_queue_t queue, qrun_function_header_t* f, const qrun_task_attr_t* attr,
                         bool wantHandle)
{
    if (queue == nullptr || f == nullptr) {
        if (queue == nullptr) {
            QRUN_LOGE_AS("qrun_queue_submit_base", "input invalid, queue == nullptr\n");
        } else {
            QRUN_LOGE_AS("qrun_queue_submit_base", "input invalid, function header == nullptr\n");
        }
        QRUN_LOGE_AS(api, "failed to submit serial task\n");
        return nullptr;
    }
    uint64_t delay = attr == nullptr ? 0 : qrun_task_attr_get_delay(attr);
    SerialTask* task = SerialTaskFromStorage(f);
    auto* handler = static_cast<SerialHandler*>(queue);
    task->handler_ = handler->looper.get();
    if (wantHandle) {
        task->IncRef();
    }
    handler->looper->SubmitDelayed(task, delay);
    return task;
}

}  // namespace
}  // namespace qrun

using namespace qrun;

extern "C" {

int qrun_queue_attr_init(qrun_queue_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("input invalid, attr == nullptr\n");
        return -1;
    }
    new (attr) queue_attr_private();
    return 0;
}

void qrun_queue_attr_destroy(qrun_queue_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("input invalid, attr == nullptr\n");
        return;
    }
    queue_attr_private* p = QAttr(attr);
    if (p->timeoutCb != nullptr) {
        SerialTaskFromHeader(p->timeoutCb)->DecRef();
        p->timeoutCb = nullptr;
    }
    p->~queue_attr_private();
}

void qrun_queue_attr_set_qos(qrun_queue_attr_t* attr, int qos)
{
    if (attr == nullptr) {
        QRUN_LOGE("input invalid, attr == nullptr\n");
        return;
    }
    QAttr(attr)->qos = qos < 0 ? -1 : (qos > 5 ? qrun_qos_default : qos);
}

int qrun_queue_attr_get_qos(const qrun_queue_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("input invalid, attr == nullptr\n");
        return qrun_qos_default;
    }
    return QAttr(attr)->qos;
}

void qrun_queue_attr_set_timeout(qrun_queue_attr_t* attr, uint64_t timeout_us)
{
    if (attr == nullptr) {
        QRUN_LOGE("input invalid, attr == nullptr\n");
        return;
    }
    QAttr(attr)->timeout = timeout_us;
}

uint64_t qrun_queue_attr_get_timeout(const qrun_queue_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("input invalid, attr == nullptr\n");
        return 0;
    }
    return QAttr(attr)->timeout;
}

void qrun_queue_attr_set_callback(qrun_queue_attr_t* attr, qrun_function_header_t* f)
{
    if (attr == nullptr) {
        QRUN_LOGE("input invalid, attr == nullptr\n");
        return;
    }
    queue_attr_private* p = QAttr(attr);
    if (p->timeoutCb != nullptr) {
        SerialTaskFromHeader(p->timeoutCb)->DecRef();
    }
    p->timeoutCb = f;
    if (f != nullptr) {
        SerialTaskFromStorage(f);
    }
}

qrun_function_header_t* qrun_queue_attr_get_callback(const qrun_queue_attr_t* attr)
{
    if (attr == nullptr) {
        QRUN_LOGE("input invalid, attr == nullptr\n");
        return nullptr;
    }
    return QAttr(attr)->timeoutCb;
}

qrun_queue_t qrun_queue_create(qrun_queue_type_t type, const char* name, const qrun_queue_attr_t* attr)
{
    if (type != qrun_queue_serial) {
        QRUN_LOGE("input invalid, type unsupport\n");
        return nullptr;
    }
    if (attr == nullptr) {
        QRUN_LOGE("input invalid, attr == nullptr\n");
        return nullptr;
    }
    const queue_attr_private* p = QAttr(attr);
    auto looper = std::make_shared<SerialLooper>(name, p->qos, p->timeout, p->timeoutCb);
    auto* handler = new (std::nothrow) SerialHandler{looper};
    if (handler == nullptr) {
        QRUN_LOGE("failed to construct SerialHandler\n");
        return nullptr;
    }
    return handler;
}

void qrun_queue_destroy(qrun_queue_t queue)
{
    if (queue == nullptr) {
        QRUN_LOGE("input invalid, queue is nullptr\n");
        return;
    }
    auto* handler = static_cast<SerialHandler*>(queue);
    // From one of its own tasks the looper cannot be waited for: it quits
    // and frees itself once that task returns.
    if (handler->looper->CalledFromOwnTask()) {
        handler->looper->QuitFromOwnTask(handler->looper);
    }
    delete handler;
}

void qrun_queue_submit(qrun_queue_t queue, qrun_function_header_t* f, const qrun_task_attr_t* attr)
{
    SubmitCommon("qrun_queue_submit", queue, f, attr, false);
}

qrun_task_handle_t qrun_queue_submit_h(qrun_queue_t queue, qrun_function_header_t* f, const qrun_task_attr_t* attr)
{
    return SubmitCommon("qrun_queue_submit_h", queue, f, attr, true);
}

void qrun_queue_wait(qrun_task_handle_t handle)
{
    if (handle == nullptr) {
        QRUN_LOGE("input invalid, task_handle is nullptr\n");
        return;
    }
    static_cast<SerialTask*>(handle)->Wait();
}

int qrun_queue_cancel(qrun_task_handle_t handle)
{
    if (handle == nullptr) {
        QRUN_LOGE("input invalid, handle is nullptr\n");
        return -1;
    }
    auto* task = static_cast<SerialTask*>(handle);
    if (task->handler_ == nullptr) {
        QRUN_LOGE("input invalid, task->handler_ is nullptr\n");
        return -1;
    }
    return task->handler_->Cancel(task);
}

void qrun_watchdog_register(qrun_watchdog_cb cb, uint32_t timeout_ms, uint32_t interval)
{
    g_watchdog.cb.store(cb);
    g_watchdog.timeout.store(timeout_ms);
    g_watchdog.interval.store(interval);
}

qrun_watchdog_cb qrun_watchdog_get_cb(void)
{
    return g_watchdog.cb.load();
}

uint32_t qrun_watchdog_get_timeout(void)
{
    return g_watchdog.timeout.load();
}

uint32_t qrun_watchdog_get_interval(void)
{
    return g_watchdog.interval.load();
}

}  // extern "C"
