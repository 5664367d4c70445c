// Connection type changes, told to observers on the sequences they were
// added on. A platform derives from NetworkChangeNotifier and reports with
// NotifyConnectionTypeChanged; the kit's default reports nothing.
#ifndef ENGINE_KIT_NET_BASE_NETWORK_CHANGE_NOTIFIER_H
#define ENGINE_KIT_NET_BASE_NETWORK_CHANGE_NOTIFIER_H

#include <memory>
#include <mutex>
#include <vector>

namespace base {
class TaskRunner;
}

namespace net {

class NetworkChangeNotifier {
public:
    enum ConnectionType {
        CONNECTION_UNKNOWN = 0,
        CONNECTION_ETHERNET = 1,
        CONNECTION_WIFI = 2,
        CONNECTION_2G = 3,
        CONNECTION_3G = 4,
        CONNECTION_4G = 5,
        CONNECTION_NONE = 6,
        CONNECTION_BLUETOOTH = 7,
        CONNECTION_5G = 8,
    };

    class ConnectionTypeObserver {
    public:
        virtual ~ConnectionTypeObserver() = default;
        virtual void OnConnectionTypeChanged(ConnectionType type) = 0;
    };

    NetworkChangeNotifier();
    virtual ~NetworkChangeNotifier();
    NetworkChangeNotifier(const NetworkChangeNotifier&) = delete;
    NetworkChangeNotifier& operator=(const NetworkChangeNotifier&) = delete;

    // The process's notifier (the last one made that still lives), or null.
    static NetworkChangeNotifier* Get();
    static ConnectionType GetConnectionType();
    static bool IsOffline() { return GetConnectionType() == CONNECTION_NONE; }
    // The calling thread needs a task runner. An observer removed before a
    // posted notice runs does not get it.
    static void AddConnectionTypeObserver(ConnectionTypeObserver* observer);
    static void RemoveConnectionTypeObserver(ConnectionTypeObserver* observer);

protected:
    virtual ConnectionType GetCurrentConnectionType() const { return CONNECTION_UNKNOWN; }
    // Any thread: posts the change to every observer's sequence.
    static void NotifyConnectionTypeChanged(ConnectionType type);

private:
    struct Entry;
    struct Observers;
    std::shared_ptr<Observers> observers_;
    NetworkChangeNotifier* previous_;
};

}  // namespace net

#endif
