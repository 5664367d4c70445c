// Function objects stored right after a qrun_function_header_t.
#ifndef QRUN_API_FUNCTION_WRAPPER_H
#define QRUN_API_FUNCTION_WRAPPER_H

#include <functional>
#include <new>
#include <utility>

#include "qrun/type_def.h"

namespace qrun {

// Erases a closure's type: the header records two functions instantiated for that type, so code
// holding only the header pointer can run and destroy the closure.
template <typename T>
struct function_storage {
    // Must stay first: callers pass the header's address as storage, and both wrappers cast it
    // back to the whole object.
    qrun_function_header_t header;
    T closure;
};

template <typename T>
void exec_function_wrapper(void* storage)
{
    static_cast<function_storage<T>*>(storage)->closure();
}

template <typename T>
void destroy_function_wrapper(void* storage)
{
    // Ends the closure's lifetime only; the storage itself is not freed here.
    static_cast<function_storage<T>*>(storage)->closure.~T();
}

// Builds header and closure in storage (which must hold them).
template <typename T>
qrun_function_header_t* create_function_wrapper(void* storage, T&& func)
{
    using Decayed = std::decay_t<T>;
    static_assert(sizeof(function_storage<Decayed>) <= 96, "closure does not fit the task's function storage");
    auto* f = new (storage) function_storage<Decayed>{
        {exec_function_wrapper<Decayed>, destroy_function_wrapper<Decayed>, {0, 0}}, std::forward<T>(func)};
    return &f->header;
}

}  // namespace qrun

#endif
