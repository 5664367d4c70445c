// The driver framework's mutex: a handle over a thread mutex, so that
// condition variables can wait on it (OsalMutexRealMutex).
#ifndef MIVO_PLATFORM_OSAL_MUTEX_H
#define MIVO_PLATFORM_OSAL_MUTEX_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of the driver framework.
#define HDF_SUCCESS 0
#define HDF_FAILURE (-1)
#define HDF_ERR_INVALID_PARAM (-3)
#define HDF_ERR_MALLOC_FAIL (-6)

struct OsalMutex {
    void* realMutex;  // the pthread_mutex_t; null until init and after destroy
};

// Creates the thread mutex. HDF_ERR_INVALID_PARAM for a null handle.
int32_t OsalMutexInit(struct OsalMutex* mutex);
// Destroys it; a handle never initialised (or destroyed) is refused.
int32_t OsalMutexDestroy(struct OsalMutex* mutex);
int32_t OsalMutexLock(struct OsalMutex* mutex);
int32_t OsalMutexUnlock(struct OsalMutex* mutex);

// The thread mutex behind the handle, for pthread_cond_wait; null when not initialised.
static inline pthread_mutex_t* OsalMutexRealMutex(struct OsalMutex* mutex)
{
    return mutex == 0 ? 0 : (pthread_mutex_t*)mutex->realMutex;
}

#ifdef __cplusplus
}
#endif

#endif  // MIVO_PLATFORM_OSAL_MUTEX_H
