/*
 * Drives RefBase, its RefCounter record and the sptr and wptr holders through normal use, misuse
 * and races, and checks the counts after each step. Hooks and destructors of the tracked objects
 * write to a Probe or a log on the test's stack, so results can still be read once the object
 * itself is gone. Tests that break the counting rules on purpose also compare the log lines
 * collected by LogCapture. Objects made with a bare new start with no holder, so each test must
 * either hand them to a pointer, balance the counts by hand, or delete them.
 */
#include "refbase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace {

constexpr int LEVEL_WARN = 5;
constexpr int LEVEL_FATAL = 7;

// Has to be declared before the pointers that hold its objects, because their destructors still
// write here. The counters are atomic since the racing test reaches them from several threads.
struct Probe {
    std::atomic<int> first{0};
    std::atomic<int> last{0};
    std::atomic<int> deleted{0};
    std::atomic<int> released{0};
};

// RefBase is a virtual base, so a Tracked pointer and its RefBase pointer may hold different
// addresses. The defaulted copies carry probe_ along, so a copy reports to the same Probe as its
// source.
class Tracked : public virtual RefBase {
public:
    explicit Tracked(Probe* probe, bool extend = false) : probe_(probe)
    {
        if (extend) {
            // Runs in the constructor, before any reference can exist, so the lifetime mode is
            // settled when the first holder arrives.
            ExtendObjectLifetime();
        }
    }
    Tracked(const Tracked& other) = default;
    Tracked& operator=(const Tracked& other) = default;
    ~Tracked() override { probe_->deleted++; }
    void OnFirstStrongRef(const void*) override { probe_->first++; }
    void OnLastStrongRef(const void*) override { probe_->last++; }
    bool OnAttemptPromoted(const void*) override { return promotable; }

    // A plain bool that tests flip to make promotion refuse. The racing test's threads just read
    // it, through OnAttemptPromoted, so no lock is needed there.
    bool promotable = true;

private:
    Probe* probe_;
};

// Recycles instead of deleting, so the object can be reached after its last
// strong reference under normal lifetime.
class Recycled : public Tracked {
public:
    using Tracked::Tracked;
    // Replaces the deletion at the last strong release with a count, so a test using this class
    // has to delete the object itself.
    void RefPtrCallback() override { recycled++; }
    int recycled = 0;
};

// Take empties the capture, so records that don't match text are dropped as well. Search once per
// logged event, since a second search over the same stretch finds nothing.
std::vector<MIVO::testing::LogRecord> LinesContaining(MIVO::testing::LogCapture& capture, const std::string& text)
{
    std::vector<MIVO::testing::LogRecord> found;
    for (auto& record : capture.Take()) {
        if (record.message.find(text) != std::string::npos) {
            EXPECT_EQ(record.type, 3);
            EXPECT_EQ(record.domain, 0xD003D00u);
            EXPECT_EQ(record.tag, "utils_base");
            found.push_back(record);
        }
    }
    return found;
}

TEST(RefBaseTest, StrongLifecycleRunsHooksAndDeletes)
{
    Probe probe;
    auto* object = new Tracked(&probe);
    // A new object reports the marker, not 0, which separates "never had a strong reference" from
    // "lost all of them".
    EXPECT_EQ(object->GetSptrRefCount(), INITIAL_STRONG_MARKER);
    EXPECT_EQ(object->GetWptrRefCount(), 0);
    wptr<Tracked> weak;
    {
        sptr<Tracked> strong(object);
        // The first strong reference replaces the marker, so the count reads 1 and not marker + 1.
        // Each sptr also adds one to the weak count.
        EXPECT_EQ(object->GetSptrRefCount(), 1);
        EXPECT_EQ(object->GetWptrRefCount(), 1);
        EXPECT_EQ(probe.first, 1);
        {
            sptr<Tracked> copy = strong;
            EXPECT_EQ(object->GetSptrRefCount(), 2);
            EXPECT_EQ(object->GetWptrRefCount(), 2);
        }
        weak = strong;
        EXPECT_EQ(object->GetSptrRefCount(), 1);
        // The weak count of 2 is one for strong and one for weak.
        EXPECT_EQ(object->GetWptrRefCount(), 2);
        sptr<Tracked> promoted = weak.promote();
        EXPECT_EQ(promoted.GetRefPtr(), object);
        EXPECT_EQ(object->GetSptrRefCount(), 2);
    }
    // Both promoted and strong ended at the brace, taking the strong count 2, 1, 0. The
    // last-reference hook runs just at the final step, and the object goes although weak still
    // exists.
    EXPECT_EQ(probe.last, 1);
    EXPECT_EQ(probe.first, 1);
    EXPECT_EQ(probe.deleted, 1);
    // The object pointer dangles by now, so the wptr has to answer without touching the object.
    EXPECT_EQ(weak.promote(), nullptr);
    EXPECT_EQ(weak.GetRefPtr(), nullptr);
    // The record goes with the wptr; ASan reports it if it leaks.
}

