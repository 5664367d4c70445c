#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "observer.h"
#include "rwlock.h"
#include "test_helpers.h"

namespace MIVO {
namespace {

using MIVO::testing::WaitUntil;
using Utils::RWLock;

TEST(RWLockTest, OnlyTheWriterUnlocksAndItsReadsAreFree)
{
    RWLock lock(false);
    lock.LockWrite();
    lock.LockRead();  // the writer's read: not counted, no wait
    lock.UnLockRead();
    lock.LockWrite();  // re-entry returns at once

    std::atomic<bool> readerIn{false};
    std::thread stranger([&] {
        lock.UnLockWrite();  // not the writer: ignored
        lock.LockRead();
        readerIn = true;
        lock.UnLockRead();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(readerIn.load());
    lock.UnLockWrite();  // one release frees the re-entered lock
    stranger.join();
    EXPECT_TRUE(readerIn.load());

    // Free again: another thread can write.
    std::thread writer([&] {
        lock.LockWrite();
        lock.UnLockWrite();
    });
    writer.join();
}

TEST(RWLockTest, WriterPriorityHoldsBackNewReaders)
{
    for (bool prefer : {true, false}) {
        RWLock lock(prefer);
        lock.LockRead();  // an early reader keeps the writer waiting
        std::atomic<bool> writerDone{false};
        std::atomic<bool> writerWasFirst{false};
        std::thread writer([&] {
            lock.LockWrite();
            writerDone = true;
            lock.UnLockWrite();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the writer now waits
        std::atomic<bool> lateIn{false};
        std::thread late([&] {
            lock.LockRead();
            writerWasFirst = writerDone.load();
            lateIn = true;
            lock.UnLockRead();
        });
        if (prefer) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_FALSE(lateIn.load());
        } else {
            EXPECT_TRUE(WaitUntil([&] { return lateIn.load(); }));
            EXPECT_FALSE(writerDone.load());
        }
        lock.UnLockRead();
        writer.join();
        late.join();
        EXPECT_EQ(writerWasFirst.load(), prefer);
    }
}

// With and without writer priority: readers race writers for a free lock,
// and a reader that loses must leave the count as it found it.
TEST(RWLockTest, ReadersAndAReenteringWriterLoseNoUpdate)
{
    for (bool preferWriters : {true, false}) {
        SCOPED_TRACE(preferWriters ? "writer priority" : "no priority");
        RWLock lock(preferWriters);
        long counter = 0;  // guarded by the lock; TSan sees every access
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        std::atomic<long> seen{0};
        for (int i = 0; i < 3; ++i) {
            readers.emplace_back([&] {
                while (!stop.load()) {
                    {
                        Utils::UniqueReadGuard guard(lock);
                        seen += counter >= 0 ? 1 : 0;
                    }
                    if (!preferWriters) {
                        std::this_thread::yield();  // or readers may keep writers out for good
                    }
                }
            });
        }
        // Readers are in before the writers start: with writers preferred, a
        // loaded machine could otherwise run every write first.
        while (seen.load() == 0) {
            std::this_thread::yield();
        }
        std::vector<std::thread> writers;
        for (int i = 0; i < 2; ++i) {
            writers.emplace_back([&] {
                for (int n = 0; n < 5000; ++n) {
                    Utils::UniqueWriteGuard outer(lock);
                    lock.LockWrite();  // re-entry
                    lock.LockRead();   // the writer's own read
                    ++counter;
                    lock.UnLockRead();
                }
            });
        }
        for (auto& t : writers) {
            t.join();
        }
        stop = true;
        for (auto& t : readers) {
            t.join();
        }
        EXPECT_EQ(counter, 10000);
        EXPECT_GT(seen.load(), 0);
        // Every read and write lock was given back: a writer gets in at once.
        lock.LockWrite();
        lock.UnLockWrite();
    }
}

// --- observer ---

class Recorder : public Observer {
public:
    void OnChange(const Observable* o, const ObserverArg* arg) override
    {
        ++calls;
        lastSubject = o;
        lastArg = arg;
        if (onChange) {
            onChange();
        }
    }
    std::atomic<int> calls{0};
    std::atomic<const Observable*> lastSubject{nullptr};
    std::atomic<const ObserverArg*> lastArg{nullptr};
    std::function<void()> onChange;
};

TEST(ObservableTest, NotifiesOncePerChange)
{
    Observable subject;
    auto r = std::make_shared<Recorder>();
    subject.AddObserver(r);
    subject.AddObserver(r);
    subject.AddObserver(nullptr);
    EXPECT_EQ(subject.GetObserversCount(), 1);

    subject.NotifyObservers();  // not changed
    EXPECT_EQ(r->calls.load(), 0);

    ObserverArg arg;
    subject.SetChanged();
    EXPECT_TRUE(subject.HasChanged());
    subject.NotifyObservers(&arg);
    subject.NotifyObservers(&arg);
    EXPECT_EQ(r->calls.load(), 1);
    EXPECT_EQ(r->lastSubject.load(), &subject);
    EXPECT_EQ(r->lastArg.load(), &arg);
    EXPECT_FALSE(subject.HasChanged());

    subject.SetChanged();
    subject.ClearChanged();
    subject.NotifyObservers();
    EXPECT_EQ(r->calls.load(), 1);

    subject.RemoveObserver(r);
    EXPECT_EQ(subject.GetObserversCount(), 0);
    subject.AddObserver(r);
    subject.AddObserver(std::make_shared<Recorder>());
    subject.RemoveAllObservers();
    EXPECT_EQ(subject.GetObserversCount(), 0);
}

TEST(ObservableTest, RemovalDuringANotificationTakesEffectNextTime)
{
    Observable subject;
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    // Whichever is called first removes both.
    a->onChange = [&] { subject.RemoveObserver(a); subject.RemoveObserver(b); };
    b->onChange = a->onChange;
    subject.AddObserver(a);
    subject.AddObserver(b);
    subject.SetChanged();
    subject.NotifyObservers();
    EXPECT_EQ(a->calls.load(), 1);
    EXPECT_EQ(b->calls.load(), 1);
    subject.SetChanged();
    subject.NotifyObservers();
    EXPECT_EQ(a->calls.load(), 1);
    EXPECT_EQ(b->calls.load(), 1);
}

TEST(ObservableTest, ConcurrentChangesAndRegistrations)
{
    Observable subject;
    auto r = std::make_shared<Recorder>();
    subject.AddObserver(r);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if (t == 0) {
                    auto extra = std::make_shared<Recorder>();
                    subject.AddObserver(extra);
                    subject.RemoveObserver(extra);
                } else {
                    subject.SetChanged();
                    subject.NotifyObservers();
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_GT(r->calls.load(), 0);
    EXPECT_LE(r->calls.load(), 1500);
    EXPECT_EQ(subject.GetObserversCount(), 1);
}

}  // namespace
}  // namespace MIVO
