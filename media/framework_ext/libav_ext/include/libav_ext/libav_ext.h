// Additions to Debian's unpatched libav video decoders, attached from outside
// through pad probes: "resolution-changed" on the first negotiated output size
// and on every later change of width or height, and the first-frame decode
// cost as a KPI debug line.
#ifndef MIVO_LIBAV_EXT_H
#define MIVO_LIBAV_EXT_H

#include <gst/gst.h>

G_BEGIN_DECLS

// Attaches the additions when `element` is an avdec_* video decoder; any other
// element is left alone. Returns TRUE when attached. Attaching twice is a no-op
// returning TRUE.
gboolean mivo_libav_ext_attach (GstElement * element);

// Attaches to elements added anywhere below `bin`, now and later.
void mivo_libav_ext_watch_bin (GstBin * bin);

G_END_DECLS

#endif