TEST(RefBaseTest, ExtendedLifetimeKeepsObjectUntilLastWeak)
{
    Probe probe;
    auto* object = new Tracked(&probe, true);
    EXPECT_TRUE(object->IsExtendLifeTimeSet());
    wptr<Tracked> weak;
    {
        sptr<Tracked> strong(object);
        weak = strong;
    }
    // The last-reference hook runs at strong count 0 even though extended lifetime postpones the
    // deletion.
    EXPECT_EQ(probe.last, 1);
    EXPECT_EQ(probe.deleted, 0);
    EXPECT_EQ(object->GetSptrRefCount(), 0);
    {
        // With extended lifetime a promotion may go from 0 back to 1. Dropping it runs the
        // last-reference hook again, which is why probe.last reaches 2 below.
        sptr<Tracked> again = weak.promote();
        ASSERT_EQ(again.GetRefPtr(), object);
        EXPECT_EQ(object->GetSptrRefCount(), 1);
        EXPECT_EQ(probe.first, 1);  // 0 -> 1 is not a first reference
    }
    EXPECT_EQ(probe.last, 2);
    EXPECT_EQ(probe.deleted, 0);
    // Assigning null gives up the remaining weak reference, and with the strong count at 0 that is
    // what deletes the object.
    weak = static_cast<Tracked*>(nullptr);
    EXPECT_EQ(probe.deleted, 1);
}

TEST(RefBaseTest, LastWeakOfNeverStrongObjectDeletesItWithWarning)
{
    MIVO::testing::LogCapture capture;
    Probe probe;
    {
        wptr<Tracked> weak(new Tracked(&probe));
        // A wptr alone leaves the strong marker in place and raises just the weak count.
        EXPECT_EQ(weak.GetRefPtr()->GetSptrRefCount(), INITIAL_STRONG_MARKER);
        EXPECT_EQ(weak.GetRefPtr()->GetWptrRefCount(), 1);
    }
    EXPECT_EQ(probe.deleted, 1);
    EXPECT_EQ(probe.first, 0);
    auto lines = LinesContaining(capture,
        "dec the last weakRef before it had a strong reference, delete refbase to avoid Memory Leak");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LEVEL_WARN);
}

