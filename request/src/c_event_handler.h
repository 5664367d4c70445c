#ifndef MIVO_REQUEST_C_EVENT_HANDLER_H
#define MIVO_REQUEST_C_EVENT_HANDLER_H

#include <memory>

#include "event_handler.h"

// The handler of the "DownloadServiceAbility" runner; empty until
// RequestInitServiceHandler.
extern std::shared_ptr<MIVO::Ravelkit::EventHandler> serviceHandler_;

#endif
