// media_host record: drives a recorder engine from command-line options.
#ifndef MIVO_MEDIA_HOST_RECORD_COMMAND_H
#define MIVO_MEDIA_HOST_RECORD_COMMAND_H

#include "i_engine_factory.h"

// argv holds the options after "record". Exit 0 on success, 1 when the
// engine fails, 2 on bad options.
int RunRecord(CreateEngineFactoryFunc create, int argc, char** argv);

#endif