TEST(RefBaseTest, MisuseIsLoggedAndCountingGoesOn)
{
    MIVO::testing::LogCapture capture;
    Probe probe;

    // Strong decrement of a never-strong object: nothing changes.
    auto* fresh = new Tracked(&probe);
    fresh->DecStrongRef(this);
    EXPECT_EQ(fresh->GetSptrRefCount(), INITIAL_STRONG_MARKER);
    EXPECT_EQ(fresh->GetWptrRefCount(), 0);
    auto never = LinesContaining(capture, "decStrongRef when there is nerver a strong reference");
    ASSERT_EQ(never.size(), 1u);
    EXPECT_EQ(never[0].level, LEVEL_FATAL);
    // No reference was ever taken, so nothing else frees the object. This is the first of the two
    // deletions expected further down.
    delete fresh;

    // ... and the weak count still drops: here its last reference goes.
    auto* weaklyHeld = new Tracked(&probe);
    // The weak count goes from 0 to 1 here and back to 0 in DecStrongRef, which then deletes the
    // object as a never-strong one.
    weaklyHeld->IncWeakRef(this);
    weaklyHeld->DecStrongRef(this);
    EXPECT_EQ(probe.deleted, 2);
    std::vector<std::pair<int, std::string>> lines;
    // Takes all records instead of filtering, so both the order and the absence of further lines
    // are checked. The line from fresh was already drained by LinesContaining.
    for (const auto& record : capture.Take()) {
        lines.emplace_back(record.level, record.message);
    }
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::string>>{
                         {LEVEL_FATAL, "decStrongRef when there is nerver a strong reference"},
                         {LEVEL_WARN, "dec the last weakRef before it had a strong reference, delete refbase to "
                                      "avoid Memory Leak"},
                     }));

    // Too many decrements: the strong count stays 0, the weak one drops.
    auto* kept = new Tracked(&probe, true);
    // Strong and weak counts run marker/1, marker/2, then 1/3 after IncStrongRef and 0/2 after the
    // matching decrement. Extended lifetime is what keeps kept valid at strong count 0, so the
    // surplus decrement can be made on a live object.
    kept->IncWeakRef(this);
    kept->IncWeakRef(this);
    kept->IncStrongRef(this);
    kept->DecStrongRef(this);
    EXPECT_EQ(kept->GetSptrRefCount(), 0);
    EXPECT_EQ(kept->GetWptrRefCount(), 2);
    kept->DecStrongRef(this);
    EXPECT_EQ(kept->GetSptrRefCount(), 0);
    EXPECT_EQ(kept->GetWptrRefCount(), 1);
    auto tooMany = LinesContaining(capture, "call decStrongRef too many times");
    ASSERT_EQ(tooMany.size(), 1u);
    EXPECT_EQ(tooMany[0].level, LEVEL_FATAL);
    // The line starts with the object's address.
    EXPECT_EQ(strtoull(tooMany[0].message.c_str(), nullptr, 16),
        reinterpret_cast<uintptr_t>(static_cast<RefBase*>(kept))) << tooMany[0].message;
    EXPECT_EQ(probe.deleted, 2);
    // Takes the weak count from 1 to 0, which deletes the object.
    kept->DecWeakRef(this);
    EXPECT_EQ(probe.deleted, 3);

    // Strong increment after the last strong reference, normal lifetime.
    auto* recycled = new Recycled(&probe);
    // Fetched early because the record is still needed after the object is deleted at the end.
    RefCounter* record = recycled->GetRefCounter();
    recycled->IncWeakRef(this);  // keeps the record once the strong count is 0
    recycled->IncStrongRef(this);
    recycled->DecStrongRef(this);
    EXPECT_EQ(recycled->recycled, 1);
    // The strong count is 0 here, and the object is still alive just because Recycled doesn't
    // delete it. The increment is logged but still counted, so the next decrement recycles a
    // second time.
    recycled->IncStrongRef(this);
    EXPECT_EQ(recycled->GetSptrRefCount(), 1);
    auto still = LinesContaining(capture, "still incStrongRef after last strong ref");
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].level, LEVEL_FATAL);
    recycled->DecStrongRef(this);
    EXPECT_EQ(recycled->recycled, 2);
    // The extra weak reference taken at the start keeps the record alive through this deletion. It
    // has to be returned through record, since recycled can no longer be used.
    delete recycled;
    record->DecWeakRefCount(this);  // the last holder frees the record
}

TEST(RefBaseTest, CopiesGetTheirOwnCounts)
{
    Probe probe;
    sptr<Tracked> holder(new Tracked(&probe));
    auto* copy = new Tracked(*holder);
    // The copy constructor takes over the data but no references: the copy starts at the marker
    // while the source keeps its count of 1.
    EXPECT_EQ(copy->GetSptrRefCount(), INITIAL_STRONG_MARKER);
    EXPECT_EQ(copy->GetWptrRefCount(), 0);
    EXPECT_EQ(holder->GetSptrRefCount(), 1);
    EXPECT_NE(copy->GetRefCounter(), holder->GetRefCounter());

    // Copy-assigning over a held object detaches it from its holders.
    Tracked* target = holder.GetRefPtr();
    *target = *copy;
    EXPECT_EQ(target->GetSptrRefCount(), INITIAL_STRONG_MARKER);
    // The holder gives back its reference on the record it counted on before the assignment. The
    // target now has another record, so it isn't deleted and both objects are left to the deletes
    // below.
    holder = nullptr;
    EXPECT_EQ(probe.deleted, 0);
    delete target;
    delete copy;
    EXPECT_EQ(probe.deleted, 2);
}

// Declaring the move constructor removes the implicit copy operations and leaves no move
// assignment, so assignment is tested through RefBase below. Destruction logs id_, which shows
// which object was really destroyed.
class Movable : public RefBase {
public:
    explicit Movable(std::vector<int>* log, int id) : log_(log), id_(id) {}
    // The base constructor moves just the RefBase part, so log_ and id_ of other are still
    // readable. Adding 100 tells the two apart: a move from id 1 logs 101.
    Movable(Movable&& other) noexcept : RefBase(std::move(other)), log_(other.log_), id_(other.id_ + 100) {}
    ~Movable() override { log_->push_back(id_); }

private:
    std::vector<int>* log_;
    int id_;
};

