// GLib allocates once in its library constructor and never frees it; the
// full stack is needed to tell that block from a real leak.
// Plug-ins scanned in-process keep what their registration allocates for the
// process (interned strings, parameter specs).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\nleak:gst_plugin_register_func\nleak:_priv_gst_registry_chunks_load_plugin\n"
         "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
