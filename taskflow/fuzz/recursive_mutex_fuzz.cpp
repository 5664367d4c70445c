// Recursive mutex sequences from one thread against a model of owner and
// count; another thread's try-lock must fail exactly while it is held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "qrun/qrun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qrun_mutex_t mtx;
    qrun_recursive_mutex_init(&mtx, nullptr);
    int depth = 0;
    for (size_t i = 0; i < size && i < 128; ++i) {
        switch (data[i] % 4) {
            case 0:
                qrun_recursive_mutex_lock(&mtx);
                ++depth;
                break;
            case 1:
                if (qrun_recursive_mutex_trylock(&mtx) != 0) {
                    abort();  // the owner or nobody holds it
                }
                ++depth;
                break;
            case 2:
                qrun_recursive_mutex_unlock(&mtx);
                depth = depth > 0 ? depth - 1 : 0;
                break;
            default: {
                int other = -1;
                std::thread t([&] {
                    other = qrun_recursive_mutex_trylock(&mtx);
                    if (other == 0) {
                        qrun_recursive_mutex_unlock(&mtx);
                    }
                });
                t.join();
                if (other != (depth > 0 ? 16 : 0)) {
                    abort();
                }
                break;
            }
        }
    }
    while (depth-- > 0) {
        qrun_recursive_mutex_unlock(&mtx);
    }
    qrun_recursive_mutex_destroy(&mtx);
    return 0;
}
