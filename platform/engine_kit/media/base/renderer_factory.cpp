/*
 * Owns one factory per renderer type and looks the current one up on request, so replacing a
 * factory invalidates pointers handed out for it.
 */
#include "media/base/renderer_factory.h"

namespace media {

void RendererFactorySelector::AddFactory(RendererType type, std::unique_ptr<RendererFactory> factory)
{
    factories_[type] = std::move(factory);
}

bool RendererFactorySelector::SelectRendererType(RendererType type)
{
    auto it = factories_.find(type);
    // A null factory stored under the type counts as none.
    if (it == factories_.end() || !it->second) return false;
    current_type_ = type;
    selected_ = true;
    return true;
}

RendererFactory* RendererFactorySelector::GetCurrentFactory()
{
    auto it = factories_.find(GetCurrentRendererType());
    return it == factories_.end() ? nullptr : it->second.get();
}

}  // namespace media
