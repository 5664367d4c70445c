// The test elements as a loadable plug-in, for gst-launch and gst-inspect
// through `gst-env --test-plugins`.
#include <gst/gst.h>

gboolean element_base_test_plugin_init(GstPlugin *plugin);

#define PACKAGE "mivo"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, elementbasetest, "Test subclasses of the element bases",
    element_base_test_plugin_init, "1.0", "LGPL", "mivo", "https://mivo.invalid")
