/*
 * Checks when singletons are created, how many are created and who keeps them alive, for the
 * Singleton, DelayedSingleton, DelayedRefSingleton and DelayedSpSingleton templates. Small classes
 * count their constructions in static atomics, and eight threads race for the first GetInstance
 * call of each delayed kind. Those counts and instances last for the whole process, so a racing
 * test is meaningful just as long as nothing has used its class earlier. Compile-time checks for
 * NoCopyable close the file.
 */
#include "singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "nocopyable.h"

namespace MIVO {
namespace {

// Constant-initialised, so it already reads false when constructors of other statics run during
// loading.
std::atomic<bool> g_testsStarted{false};

class Eager : public Singleton<Eager> {
public:
    Eager() : builtBeforeTests(!g_testsStarted.load()) {}
    bool builtBeforeTests;
    int value = 7;
};

// Another static initialiser of this binary already gets a constructed object.
const int g_valueAtLoad = Eager::GetInstance().value;

// A class-level operator new hides the global forms, so this type can be created just with the
// std::nothrow form, which the test can make fail.
class Delayed {
public:
    Delayed() { ++constructed; }
    ~Delayed() { ++destroyed; }
    static void* operator new(size_t size, const std::nothrow_t& tag) noexcept
    {
        // exchange reads and resets in one step, so a single allocation fails and the next
        // succeeds. A null result from this noexcept operator skips the constructor.
        if (failNext.exchange(false)) {
            return nullptr;
        }
        return ::operator new(size, tag);
    }
    static void operator delete(void* p) noexcept { ::operator delete(p); }

    static std::atomic<int> constructed;
    static std::atomic<int> destroyed;
    static std::atomic<bool> failNext;
};
std::atomic<int> Delayed::constructed{0};
std::atomic<int> Delayed::destroyed{0};
std::atomic<bool> Delayed::failNext{false};

class RefCounted : public DelayedRefSingleton<RefCounted> {
public:
    RefCounted() { ++constructed; }
    static std::atomic<int> constructed;
};
std::atomic<int> RefCounted::constructed{0};

class Shared : public RefBase {
public:
    Shared() { ++constructed; }
    static std::atomic<int> constructed;
};
std::atomic<int> Shared::constructed{0};

class Derived : public DelayedSingleton<Derived>, public NoCopyable {
public:
    int answer = 42;
};

TEST(SingletonTest, SingletonExistsFromLoad)
{
    // Set before GetInstance is called here, so an object first built by this test would record
    // builtBeforeTests as false.
    g_testsStarted = true;
    EXPECT_EQ(g_valueAtLoad, 7);
    Eager& first = Eager::GetInstance();
    EXPECT_TRUE(first.builtBeforeTests);
    EXPECT_EQ(&first, &Eager::GetInstance());
}

TEST(SingletonTest, DelayedSingletonFirstUseFromManyThreadsCreatesOne)
{
    Delayed::failNext = true;
    EXPECT_EQ(DelayedSingleton<Delayed>::GetInstance(), nullptr);  // the next call tries again
    EXPECT_EQ(Delayed::constructed, 0);

    // Sized up front so that each thread writes its own element without a lock, and the results
    // are read after the joins.
    std::vector<std::shared_ptr<Delayed>> seen(8);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i]() {
            // Holds the threads back until all have been started, so their first calls come close
            // together.
            while (!go.load()) {
            }
            seen[i] = DelayedSingleton<Delayed>::GetInstance();
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    // A losing thread that built a duplicate would raise this to 2, even if the duplicate were
    // dropped again.
    EXPECT_EQ(Delayed::constructed, 1);
    for (const auto& instance : seen) {
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance, seen[0]);
    }
    EXPECT_EQ(Delayed::destroyed, 0);
    EXPECT_EQ(Derived::GetInstance()->answer, 42);
    EXPECT_EQ(Derived::GetInstance(), Derived::GetInstance());
}

TEST(SingletonTest, DelayedRefSingletonCreatesOnce)
{
    std::vector<RefCounted*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Stores the address of the returned reference, which lets the loop below compare
        // identity.
        threads.emplace_back([&, i]() { seen[i] = &RefCounted::GetInstance(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(RefCounted::constructed, 1);
    for (auto* instance : seen) {
        EXPECT_EQ(instance, seen[0]);
    }
}

TEST(SingletonTest, DelayedSpSingletonHandsOutOneStrongReference)
{
    std::vector<sptr<Shared>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i]() { seen[i] = DelayedSpSingleton<Shared>::GetInstance(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(Shared::constructed, 1);
    for (const auto& instance : seen) {
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance, seen[0]);
    }
    // After this, two strong references are expected below: the singleton's own and the temporary
    // returned by GetInstance, which lasts to the end of that expression.
    seen.clear();
    // The singleton's own reference keeps it after every caller let go.
    EXPECT_EQ(DelayedSpSingleton<Shared>::GetInstance()->GetSptrRefCount(), 2);
}

TEST(SingletonTest, NoCopyableHasOnlyAVirtualDestructor)
{
    // These are decided at compile time, so a violation stops the build and the test body has
    // nothing left to run.
    static_assert(!std::is_copy_constructible<NoCopyable>::value, "copyable");
    static_assert(!std::is_copy_assignable<NoCopyable>::value, "assignable");
    static_assert(!std::is_move_constructible<NoCopyable>::value, "movable");
    static_assert(!std::is_move_assignable<NoCopyable>::value, "move assignable");
    static_assert(std::has_virtual_destructor<NoCopyable>::value, "destructor not virtual");
    static_assert(sizeof(NoCopyable) == sizeof(void*), "more than the vtable pointer");
    static_assert(!std::is_copy_constructible<Derived>::value, "derived copyable");
    SUCCEED();
}

}  // namespace
}  // namespace MIVO
