// The keystore entries over the real loader and a test implementation
// loaded with dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ikezu.h"

namespace {

// Gives each test its own registry file, named to the loader through an environment variable, and
// direct access to the implementation's counters. The tests compare the counters with values read
// at their start, not with fixed numbers.
class KezuProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char path[] = "/tmp/kezu_registry_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        // Only the unique name is needed; the stream below opens the file again.
        close(fd);
        registry_ = path;
        // Each entry holds the descriptor, instance name, library, factory and release function.
        // "other" names a factory that does not exist and "relative" a library without its full
        // path, both for the failure test. The temporary stream closes at the end of the
        // statement, so the file is complete before the loader can read it.
        std::ofstream(registry_) << "# keystore\n"
                                 << "mivo.zoqa.kezu.v1_0.IKezu service " KEZU_TEST_IMPL " KezuImplGetInstance "
                                    "KezuImplRelease\n"
                                 << "mivo.zoqa.kezu.v1_0.IKezu other " KEZU_TEST_IMPL " NoSuchFactory "
                                    "KezuImplRelease\n"
                                 << "mivo.zoqa.kezu.v1_0.IKezu relative libkezu_test_impl.so KezuImplGetInstance "
                                    "KezuImplRelease\n";
        setenv("MIVO_ZOQA_IMPL_REGISTRY", registry_.c_str(), 1);
        // The test's own handle keeps the counters readable between loads.
        handle_ = dlopen(KEZU_TEST_IMPL, RTLD_NOW);
        ASSERT_NE(handle_, nullptr) << dlerror();
        made_ = reinterpret_cast<int (*)()>(dlsym(handle_, "KezuImplMade"));
        freed_ = reinterpret_cast<int (*)()>(dlsym(handle_, "KezuImplFreed"));
        ASSERT_NE(made_, nullptr);
        ASSERT_NE(freed_, nullptr);
    }
    void TearDown() override
    {
        dlclose(handle_);
        unlink(registry_.c_str());
        unsetenv("MIVO_ZOQA_IMPL_REGISTRY");
    }

    std::string registry_;
    void* handle_ = nullptr;
    int (*made_)() = nullptr;
    int (*freed_)() = nullptr;
};

TEST_F(KezuProxyTest, BothNamesOfTheServiceLoadOneImplementation)
{
    int made = made_();
    IKezu* byAlias = IKezuGetInstance("kezu_service", true);
    IKezu* byName = IKezuGetInstance("service", true);
    IKezu* byDefault = IKezuGet(true);
    ASSERT_NE(byAlias, nullptr);
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(byDefault, nullptr);
    // Each successful get makes a new object, so three gets count three even though they name one
    // service.
    EXPECT_EQ(made_(), made + 3);
    // The first int is the value TestKezu sets, so the pointer is the implementation's own object.
    EXPECT_EQ(*reinterpret_cast<int*>(byAlias), 0x4B455A55);

    int freed = freed_();
    IKezuReleaseInstance("kezu_service", byAlias, true);
    // The releases mix the entries on purpose: an object obtained by name goes back through the
    // default entry, and the other way round.
    IKezuRelease(byName, true);
    IKezuReleaseInstance("service", byDefault, true);
    EXPECT_EQ(freed_(), freed + 3);
}

TEST_F(KezuProxyTest, WithoutImplOrInstanceTheLoaderIsNotAsked)
{
    int made = made_();
    int freed = freed_();
    EXPECT_EQ(IKezuGet(false), nullptr);
    EXPECT_EQ(IKezuGetInstance("service", false), nullptr);
    IKezu* instance = IKezuGet(true);
    ASSERT_NE(instance, nullptr);
    IKezuRelease(nullptr, true);
    // Leaves the object alive, so the release at the end of the test can still free it.
    IKezuRelease(instance, false);
    // Only the one get with useImpl true counts.
    EXPECT_EQ(made_(), made + 1);
    EXPECT_EQ(freed_(), freed);
    IKezuRelease(instance, true);
    EXPECT_EQ(freed_(), freed + 1);
}

TEST_F(KezuProxyTest, MissingImplementationsGiveNull)
{
    int made = made_();
    EXPECT_EQ(IKezuGetInstance("unknown", true), nullptr);
    EXPECT_EQ(IKezuGetInstance("other", true), nullptr);     // no factory symbol
    EXPECT_EQ(IKezuGetInstance("relative", true), nullptr);  // not a full path
    EXPECT_EQ(IKezuGetInstance(nullptr, true), nullptr);
    // Without the variable even the default instance, which the other tests load, is not found.
    unsetenv("MIVO_ZOQA_IMPL_REGISTRY");
    EXPECT_EQ(IKezuGet(true), nullptr);
    // No factory ran in any of the failed gets.
    EXPECT_EQ(made_(), made);
    // An object the loader did not give is left alone.
    int stranger = 0;
    // KezuImplRelease would delete this stack address, so the loader has to turn it down before
    // calling it.
    IKezuRelease(reinterpret_cast<IKezu*>(&stranger), true);
}

}  // namespace
