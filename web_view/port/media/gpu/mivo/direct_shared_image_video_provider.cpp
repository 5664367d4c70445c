#include "port/media/gpu/mivo/direct_shared_image_video_provider.h"

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "port/gpu/command_buffer/service/mivo/native_image_texture_gl_owner.h"

namespace media {

namespace {

// A callback that runs on the sequence current now.
template <class Arg>
std::function<void(Arg)> BindToCurrentSequence(std::function<void(Arg)> callback)
{
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    return [runner, callback = std::move(callback)](Arg arg) {
        if (!runner || runner->RunsTasksInCurrentSequence()) {
            callback(std::move(arg));
            return;
        }
        runner->PostTask([callback, arg] { callback(arg); });
    };
}

// The texture owner goes on the GPU sequence with its context current, so
// its texture is deleted there, wherever the last reference drops.
std::shared_ptr<gpu::TextureOwner> OwnedOnGpu(std::shared_ptr<gpu::NativeImageTextureGLOwner> owner,
                                              std::shared_ptr<gpu::SharedContextState> context,
                                              std::shared_ptr<base::TaskRunner> gpu_runner)
{
    gpu::TextureOwner* raw = owner.get();
    auto held = std::make_shared<std::shared_ptr<gpu::NativeImageTextureGLOwner>>(std::move(owner));
    return std::shared_ptr<gpu::TextureOwner>(raw, [held, context, gpu_runner](gpu::TextureOwner*) {
        auto drop = [held, context] {
            if (context) context->MakeCurrent();
            held->reset();
        };
        if (gpu_runner->RunsTasksInCurrentSequence() || !gpu_runner->PostTask(drop)) {
            drop();
        }
    });
}

}  // namespace

// The GPU part: the stub, watched until it goes.
class GpuSharedImageVideoFactory : public gpu::CommandBufferStub::DestructionObserver {
public:
    explicit GpuSharedImageVideoFactory(gpu::GetCommandBufferStubCB get_stub)
    {
        stub_ = get_stub ? get_stub() : nullptr;
        if (stub_) stub_->AddDestructionObserver(this);
    }
    ~GpuSharedImageVideoFactory() override
    {
        if (stub_) stub_->RemoveDestructionObserver(this);
    }

    void OnWillDestroyStub(bool) override
    {
        LOG(ERROR) << "DirectSharedImageVideoProvider::OnWillDestroyStub";
        stub_ = nullptr;
    }

    bool MakeContextCurrent()
    {
        LOG(DEBUG) << "Decode MakeContextCurrent " << (stub_ != nullptr);
        return stub_ && stub_->MakeCurrent();
    }

    std::shared_ptr<gpu::SharedContextState> GetSharedContext()
    {
        return stub_ ? stub_->channel_manager()->GetSharedContextState() : nullptr;
    }

    std::shared_ptr<gpu::SharedContextState> Initialize()
    {
        LOG(DEBUG) << "DirectSharedImageVideoProvider::Initialize";
        if (!MakeContextCurrent()) {
            LOG(ERROR) << "Make Context Current failed.";
            return nullptr;
        }
        std::shared_ptr<gpu::SharedContextState> shared_context = GetSharedContext();
        if (!shared_context) {
            LOG(ERROR) << "GpuSharedImageVideoFactory: Unable to get a shared context.";
            return nullptr;
        }
        if (!shared_context->MakeCurrent() || !shared_context->IsCurrent()) {
            LOG(ERROR) << "GpuSharedImageVideoFactory: Unable to make shared context current.";
            return nullptr;
        }
        return shared_context;
    }

