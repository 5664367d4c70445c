/*
 * Checks the handle's life cycle, then mutual exclusion between threads and waiting on a condition
 * variable through the real mutex.
 */
#include "osal_mutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(OsalMutexTest, RefusesBadHandles)
{
    EXPECT_EQ(OsalMutexInit(nullptr), HDF_ERR_INVALID_PARAM);
    OsalMutex mutex{nullptr};
    EXPECT_EQ(OsalMutexLock(&mutex), HDF_ERR_INVALID_PARAM);
    EXPECT_EQ(OsalMutexUnlock(&mutex), HDF_ERR_INVALID_PARAM);
    EXPECT_EQ(OsalMutexDestroy(&mutex), HDF_ERR_INVALID_PARAM);
    ASSERT_EQ(OsalMutexInit(&mutex), HDF_SUCCESS);
    EXPECT_NE(OsalMutexRealMutex(&mutex), nullptr);
    EXPECT_EQ(OsalMutexDestroy(&mutex), HDF_SUCCESS);
    // The first destroy cleared the pointer, so the second is refused instead of freeing twice.
    EXPECT_EQ(OsalMutexDestroy(&mutex), HDF_ERR_INVALID_PARAM);
}

TEST(OsalMutexTest, ExcludesAndWakesConditionWaiters)
{
    OsalMutex mutex;
    ASSERT_EQ(OsalMutexInit(&mutex), HDF_SUCCESS);
    long counter = 0;
    std::vector<std::thread> threads;
    // Four threads add 10000 each to a plain long; an increment lost to missing exclusion would
    // leave the sum below 40000.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                OsalMutexLock(&mutex);
                ++counter;
                OsalMutexUnlock(&mutex);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, 40000);

    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    bool ready = false;
    std::thread waiter([&] {
        OsalMutexLock(&mutex);
        // The loop covers both a spurious wakeup and a signal sent before the waiter got the lock,
        // when ready is already true and it never waits.
        while (!ready) {
            pthread_cond_wait(&cond, OsalMutexRealMutex(&mutex));
        }
        OsalMutexUnlock(&mutex);
    });
    OsalMutexLock(&mutex);
    ready = true;
    pthread_cond_signal(&cond);
    OsalMutexUnlock(&mutex);
    waiter.join();
    EXPECT_EQ(OsalMutexDestroy(&mutex), HDF_SUCCESS);
}
