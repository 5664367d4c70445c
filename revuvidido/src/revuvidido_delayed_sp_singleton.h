// The service's own singleton: a strong reference made on first use under
// a mutex that every call takes.
#ifndef MIVO_REVUVIDIDO_DELAYED_SP_SINGLETON_H
#define MIVO_REVUVIDIDO_DELAYED_SP_SINGLETON_H

#include <mutex>

#include "refbase.h"

namespace MIVO {
namespace Sensors {

template <typename T>
class RevuvididoDelayedSpSingleton {
public:
    static sptr<T> GetInstance()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        sptr<T>& instance = Instance();
        if (instance == nullptr) {
            instance = new T();
        }
        return instance;
    }

    RevuvididoDelayedSpSingleton(const RevuvididoDelayedSpSingleton&) = delete;
    RevuvididoDelayedSpSingleton& operator=(const RevuvididoDelayedSpSingleton&) = delete;

private:
    // Function-local statics: set up before the first call, whatever the
    // order in which the library's initialisers run.
    static sptr<T>& Instance()
    {
        static sptr<T> instance_;
        return instance_;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex_;
        return mutex_;
    }
};

}  // namespace Sensors
}  // namespace MIVO

#endif