    // False (the record untouched) when no image could be made.
    bool CreateImage(const ImageSpec& spec, std::shared_ptr<base::RefCountedLock> drdc_lock, ImageRecord* record)
    {
        LOG(DEBUG) << "DirectSharedImageVideoProvider::CreateImage";
        gpu::Mailbox mailbox = gpu::Mailbox::Generate();
        auto codec_image = std::make_shared<CodecImage>(spec.coded_size, std::move(drdc_lock));
        TRACE_EVENT0("media", "GpuSharedImageVideoFactory::CreateVideoFrame");
        LOG(DEBUG) << "DirectSharedImageVideoProvider::CreateImageInternal, stub : " << static_cast<void*>(stub_);
        if (!MakeContextCurrent()) {
            LOG(ERROR) << "DirectSharedImageVideoProvider::CreateImageInternal MakeContextCurrent failed";
            return false;
        }
        if (!stub_->context_group()) {
            LOG(ERROR) << "DirectSharedImageVideoProvider::CreateImageInternal GetContextGroup failed";
            return false;
        }
        std::shared_ptr<gpu::SharedContextState> shared_context = GetSharedContext();
        if (!shared_context) {
            LOG(ERROR) << "GpuSharedImageVideoFactory: Unable to get a shared context.";
            return false;
        }
        gpu::SharedImageManager* manager = stub_->channel_manager()->shared_image_manager();
        // The video backing: the codec image latches its buffer into the
        // texture owner's external texture when the image is read.
        gpu::SharedImageBacking backing;
        backing.texture_target = gpu::kNativeImageTextureTarget;
        backing.size = spec.coded_size;
        // The backing holds the codec image until the shared image goes.
        backing.begin_read = [codec_image]() -> uint32_t {
            if (!codec_image->HasTextureOwner()) return 0;
            uint32_t texture = codec_image->GetTextureBase();
            codec_image->UpdateAndBindTexImage(texture);
            return texture;
        };
        if (!manager->Register(mailbox, std::move(backing))) {
            LOG(ERROR) << "DirectSharedImageVideoProvider::CreateImageInternal Register failed";
            return false;
        }
        std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
        // The manager lives with the GPU channel manager, which outlives
        // the stub, this factory and the frames.
        record->release_cb = [runner, manager, mailbox] {
            runner->PostTask([manager, mailbox] { manager->Unregister(mailbox); });
        };
        record->mailbox = mailbox;
        record->is_vulkan = false;
        record->codec_image_holder = CodecImageKeeper::Create(runner, std::move(codec_image));
        return true;
    }

private:
    gpu::CommandBufferStub* stub_ = nullptr;
};

DirectSharedImageVideoProvider::DirectSharedImageVideoProvider(std::shared_ptr<base::TaskRunner> gpu_task_runner,
                                                               gpu::GetCommandBufferStubCB get_stub,
                                                               std::shared_ptr<base::RefCountedLock> drdc_lock)
    : gpu_task_runner_(std::move(gpu_task_runner)), drdc_lock_(std::move(drdc_lock))
{
    auto slot = std::make_shared<std::shared_ptr<GpuSharedImageVideoFactory>>();
    factory_slot_ = slot;
    gpu_task_runner_->PostTask([slot, get_stub] { *slot = std::make_shared<GpuSharedImageVideoFactory>(get_stub); });
}

DirectSharedImageVideoProvider::~DirectSharedImageVideoProvider()
{
    auto slot = factory_slot_;
    gpu_task_runner_->PostTask([slot] { slot->reset(); });
}

void DirectSharedImageVideoProvider::Initialize(InitCB init_cb)
{
    LOG(DEBUG) << "DirectSharedImageVideoProvider::Initialize";
    InitCB reply = BindToCurrentSequence<std::shared_ptr<gpu::TextureOwner>>(std::move(init_cb));
    auto slot = factory_slot_;
    std::shared_ptr<base::TaskRunner> gpu_runner = gpu_task_runner_;
    gpu_task_runner_->PostTask([slot, reply, gpu_runner] {
        std::shared_ptr<gpu::SharedContextState> shared_context = *slot ? (*slot)->Initialize() : nullptr;
        if (!shared_context) {
            reply(nullptr);
            return;
        }
        std::shared_ptr<gpu::NativeImageTextureGLOwner> owner = gpu::NativeImageTextureGLOwner::Create(gpu_runner);
        reply(owner ? OwnedOnGpu(std::move(owner), shared_context, gpu_runner) : nullptr);
    });
}

void DirectSharedImageVideoProvider::RequestImage(ImageReadyCB image_ready_cb, const ImageSpec& spec)
{
    LOG(DEBUG) << "DirectSharedImageVideoProvider::RequestImage";
    ImageReadyCB reply = BindToCurrentSequence<ImageRecord>(std::move(image_ready_cb));
    auto slot = factory_slot_;
    std::shared_ptr<base::RefCountedLock> lock = drdc_lock_;
    gpu_task_runner_->PostTask([slot, reply, spec, lock] {
        ImageRecord record;
        if (*slot && (*slot)->CreateImage(spec, lock, &record)) {
            reply(std::move(record));
        }
    });
}

}  // namespace media