TEST(RefBaseTest, MoveRetargetsTheRelease)
{
    std::vector<int> destroyed;
    auto* source = new Movable(&destroyed, 1);
    auto* moved = new Movable(std::move(*source));
    EXPECT_EQ(source->GetRefCounter(), nullptr);
    // A moved-from object without a record can still be deleted directly, and logs 1.
    delete source;
    {
        sptr<Movable> holder(moved);
        EXPECT_EQ(moved->GetSptrRefCount(), 1);
    }
    // The release through the adopted record must destroy moved, not the source it was created
    // for.
    EXPECT_EQ(destroyed, (std::vector<int>{1, 101}));

    // Move assignment detaches the old record and adopts the other's.
    auto* a = new Movable(&destroyed, 2);
    // Lives on the stack, so it must never be deleted by a release. It is declared after destroyed
    // and so ends before it, logging 3 after the last check.
    Movable b(&destroyed, 3);
    RefCounter* bRecord = b.GetRefCounter();
    // Assigns the RefBase parts alone, so a keeps id 2 while it counts on b's former record.
    static_cast<RefBase&>(*a) = std::move(static_cast<RefBase&>(b));
    EXPECT_EQ(a->GetRefCounter(), bRecord);
    EXPECT_EQ(b.GetRefCounter(), nullptr);
    {
        sptr<Movable> holder(a);
    }
    EXPECT_EQ(destroyed.back(), 2);
}

TEST(RefBaseTest, AttemptAcquireIsAdoptedBySptr)
{
    Probe probe;
    auto* object = new Tracked(&probe);
    // Takes a strong reference with no holder yet and sets a flag. The sptr built from the raw
    // pointer adopts that reference and clears the flag, so the count is 1 and not 2.
    ASSERT_TRUE(object->AttemptAcquire(this));
    EXPECT_EQ(probe.first, 1);
    EXPECT_TRUE(object->IsAttemptAcquireSet());
    {
        sptr<Tracked> strong(object);
        EXPECT_EQ(object->GetSptrRefCount(), 1);
        EXPECT_EQ(object->GetWptrRefCount(), 1);
        EXPECT_FALSE(object->IsAttemptAcquireSet());
    }
    EXPECT_EQ(probe.deleted, 1);
}

TEST(RefBaseTest, RefusedPromotionChangesNothing)
{
    Probe probe;
    sptr<Tracked> strong(new Tracked(&probe));
    wptr<Tracked> weak(strong);
    strong->promotable = false;
    // The hook refuses, so the counts must be as before: 1 strong, and 2 weak from strong and
    // weak.
    EXPECT_FALSE(strong->AttemptIncStrongRef(this));
    EXPECT_EQ(strong->GetSptrRefCount(), 1);
    EXPECT_EQ(strong->GetWptrRefCount(), 2);
    strong->promotable = true;
    // A successful attempt leaves a reference that nobody owns, so the DecStrongRef below must
    // balance it.
    ASSERT_TRUE(strong->AttemptIncStrongRef(this));
    EXPECT_EQ(strong->GetSptrRefCount(), 2);
    strong->DecStrongRef(this);
    EXPECT_EQ(weak.promote(), strong);
}

TEST(RefBaseTest, AttemptIncStrongTreatsMarkerAsCount)
{
    Probe probe;
    auto* object = new Tracked(&probe);
    ASSERT_TRUE(object->AttemptIncStrong(this));
    // Unlike AttemptAcquire, this adds 1 on top of the marker and doesn't run the first-reference
    // hook.
    EXPECT_EQ(object->GetSptrRefCount(), INITIAL_STRONG_MARKER + 1);
    EXPECT_EQ(probe.first, 0);
    // Undoes the attempt by hand: the strong count returns to the marker and the flag is cleared,
    // so the weak release that follows sees a never-strong object.
    object->GetRefCounter()->DecStrongRefCount(this);
    object->GetRefCounter()->ClearAttemptAcquire();
    object->DecWeakRef(this);  // last weak of a never-strong object deletes it
    EXPECT_EQ(probe.deleted, 1);
}

