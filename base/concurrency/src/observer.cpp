/*
 * Keeps a set of observers under a mutex and calls them when a notification finds the changed flag
 * set; without the flag it does nothing.
 */
#include "observer.h"

#include <vector>

namespace MIVO {

void Observable::AddObserver(const std::shared_ptr<Observer>& o)
{
    if (o == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.insert(o);
}

void Observable::RemoveObserver(const std::shared_ptr<Observer>& o)
{
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.erase(o);
}

void Observable::RemoveAllObservers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.clear();
}

int Observable::GetObserversCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(observers_.size());
}

void Observable::NotifyObservers()
{
    NotifyObservers(nullptr);
}

void Observable::NotifyObservers(const ObserverArg* arg)
{
    std::vector<std::shared_ptr<Observer>> copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!HasChanged()) {
            return;
        }
        // Calling from a copy lets OnChange() add or remove observers without deadlock and keeps
        // them alive meanwhile. The flag is cleared beforehand, so a change marked during the
        // calls is kept.
        copy.assign(observers_.begin(), observers_.end());
        ClearChanged();
    }
    for (const auto& o : copy) {
        o->OnChange(this, arg);
    }
}

}  // namespace MIVO
