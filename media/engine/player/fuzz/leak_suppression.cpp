// GLib allocates once in its library constructor and never frees it; the
// full stack is needed to tell that block from a real leak. Interned strings
// (quarks: caps and structure names the fuzzer makes up) live as long as the
// process, by GLib's design. GStreamer's caps parser leaks the list or
// array it was filling when the text then fails to parse (the caller gets
// no caps to free).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\nleak:gst_plugin_register_func\nleak:_priv_gst_registry_chunks_load_plugin\n"
         "leak:libfontconfig.so\nleak:quark_new\nleak:_priv_gst_value_parse_value\n";
}
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
