/*
 * Wraps a heap-allocated pthread mutex in a handle whose pointer doubles as the initialised flag.
 * Init sets it, Destroy clears it, and the other calls refuse a null one.
 */
#include "osal_mutex.h"

#include <stdlib.h>

int32_t OsalMutexInit(struct OsalMutex* mutex)
{
    /* The old pointer is never read, so the handle may hold garbage before this call, but a live
       mutex must be destroyed first. */
    if (mutex == NULL) {
        return HDF_ERR_INVALID_PARAM;
    }
    pthread_mutex_t* real = (pthread_mutex_t*)malloc(sizeof(pthread_mutex_t));
    if (real == NULL) {
        mutex->realMutex = NULL;
        return HDF_ERR_MALLOC_FAIL;
    }
    if (pthread_mutex_init(real, NULL) != 0) {
        free(real);
        mutex->realMutex = NULL;
        return HDF_FAILURE;
    }
    mutex->realMutex = real;
    return HDF_SUCCESS;
}

int32_t OsalMutexDestroy(struct OsalMutex* mutex)
{
    if (mutex == NULL || mutex->realMutex == NULL) {
        return HDF_ERR_INVALID_PARAM;
    }
    /* On failure the handle keeps its mutex, so the memory is not freed and Destroy can be called
       again. */
    if (pthread_mutex_destroy((pthread_mutex_t*)mutex->realMutex) != 0) {
        return HDF_FAILURE;
    }
    free(mutex->realMutex);
    mutex->realMutex = NULL;
    return HDF_SUCCESS;
}

int32_t OsalMutexLock(struct OsalMutex* mutex)
{
    if (mutex == NULL || mutex->realMutex == NULL) {
        return HDF_ERR_INVALID_PARAM;
    }
    return pthread_mutex_lock((pthread_mutex_t*)mutex->realMutex) == 0 ? HDF_SUCCESS : HDF_FAILURE;
}

int32_t OsalMutexUnlock(struct OsalMutex* mutex)
{
    if (mutex == NULL || mutex->realMutex == NULL) {
        return HDF_ERR_INVALID_PARAM;
    }
    return pthread_mutex_unlock((pthread_mutex_t*)mutex->realMutex) == 0 ? HDF_SUCCESS : HDF_FAILURE;
}