TEST(RefBaseTest, SelfAssignmentKeepsObjectAlive)
{
    Probe probe;
    sptr<Tracked> strong(new Tracked(&probe));
    sptr<Tracked>& alias = strong;
    // strong is the sole strong holder. Releasing the old pointer before acquiring the new one
    // would go from 1 to 0 and delete the object in mid-assignment. The raw pointer assignment
    // below runs the same risk.
    strong = alias;
    EXPECT_EQ(probe.deleted, 0);
    EXPECT_EQ(strong->GetSptrRefCount(), 1);
    strong = strong.GetRefPtr();
    EXPECT_EQ(probe.deleted, 0);
    wptr<Tracked> weak(strong);
    wptr<Tracked>& weakAlias = weak;
    weak = weakAlias;
    EXPECT_EQ(weak.promote(), strong);
}

TEST(RefBaseTest, ObjectWithoutRecordIsNeverCounted)
{
    Probe probe;
    Tracked object(&probe);
    // Moving out the RefBase part leaves object without a record. It lives on the stack, so the
    // counting calls below must not end in a deletion.
    RefBase moved(std::move(static_cast<RefBase&>(object)));
    EXPECT_EQ(object.GetRefCounter(), nullptr);
    object.IncStrongRef(this);
    object.DecStrongRef(this);
    // Without a record the count reads 0, not the marker.
    EXPECT_EQ(object.GetSptrRefCount(), 0);
    EXPECT_FALSE(object.AttemptAcquire(this));
    EXPECT_EQ(object.CreateWeakRef(&object), nullptr);
    EXPECT_EQ(probe.deleted, 0);
}

TEST(RefBaseTest, RacingReleaseDeletesExactlyOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        Probe probe;
        sptr<Tracked> owner(new Tracked(&probe));
        wptr<Tracked> weak(owner);
        std::atomic<bool> go{false};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t]() {
                // Even threads start with a strong reference and odd ones with just a weak one, so
                // releases and promotions compete.
                sptr<Tracked> mine = (t % 2 == 0) ? owner : nullptr;
                wptr<Tracked> myWeak = weak;
                // Signals that this thread has finished copying owner and weak. The main thread
                // waits for all eight before it resets owner, so no copy overlaps that write.
                ready++;
                while (!go.load()) {
                }
                for (int i = 0; i < 50; ++i) {
                    sptr<Tracked> promoted = myWeak.promote();
                    if (promoted != nullptr) {
                        sptr<Tracked> copy = promoted;
                        // Other threads change the count all the time, so just a lower bound can
                        // be checked.
                        EXPECT_GE(copy->GetSptrRefCount(), 1);
                    }
                }
                mine = nullptr;
            });
        }
        while (ready.load() < kThreads) {
        }
        go = true;
        owner = nullptr;
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(probe.deleted, 1);
        EXPECT_EQ(weak.promote(), nullptr);
        // A second first-reference would mean that a promotion had revived the object after its
        // last release.
        EXPECT_EQ(probe.first, 1);
    }
}

// A registry that hands out objects by raw pointer, promoting them under
// its lock, while an object's destructor takes that lock to leave it.
struct Registry {
    std::mutex lock;
    RefBase* entry = nullptr;
    std::atomic<bool> leaving{false};
};

class Registered : public virtual RefBase {
public:
    explicit Registered(Registry* registry) : registry_(registry) {}
    ~Registered() override
    {
        // Set before locking, because the test holds the lock while it waits for this flag.
        // Setting it afterwards would leave both threads waiting on each other.
        registry_->leaving = true;
        std::lock_guard<std::mutex> guard(registry_->lock);
        registry_->entry = nullptr;
    }

private:
    Registry* registry_;
};

TEST(RefBaseTest, PromotionFailingDuringTheLastReleaseLeavesTheRecordAlive)
{
    Registry registry;
    sptr<Registered> object(new Registered(&registry));
    registry.entry = object.GetRefPtr();
    // Taken before the releaser starts, so the destructor is sure to block inside the last
    // release.
    std::unique_lock<std::mutex> held(registry.lock);
    std::thread releaser([&] { object = nullptr; });
    // The destructor now waits for the lock; promotion must fail and must
    // not free the record the destructor is about to use.
    while (!registry.leaving.load()) {
        std::this_thread::yield();
    }
    ASSERT_NE(registry.entry, nullptr);
    EXPECT_FALSE(registry.entry->AttemptIncStrongRef(&registry));
    // Must come before join, since the destructor needs the lock to finish.
    held.unlock();
    releaser.join();
    EXPECT_EQ(registry.entry, nullptr);
}

}  // namespace
}  // namespace MIVO
