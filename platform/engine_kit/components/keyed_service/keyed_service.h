// Per-context services: each factory makes one service for a browser
// context (the kit's request context) on first request and keeps it until
// the context's services are destroyed. The dependency manager makes and
// destroys the services of every registered factory for a context.
#ifndef COMPONENTS_KEYED_SERVICE_KEYED_SERVICE_H_
#define COMPONENTS_KEYED_SERVICE_KEYED_SERVICE_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CefRequestContext;

class KeyedService {
public:
    virtual ~KeyedService() = default;
    // The context is going away: drop what points into it. Every service of
    // the context is shut down before any is destroyed.
    virtual void Shutdown() {}
};

class BrowserContextKeyedServiceFactory {
public:
    using Builder = std::function<std::unique_ptr<KeyedService>(CefRequestContext* context)>;

    // Registers with the dependency manager; name is for the log. The
    // factory must outlive every context it serves (factories are static).
    BrowserContextKeyedServiceFactory(std::string name, Builder builder);
    ~BrowserContextKeyedServiceFactory();
    BrowserContextKeyedServiceFactory(const BrowserContextKeyedServiceFactory&) = delete;
    BrowserContextKeyedServiceFactory& operator=(const BrowserContextKeyedServiceFactory&) = delete;

    // The context's service; made now when create is set and there is none.
    // Null for a null context, or when there is none and create is not set.
    KeyedService* GetServiceForBrowserContext(CefRequestContext* context, bool create);
    const std::string& name() const { return name_; }

private:
    friend class BrowserContextDependencyManager;
    void ShutdownService(CefRequestContext* context);
    void DestroyService(CefRequestContext* context);

    const std::string name_;
    const Builder builder_;
    std::mutex lock_;
    std::map<CefRequestContext*, std::unique_ptr<KeyedService>> services_;
};

class BrowserContextDependencyManager {
public:
    static BrowserContextDependencyManager* GetInstance();

    // Makes the service of every registered factory for context, in the
    // order the factories registered.
    void CreateBrowserContextServices(CefRequestContext* context);
    // Shuts down, then destroys, every service of context, both in the
    // reverse order; a later request makes a new service.
    void DestroyBrowserContextServices(CefRequestContext* context);

private:
    friend class BrowserContextKeyedServiceFactory;
    void AddFactory(BrowserContextKeyedServiceFactory* factory);
    void RemoveFactory(BrowserContextKeyedServiceFactory* factory);
    std::vector<BrowserContextKeyedServiceFactory*> Factories();

    std::mutex lock_;
    std::vector<BrowserContextKeyedServiceFactory*> factories_;
};

#endif
