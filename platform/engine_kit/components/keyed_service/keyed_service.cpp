#include "components/keyed_service/keyed_service.h"

#include <algorithm>

#include "base/logging.h"

BrowserContextKeyedServiceFactory::BrowserContextKeyedServiceFactory(std::string name, Builder builder)
    : name_(std::move(name)), builder_(std::move(builder))
{
    BrowserContextDependencyManager::GetInstance()->AddFactory(this);
}

BrowserContextKeyedServiceFactory::~BrowserContextKeyedServiceFactory()
{
    BrowserContextDependencyManager::GetInstance()->RemoveFactory(this);
}

KeyedService* BrowserContextKeyedServiceFactory::GetServiceForBrowserContext(CefRequestContext* context, bool create)
{
    if (!context) return nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = services_.find(context);
        if (found != services_.end()) return found->second.get();
    }
    if (!create) return nullptr;
    // Built outside the lock: a builder may ask other factories.
    std::unique_ptr<KeyedService> made = builder_ ? builder_(context) : nullptr;
    if (!made) {
        LOG(ERROR) << name_ << ": no service made for the context";
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Another thread may have made one meanwhile: the first one stays.
    std::unique_ptr<KeyedService>& slot = services_[context];
    if (!slot) slot = std::move(made);
    return slot.get();
}

void BrowserContextKeyedServiceFactory::ShutdownService(CefRequestContext* context)
{
    KeyedService* service = GetServiceForBrowserContext(context, false);
    if (service) service->Shutdown();
}

void BrowserContextKeyedServiceFactory::DestroyService(CefRequestContext* context)
{
    std::unique_ptr<KeyedService> service;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = services_.find(context);
        if (found == services_.end()) return;
        service = std::move(found->second);
        services_.erase(found);
    }
    // Destroyed outside the lock: its destructor may ask this factory.
    service.reset();
}

BrowserContextDependencyManager* BrowserContextDependencyManager::GetInstance()
{
    // Never destroyed: static factories unregister from it at exit.
    static BrowserContextDependencyManager* manager = new BrowserContextDependencyManager;
    return manager;
}

void BrowserContextDependencyManager::AddFactory(BrowserContextKeyedServiceFactory* factory)
{
    std::lock_guard<std::mutex> hold(lock_);
    factories_.push_back(factory);
}

void BrowserContextDependencyManager::RemoveFactory(BrowserContextKeyedServiceFactory* factory)
{
    std::lock_guard<std::mutex> hold(lock_);
    factories_.erase(std::remove(factories_.begin(), factories_.end(), factory), factories_.end());
}

std::vector<BrowserContextKeyedServiceFactory*> BrowserContextDependencyManager::Factories()
{
    std::lock_guard<std::mutex> hold(lock_);
    return factories_;
}

void BrowserContextDependencyManager::CreateBrowserContextServices(CefRequestContext* context)
{
    if (!context) return;
    for (BrowserContextKeyedServiceFactory* factory : Factories()) factory->GetServiceForBrowserContext(context, true);
}

void BrowserContextDependencyManager::DestroyBrowserContextServices(CefRequestContext* context)
{
    if (!context) return;
    std::vector<BrowserContextKeyedServiceFactory*> factories = Factories();
    for (auto it = factories.rbegin(); it != factories.rend(); ++it) (*it)->ShutdownService(context);
    for (auto it = factories.rbegin(); it != factories.rend(); ++it) (*it)->DestroyService(context);
}
