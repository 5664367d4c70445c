// Accounting of GLib's allocations. The platform's GLib calls the five
// hooks by name around its allocations and frees; the dumps list what is
// still live, oldest first. Accounting stays off until a dump has read the
// switch "sys.media.dump.mem.open" ("TRUE"); "sys.media.dump.mem.size",
// "...start" and "...count" choose allocations that also record the
// allocating thread's stack.
#ifndef MIVO_MEDIA_GLIB_MEM_DFX_H
#define MIVO_MEDIA_GLIB_MEM_DFX_H

#include <stddef.h>

#ifdef __cplusplus
#include <string>

extern "C" {
#endif

// Each does nothing for a null block or while accounting is off. The hooks
// never allocate through GLib and never fail toward it.
__attribute__((visibility("default"))) void GMemAllocDfx(void* mem, unsigned int size);
__attribute__((visibility("default"))) void GMemFreeDfx(void* mem);
__attribute__((visibility("default"))) void GMemPoolAllocDfx(void* mem, unsigned int alignment, unsigned int size);
__attribute__((visibility("default"))) void GMemPoolFreeDfx(void* mem);
// Removes the record of every block of the chain; each block holds the next
// one's address at byte offset nextOffset. Called before the chain is freed.
__attribute__((visibility("default"))) void GChainMemFreeDfx(void* chain, size_t nextOffset);
// The library also exports GMemDfxSwitch, one byte that is nonzero while
// accounting is on: GLib reads it before it calls a hook, so that while
// accounting is off an allocation makes no call here.

#ifdef __cplusplus
}

// Re-read the parameters, then append "count:N;size:M\n<stack>\n" per live
// allocation (GetGMemPoolDump: "count:N;size:M\nalignment:A\nlastTid:T\n"
// per live pool block), in allocation order. They never clear dump.
__attribute__((visibility("default"))) void GetGMemDump(std::string& dump);
__attribute__((visibility("default"))) void GetGMemPoolDump(std::string& dump);
#endif

#endif  // MIVO_MEDIA_GLIB_MEM_DFX_H
