// A sample native host of the scheme-handler interface: it declares
// "mivo-test" before start-up and serves its pages, pushing each body from a
// thread of its own. pexa_host loads it with --scheme-host.
#ifndef MIVO_SCHEME_HOST_SAMPLE_H
#define MIVO_SCHEME_HOST_SAMPLE_H

#ifdef __cplusplus
extern "C" {
#endif

// Before the engine starts.
void SchemeHostSample_RegisterSchemes(void);
// After start-up: serves mivo-test:// for the views tagged web_tag.
void SchemeHostSample_Start(const char* web_tag);
// How many requests ended (stop callbacks heard).
int SchemeHostSample_Stops(void);
// Waits for the pushing threads, then clears and frees the handler.
void SchemeHostSample_Stop(void);

#ifdef __cplusplus
}
#endif

#endif
