// The port's trace points and frame-loss statistic on the kit's flings.
#ifndef MIVO_PEXA_PORT_FLING_HOOKS_H
#define MIVO_PEXA_PORT_FLING_HOOKS_H

namespace MIVO {
namespace Pexa {

// "WEB_LIST_FLING" around each fling, swaps timed while it lasts, one
// report at its cancel. Before browsers are made (idempotent).
void InstallFlingHooks();

}  // namespace Pexa
}  // namespace MIVO

#endif
