// Process-wide instances.
//
//   Singleton<T>           constructed while the library holding it loads,
//                          destroyed at exit; GetInstance() -> T&.
//   DelayedSingleton<T>    created on first use, released at unload or exit;
//                          GetInstance() -> shared pointer, null when the
//                          allocation failed (the next call tries again).
//   DelayedRefSingleton<T> created on first use, never released;
//                          GetInstance() -> T&.
//   DelayedSpSingleton<T>  created on first use under a mutex every call
//                          takes, held by a strong reference until exit;
//                          GetInstance() -> sptr<T>.
//
// T may derive from the template it uses; a private constructor then needs
// the template as a friend.
#ifndef MIVO_BASE_SINGLETON_H
#define MIVO_BASE_SINGLETON_H

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "nocopyable.h"
#include "refbase.h"

namespace MIVO {

template <typename T>
class Singleton {
public:
    // Safe from other static initialisers: the first call constructs it.
    static T& GetInstance()
    {
        static T instance;
        static_cast<void>(loaded_);
        return instance;
    }

    DISALLOW_COPY_AND_MOVE(Singleton);

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    // Its initialiser constructs the instance while the library loads.
    static const bool loaded_;
};

template <typename T>
const bool Singleton<T>::loaded_ = (static_cast<void>(Singleton<T>::GetInstance()), true);

template <typename T>
class DelayedSingleton {
public:
    static std::shared_ptr<T> GetInstance()
    {
        std::shared_ptr<T> instance = std::atomic_load_explicit(&instance_, std::memory_order_acquire);
        if (instance != nullptr) {
            return instance;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        instance = std::atomic_load_explicit(&instance_, std::memory_order_acquire);
        if (instance == nullptr) {
            T* created = new (std::nothrow) T();
            if (created != nullptr) {
                instance.reset(created);
                std::atomic_store_explicit(&instance_, instance, std::memory_order_release);
            }
        }
        return instance;
    }

    DISALLOW_COPY_AND_MOVE(DelayedSingleton);

protected:
    DelayedSingleton() = default;
    ~DelayedSingleton() = default;

private:
    static std::shared_ptr<T> instance_;
    static std::mutex mutex_;
};

template <typename T>
std::shared_ptr<T> DelayedSingleton<T>::instance_ = nullptr;
template <typename T>
std::mutex DelayedSingleton<T>::mutex_;

template <typename T>
class DelayedRefSingleton {
public:
    static T& GetInstance()
    {
        T* instance = instance_.load(std::memory_order_acquire);
        if (instance == nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            instance = instance_.load(std::memory_order_relaxed);
            if (instance == nullptr) {
                instance = new T();
                instance_.store(instance, std::memory_order_release);
            }
        }
        return *instance;
    }

    DISALLOW_COPY_AND_MOVE(DelayedRefSingleton);

protected:
    DelayedRefSingleton() = default;
    ~DelayedRefSingleton() = default;

private:
    // A plain pointer, read without the lock once set.
    static std::atomic<T*> instance_;
    static std::mutex mutex_;
};

template <typename T>
std::atomic<T*> DelayedRefSingleton<T>::instance_{nullptr};
template <typename T>
std::mutex DelayedRefSingleton<T>::mutex_;

template <typename T>
class DelayedSpSingleton {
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

    DISALLOW_COPY_AND_MOVE(DelayedSpSingleton);

protected:
    DelayedSpSingleton() = default;
    ~DelayedSpSingleton() = default;

private:
    // Function-local statics: set up before the first call, whatever the
    // order in which the library's initialisers run.
    static sptr<T>& Instance()
    {
        static sptr<T> instance;
        return instance;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
};

}  // namespace MIVO

#endif  // MIVO_BASE_SINGLETON_H
