// Helpers shared by the runtime's tests.
#ifndef QRUN_TEST_TEST_UTIL_H
#define QRUN_TEST_TEST_UTIL_H

#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "api/function_wrapper.h"
#include "mivo_testing/wait_until.h"
#include "qrun/task.h"

namespace qrun_test {

struct Deps {
    // Copies the list, whose array may be gone after the constructing expression, and points deps
    // at the copy. That pointer leads into this object's own vector, so pass a Deps by reference.
    Deps(std::initializer_list<qrun_dependence_t> list) : entries(list), deps{static_cast<uint32_t>(entries.size()), nullptr}
    {
        deps.entries = entries.data();
    }
    // An empty list becomes a null pointer, which is what the default arguments of Submit and
    // SubmitH hand to the runtime.
    const qrun_deps_t* get() const { return entries.empty() ? nullptr : &deps; }
    // Declared before deps, because members are built in this order and deps takes its count from
    // entries.
    std::vector<qrun_dependence_t> entries;
    qrun_deps_t deps;
};

inline qrun_dependence_t Data(const void* address)
{
    return {qrun_dependence_data, address};
}
inline qrun_dependence_t Handle(qrun_task_handle_t handle)
{
    return {qrun_dependence_task, handle};
}

// Builds the callable inside storage obtained from the runtime; the resulting header goes straight
// into a submit call.
inline qrun_function_header_t* Wrap(std::function<void()> body)
{
    void* storage = qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_general);
    return qrun::create_function_wrapper(storage, std::move(body));
}

inline void Submit(std::function<void()> body, const Deps& ins = {}, const Deps& outs = {},
                   const qrun_task_attr_t* attr = nullptr)
{
    qrun_submit_base(Wrap(std::move(body)), ins.get(), outs.get(), attr);
}

// Like Submit, but returns a handle, which Handle() can turn into a dependence of a later task.
inline qrun_task_handle_t SubmitH(std::function<void()> body, const Deps& ins = {}, const Deps& outs = {},
                                  const qrun_task_attr_t* attr = nullptr)
{
    return qrun_submit_h_base(Wrap(std::move(body)), ins.get(), outs.get(), attr);
}

// Polls cond for up to the given time; true once it holds.
inline bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return MIVO::testing::WaitUntil(cond, limit, std::chrono::milliseconds(1));
}

}  // namespace qrun_test

#endif
