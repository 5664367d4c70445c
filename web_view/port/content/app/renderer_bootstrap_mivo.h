// A renderer's first step: ask the platform for the three descriptors the
// browser handed over and put them in the global descriptor table.
#ifndef WEB_VIEW_PORT_CONTENT_APP_RENDERER_BOOTSTRAP_MIVO_H
#define WEB_VIEW_PORT_CONTENT_APP_RENDERER_BOOTSTRAP_MIVO_H

#include <functional>
#include <memory>
#include <string>

#include "tessrun_adapter.h"

namespace content {

// Keys of the descriptors in base::GlobalDescriptors.
constexpr uint32_t kIpcDescriptorKey = 2;
constexpr uint32_t kSharedDescriptorKey = 3;
constexpr uint32_t kCrashDescriptorKey = 0;

// Process types other than "renderer" and "ppapi" go on at once, as does a
// renderer with "for-test". Otherwise waits at most 100 ms for the
// descriptors; false makes the child's main return -1.
bool RunRendererBootstrap(const std::string& process_type, bool for_test);

// Replaces where the bootstrap gets its adapter (tests); empty restores the
// platform's. Also forgets an earlier bootstrap's state.
using TessrunAdapterFactory = std::function<std::unique_ptr<MIVO::Pexa::TessrunAdapter>()>;
void SetTessrunAdapterFactoryForTesting(TessrunAdapterFactory factory);

}  // namespace content

#endif
