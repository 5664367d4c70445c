// GLib allocates once in its library constructor and never frees it; the
// full stack is needed to tell that block from a real leak. Interned strings
// (quarks: caps and structure names the fuzzer makes up) live as long as the
// process, by GLib's design.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\nleak:gst_plugin_register_func\nleak:_priv_gst_registry_chunks_load_plugin\n"
         "leak:libfontconfig.so\nleak:quark_new\n";
}
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
