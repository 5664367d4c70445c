// Renderer factories and the per-page choice between them: the kit's base
// renderer by default, another type when the pipeline selects it.
#ifndef ENGINE_KIT_MEDIA_BASE_RENDERER_FACTORY_H
#define ENGINE_KIT_MEDIA_BASE_RENDERER_FACTORY_H

#include <map>
#include <memory>

#include "base/task.h"
#include "media/base/renderer.h"

namespace media {

class VideoFrameCompositor;

class RendererFactory {
public:
    virtual ~RendererFactory() = default;
    // video_sink is not owned and outlives the renderer; null when nothing
    // is shown.
    virtual std::unique_ptr<Renderer> CreateRenderer(std::shared_ptr<base::TaskRunner> media_task_runner,
                                                     VideoFrameCompositor* video_sink) = 0;
    // The kind of media resource the factory's renderers play.
    virtual MediaResource::Type GetRequiredMediaResourceType() { return MediaResource::Type::kStream; }
};

class RendererFactorySelector {
public:
    // A second factory of one type replaces the first.
    void AddFactory(RendererType type, std::unique_ptr<RendererFactory> factory);
    void SetBaseRendererType(RendererType type) { base_type_ = type; }
    // Selects a type that has a factory (true); any other leaves the
    // choice as it was (false).
    bool SelectRendererType(RendererType type);
    RendererType GetCurrentRendererType() const { return selected_ ? current_type_ : base_type_; }
    // The selected type's factory, else the base type's; null when that
    // has none.
    RendererFactory* GetCurrentFactory();

private:
    std::map<RendererType, std::unique_ptr<RendererFactory>> factories_;
    RendererType base_type_ = RendererType::kRendererImpl;
    RendererType current_type_ = RendererType::kRendererImpl;
    bool selected_ = false;
};

}  // namespace media

#endif
