// The renderer launch through the platform's ability framework.
#ifndef WEB_VIEW_PORT_CONTENT_BROWSER_CHILD_PROCESS_LAUNCHER_HELPER_MIVO_H
#define WEB_VIEW_PORT_CONTENT_BROWSER_CHILD_PROCESS_LAUNCHER_HELPER_MIVO_H

#include <memory>
#include <string>
#include <vector>

#include "tessrun_adapter.h"

namespace content {

// The child's arguments joined with "#" (none before the first or after
// the last).
std::string JoinRendererArguments(const std::vector<std::string>& argv);

// Replaces the adapter later launches use (tests; null: the platform's,
// made on the next launch). Launcher thread, or before any launch.
void SetLaunchAdapterForTesting(std::unique_ptr<MIVO::Pexa::TessrunAdapter> adapter);

}  // namespace content

#endif
