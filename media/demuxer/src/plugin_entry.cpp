// The plug-in library itself: the core archive linked whole, of which only
// the two registration entries leave the library (see the .symbols list).
#include "ffmpeg_demuxer_plugin.h"
