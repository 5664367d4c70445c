/*
 * Thin wrapper around dlopen() that holds at most one handle at a time.
 */
#include "shared-library.h"

#include <dlfcn.h>

bool SharedLibrary::open(const std::string& name)
{
    close();
    // RTLD_NOW makes unresolved functions fail here rather than at their first call, and
    // RTLD_NODELETE keeps loaded addresses usable after close().
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_NODELETE);
    return handle_ != nullptr;
}

bool SharedLibrary::open_from_alternatives(const std::vector<std::string>& alt_names)
{
    for (const std::string& name : alt_names) {
        if (open(name)) {
            return true;
        }
    }
    return false;
}

void SharedLibrary::close()
{
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* SharedLibrary::load(const std::string& symbol) const
{
    return handle_ ? dlsym(handle_, symbol.c_str()) : nullptr;
}
