// The factory's recorder slot: an initialised engine, and null when the
// engine's Init fails (the engine is destroyed, never handed out).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "i_engine_factory.h"
#include "media_errors.h"
#include "recorder_param.h"

namespace {

using MIVO::Media::IEngineFactory;

struct FactoryDeleter {
  void operator()(IEngineFactory* factory) const { delete factory; }
};

TEST(RecorderFactoryTest, GivesAnInitialisedEngine)
{
  std::unique_ptr<IEngineFactory, FactoryDeleter> factory(CreateEngineFactory());
  ASSERT_NE(factory, nullptr);
  auto engine = factory->CreateRecorderEngine(1, 2, 3, 4);
  ASSERT_NE(engine, nullptr);
  int32_t id = -1;
  EXPECT_EQ(engine->SetAudioSource(MIVO::Media::AUDIO_MIC, id), MIVO::Media::MSERR_OK);
  EXPECT_EQ(id, 0x200);
}

// In a child that may start no thread, the controller's queues do not
// start: Init fails and the slot gives null.
TEST(RecorderFactoryTest, AFailedInitGivesNull)
{
  std::unique_ptr<IEngineFactory, FactoryDeleter> factory(CreateEngineFactory());
  ASSERT_NE(factory, nullptr);
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // One process for an unprivileged user: no thread can start.
    rlimit limit{1, 1};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
      _exit(3);
    }
    auto engine = factory->CreateRecorderEngine(1, 2, 3, 4);
    _exit(engine == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
