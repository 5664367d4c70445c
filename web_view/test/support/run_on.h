// Runs a closure on one of the engine's threads and waits for it: objects
// bound to a thread are made, used and destroyed there.
#ifndef MIVO_WEB_VIEW_TEST_RUN_ON_H
#define MIVO_WEB_VIEW_TEST_RUN_ON_H

#include <future>

#include "base/task.h"

namespace web_view_test {

template <typename Fn>
void RunOn(base::Thread& thread, Fn fn)
{
    std::promise<void> done;
    thread.task_runner()->PostTask([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

}  // namespace web_view_test

#endif  // MIVO_WEB_VIEW_TEST_RUN_ON_H
