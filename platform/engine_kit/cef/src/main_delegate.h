#ifndef CEF_KIT_SRC_MAIN_DELEGATE_H_
#define CEF_KIT_SRC_MAIN_DELEGATE_H_

#include "include/cef_command_line.h"
#include "kit/kit.h"

namespace cef_kit {

// Runs the installed start-up steps with the processed command line; later
// calls do nothing.
void RunMainDelegateStartup(CefRefPtr<CefCommandLine> command_line);

}  // namespace cef_kit

#endif  // CEF_KIT_SRC_MAIN_DELEGATE_H_
