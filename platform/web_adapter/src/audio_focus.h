// The focus arbiter every renderer of the process registers with: an
// exclusive renderer that starts interrupts the others, and focus taken by
// another application interrupts them all.
#ifndef MIVO_PEXA_SRC_AUDIO_FOCUS_H
#define MIVO_PEXA_SRC_AUDIO_FOCUS_H

#include <functional>
#include <string>

namespace MIVO {
namespace Pexa {
namespace AudioFocus {

// interrupt("interrupt" or "resume") is the renderer's own event entry.
int Register(std::function<bool(const std::string&)> event);
void Unregister(int id);
// Called by a renderer that has started, outside its own lock.
void Started(int id, bool exclusive);
// To every registered renderer; true when one took it.
bool ToAll(const std::string& event);

}  // namespace AudioFocus
}  // namespace Pexa
}  // namespace MIVO

#endif
