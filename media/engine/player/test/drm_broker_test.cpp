// The player library's proxy creator for "IMediaKeySessionService": present
// while the library is loaded, gone once it is unloaded. This test does not
// link the library; it loads it by path.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "iremote_broker.h"
#include "ipc_object_stub.h"

namespace {

bool HasCreator() {
  MIVO::sptr<MIVO::IRemoteObject> object(new MIVO::IPCObjectStub(u"IMediaKeySessionService"));
  return MIVO::BrokerRegistration::Get().NewInstance(u"IMediaKeySessionService", object) != nullptr;
}

TEST(DrmBrokerTest, CreatorLivesAsLongAsTheLibrary) {
  EXPECT_FALSE(HasCreator());
  void* library = dlopen(AV_ENGINE_PIPELINE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_TRUE(HasCreator());
  ASSERT_EQ(dlclose(library), 0);
  EXPECT_FALSE(HasCreator());
}

}  // namespace
