// GLib allocates once in its library constructor and never frees it, and
// plug-in registration keeps what it allocates for the process; GStreamer's
// caps parser leaks the list it was filling when a malformed list or array
// ends the parse (inside gst_caps_from_string, not ours).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dl_init\nleak:gst_plugin_register_func\nleak:_priv_gst_registry_chunks_load_plugin\n"
           "leak:_priv_gst_value_parse_value\n";
}
extern "C" const char* __lsan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
