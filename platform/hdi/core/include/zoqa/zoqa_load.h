// The in-process loader of hardware-interface implementations. A registry
// file, named by MIVO_ZOQA_IMPL_REGISTRY and read on every load, has one
// line per implementation:
//   <descriptor> <instance> <absolute library path> <factory> <release>
// The factory, void* (void), makes the interface object; the release,
// void (void*), frees it. '#' starts a comment.
#ifndef MIVO_PLATFORM_ZOQA_LOAD_H
#define MIVO_PLATFORM_ZOQA_LOAD_H

#ifdef __cplusplus
extern "C" {
#endif

// The object the registered factory makes, its library kept loaded; null
// when no line names the pair, the library or a symbol is missing, or the
// factory gives null.
void* LoadZoqaImpl(const char* desc, const char* serviceName);
// Frees an object LoadZoqaImpl gave for the same pair and lets its library
// go; anything else is ignored.
void UnloadZoqaImpl(const char* desc, const char* serviceName, void* impl);

#ifdef __cplusplus
}
#endif

#endif
