// Subject and observers: a subject marks itself changed, then notifies
// every observer registered at that moment once and clears the mark.
#ifndef MIVO_BASE_OBSERVER_H
#define MIVO_BASE_OBSERVER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace MIVO {

struct ObserverArg {
public:
    virtual ~ObserverArg() = default;
};

class Observable;

class Observer {
public:
    virtual ~Observer() = default;
    // `arg` may be null.
    virtual void OnChange(const Observable* o, const ObserverArg* arg) = 0;
};

class Observable {
public:
    virtual ~Observable() = default;

    // Null is ignored; an observer is held once.
    void AddObserver(const std::shared_ptr<Observer>& o);
    void RemoveObserver(const std::shared_ptr<Observer>& o);
    void RemoveAllObservers();
    int GetObserversCount();

    // Does nothing unless changed. Runs on a copy of the set without the
    // lock, so observers may add or remove observers; that takes effect
    // from the next notification.
    void NotifyObservers();
    void NotifyObservers(const ObserverArg* arg);

    bool HasChanged() const { return changed_.load(); }
    void SetChanged() { changed_.store(true); }
    void ClearChanged() { changed_.store(false); }

private:
    std::set<std::shared_ptr<Observer>> observers_;
    std::mutex mutex_;
    std::atomic<bool> changed_{false};
};

}  // namespace MIVO

#endif
