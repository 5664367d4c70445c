// A keystore implementation for the loader's tests: it counts the objects
// it made and freed.
#include <atomic>

namespace {
std::atomic<int> g_made{0};
std::atomic<int> g_freed{0};
struct TestKezu {
    int magic = 0x4B455A55;
};
}  // namespace

extern "C" void* KezuImplGetInstance()
{
    ++g_made;
    return new TestKezu();
}

extern "C" void KezuImplRelease(void* instance)
{
    ++g_freed;
    delete static_cast<TestKezu*>(instance);
}

extern "C" int KezuImplMade()
{
    return g_made;
}

extern "C" int KezuImplFreed()
{
    return g_freed;
}
