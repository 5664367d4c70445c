// GLib allocates once in its library constructor and never frees it; the
// full stack is needed to tell that block from a real leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
