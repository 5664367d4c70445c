#include "appsrc_memory.h"

#include <gtest/gtest.h>

#include <random>

#include "ring_model.h"

namespace MIVO {
namespace Media {
namespace {

using testing::ModelledRing;

constexpr uint32_t kRing = 1000;

TEST(AppsrcMemoryTest, FreshFullAndHandedOut) {
  ModelledRing r(kRing, false);
  EXPECT_EQ(r.ring->GetFreeSize(), kRing);
  EXPECT_EQ(r.ring->GetAvailableSize(), 0u);
  ASSERT_EQ(r.Read(600), "");
  ASSERT_EQ(r.Read(400), "");
  EXPECT_EQ(r.ring->GetFreeSize(), 0u);
  EXPECT_EQ(r.ring->GetAvailableSize(), kRing);  // available begin equals begin: the ring is all waiting
  ASSERT_EQ(r.Push(300, false), "");
  EXPECT_EQ(r.ring->GetFreeSize(), 0u);
  EXPECT_EQ(r.ring->GetAvailableSize(), 700u);
  ASSERT_EQ(r.Release(0), "");
  EXPECT_EQ(r.ring->GetFreeSize(), 300u);
  EXPECT_EQ(r.Check(), "");
}

TEST(AppsrcMemoryTest, OutOfOrderReturnRecordsAHole) {
  ModelledRing r(kRing, false);
  ASSERT_EQ(r.Read(kRing), "");
  ASSERT_EQ(r.Push(100, false), "");  // A
  ASSERT_EQ(r.Push(200, false), "");  // B
  ASSERT_EQ(r.Release(1), "");        // B first: A becomes a hole
  EXPECT_EQ(r.ring->GetFreeSize(), 0u) << "the free run stops at A's start";
  EXPECT_EQ(r.Check(), "");
  ASSERT_EQ(r.Release(0), "");
  EXPECT_EQ(r.ring->GetFreeSize(), 300u) << "the free run reaches B's end";
  EXPECT_EQ(r.Check(), "");
}

// Ranges A..E out in place, then returned in the given order; after each
// return ring and model agree (splits, front and back shrinks of a hole).
TEST(AppsrcMemoryTest, HoleSplitsAndShrinks) {
  const std::vector<std::vector<size_t>> orders = {
      {4, 2, 1, 3, 0},  // middle of a hole splits it
      {4, 0, 1, 2, 3},  // front shrinks
      {4, 3, 2, 1, 0},  // back shrinks
      {2, 4, 0, 3, 1},
      {1, 3, 0, 2, 4},
  };
  for (const auto& order : orders) {
    ModelledRing r(kRing, false);
    ASSERT_EQ(r.Read(kRing), "");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(r.Push(100, false), "");
    auto ranges = r.out;
    for (size_t pick : order) {
      size_t index = 0;
      while (r.out[index] != ranges[pick]) ++index;
      ASSERT_EQ(r.Release(index), "");
      ASSERT_EQ(r.Check(), "") << "after returning range " << pick;
    }
    EXPECT_EQ(r.ring->GetFreeSize(), 500u);
  }
}

TEST(AppsrcMemoryTest, WrappingHoleMatchedInEitherPart) {
  for (bool upperFirst : {true, false}) {
    ModelledRing r(kRing, false);
    ASSERT_EQ(r.Read(kRing), "");
    ASSERT_EQ(r.Push(900, true), "");  // copied: frees 0..899
    ASSERT_EQ(r.Read(800), "");       // waiting: 900..999 then 0..799
    ASSERT_EQ(r.Push(50, false), "");  // 900..949
    ASSERT_EQ(r.Push(50, false), "");  // 950..999
    // Next range in place would run past the end: copy, then ranges from 0.
    ASSERT_EQ(r.Push(100, false), "");  // 0..99
    ASSERT_EQ(r.Push(100, false), "");  // 100..199
    ASSERT_EQ(r.Release(3), "");        // 100..199 first: hole 900..99 wraps
    ASSERT_EQ(r.Check(), "");
    ASSERT_EQ(r.Release(upperFirst ? 1 : 2), "");  // 950..999 or 0..99: inside one part
    ASSERT_EQ(r.Check(), "");
    while (!r.out.empty()) {
      ASSERT_EQ(r.Release(0), "");
      ASSERT_EQ(r.Check(), "");
    }
  }
}

TEST(AppsrcMemoryTest, CopiedPushes) {
  ModelledRing r(kRing, false);
  ASSERT_EQ(r.Read(kRing), "");
  ASSERT_EQ(r.Push(100, true), "");  // adjoins the free run: free at once
  EXPECT_EQ(r.ring->GetFreeSize(), 100u);
  ASSERT_EQ(r.Push(100, false), "");
  ASSERT_EQ(r.Push(100, true), "");  // behind a range in use: unused
  EXPECT_EQ(r.ring->GetFreeSize(), 100u);
  ASSERT_EQ(r.Release(0), "");  // the free run reaches the unused range, which joins it
  EXPECT_EQ(r.ring->GetFreeSize(), 300u);
  EXPECT_EQ(r.Check(), "");
}

TEST(AppsrcMemoryTest, NeedCopyAtTheRingEnd) {
  AppsrcMemory ring;
  ring.SetBufferSize(kRing);
  ring.ResetMemParam();
  ring.PullBufferAndChangePos(kRing);
  ring.PushBufferAndChangePos(600, true);
  EXPECT_FALSE(ring.IsNeedCopy(400));
  EXPECT_TRUE(ring.IsNeedCopy(401));
}

// The three seek cases, and a seek when nothing waits and all is out.
TEST(AppsrcMemoryTest, Seeks) {
  struct Case {
    const char* name;
    uint64_t pos;
    bool somethingOut;
  };
  const Case cases[] = {
      {"among the waiting bytes", 500, false},   {"among them, behind ranges out", 500, true},
      {"exactly filePos", 800, false},           {"exactly filePos, ranges out", 800, true},
      {"before the oldest waiting byte", 100, false}, {"after filePos", 5000, true},
  };
  for (const auto& c : cases) {
    ModelledRing r(kRing, false);
    ASSERT_EQ(r.Read(800), "");
    ASSERT_EQ(r.Push(200, !c.somethingOut), "");  // waiting now: file 200..799
    r.Seek(c.pos);
    EXPECT_EQ(r.Check(), "") << c.name;
    ASSERT_EQ(r.Read(r.ring->GetFreeSize() > 100 ? 100 : 0), "") << c.name;
    EXPECT_EQ(r.Check(), "") << c.name;
  }
}

TEST(AppsrcMemoryTest, SeekOnAFullRingWithEverythingOutFreesNothing) {
  ModelledRing r(kRing, false);
  ASSERT_EQ(r.Read(kRing), "");
  ASSERT_EQ(r.Push(kRing, false), "");
  r.Seek(5000);
  EXPECT_EQ(r.ring->GetFreeSize(), 0u) << "every byte is still out downstream";
  EXPECT_EQ(r.Check(), "");
  ASSERT_EQ(r.Release(0), "");
  EXPECT_EQ(r.ring->GetFreeSize(), kRing);
}

// Waiting bytes that wrap move to the new ring in file order, the part up
// to the old ring's end first.
TEST(AppsrcMemoryTest, MoveToALargerRing) {
  ModelledRing old(kRing, true);
  ASSERT_EQ(old.Read(kRing), "");
  ASSERT_EQ(old.Push(700, true), "");
  ASSERT_EQ(old.Read(400), "");  // waiting: 700..999 then 0..399 (file 700..1399)
  ASSERT_EQ(old.Push(100, false), "");  // one range stays out in the old ring
  ModelledRing bigger(2 * kRing, true);
  std::shared_ptr<AppsrcMemory> previous = old.ring;
  ASSERT_TRUE(bigger.ring->CopyBufferAndChangePos(previous));
  EXPECT_EQ(bigger.ring->GetAvailableSize(), 600u);
  EXPECT_EQ(bigger.ring->GetFilePos(), 1400u);
  EXPECT_EQ(bigger.ring->GetPushOffset(), 800u);
  for (uint32_t i = 0; i < 600; ++i) {
    ASSERT_EQ(bigger.mem->GetInnerBase()[i], static_cast<uint8_t>((800 + i) * 131)) << i;
  }
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(old.Release(0), "");
  EXPECT_EQ(old.ring->GetFreeSize(), kRing) << "the old ring is all free once its range is back";
}

TEST(AppsrcMemoryTest, MoveOfARingHoldingOnlyWaitingBytesReleasesIt) {
  ModelledRing old(kRing, true);
  ASSERT_EQ(old.Read(kRing), "");
  ModelledRing bigger(2 * kRing, true);
  std::shared_ptr<AppsrcMemory> previous = old.ring;
  ASSERT_TRUE(bigger.ring->CopyBufferAndChangePos(previous));
  EXPECT_EQ(previous, nullptr);
  EXPECT_EQ(old.ring->GetMem(), nullptr);
}

TEST(AppsrcMemoryTest, MoveThatDoesNotFitFailsAndChangesNothing) {
  ModelledRing old(kRing, true);
  ASSERT_EQ(old.Read(kRing), "");
  ModelledRing smaller(kRing / 2, true);
  std::shared_ptr<AppsrcMemory> previous = old.ring;
  EXPECT_FALSE(smaller.ring->CopyBufferAndChangePos(previous));
  EXPECT_EQ(smaller.Check(), "");
  EXPECT_EQ(old.Check(), "");
  EXPECT_NE(old.ring->GetMem(), nullptr);
}

TEST(AppsrcMemoryTest, ForeignRangeAmongHolesIsRefused) {
  ModelledRing r(kRing, false);
  ASSERT_EQ(r.Read(kRing), "");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(r.Push(100, false), "");
  ASSERT_EQ(r.Release(1), "");  // hole 0..99
  ASSERT_EQ(r.Release(2), "");  // hole 200..299 (B and D are back)
  // 100..199 came back already: a second return lies among the holes.
  EXPECT_FALSE(r.ring->FreeBufferAndChangePos(150, 20, false));
  EXPECT_EQ(r.Check(), "");
}

// Seeded random sequences of reads, pushes in place and by copy,
// out-of-order releases, seeks and moves to a larger ring, against the model.
TEST(AppsrcMemoryTest, RandomOperationsAgreeWithTheModel) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](uint32_t n) { return n == 0 ? 0u : static_cast<uint32_t>(rng() % n); };
    std::vector<std::unique_ptr<ModelledRing>> rings;
    rings.push_back(std::make_unique<ModelledRing>(256 + pick(512), true));
    for (int step = 0; step < 2000; ++step) {
      ModelledRing& cur = *rings.back();
      uint32_t op = pick(100);
      std::string fault;
      if (op < 35) {
        uint32_t room = std::min(cur.ring->GetFreeSize(), cur.model.Size() - cur.ring->GetBeginPos());
        if (room > 0) fault = cur.Read(1 + pick(room));
      } else if (op < 65) {
        uint32_t avail = cur.ring->GetAvailableSize();
        if (avail > 0) {
          uint32_t n = 1 + pick(avail);
          fault = cur.Push(n, cur.ring->IsNeedCopy(n) || pick(4) == 0);
        }
      } else if (op < 90) {
        std::vector<ModelledRing*> withOut;
        for (auto& r : rings) {
          if (!r->out.empty()) withOut.push_back(r.get());
        }
        if (!withOut.empty()) {
          ModelledRing* r = withOut[pick(static_cast<uint32_t>(withOut.size()))];
          fault = r->Release(pick(static_cast<uint32_t>(r->out.size())));
          if (fault.empty()) fault = r->Check();
        }
      } else if (op < 97) {
        uint64_t lowest = cur.model.filePos > 300 ? cur.model.filePos - 300 : 0;
        cur.Seek(lowest + pick(600));
      } else if (rings.size() < 6) {
        auto bigger = std::make_unique<ModelledRing>(cur.model.Size() * 2, true);
        std::shared_ptr<AppsrcMemory> previous = cur.ring;
        ASSERT_TRUE(bigger->ring->CopyBufferAndChangePos(previous)) << "seed " << seed;
        // The waiting bytes moved: in the new ring from 0, free in the old.
        uint32_t moved = cur.model.Count(testing::ByteState::kWaiting);
        for (uint32_t i = 0; i < moved; ++i) {
          uint32_t at = cur.model.At(uint64_t{cur.model.availableBegin} + i);
          cur.model.bytes[at] = testing::ByteState::kFree;
          bigger->model.bytes[i] = testing::ByteState::kWaiting;
          bigger->model.fileOffset[i] = cur.model.pushOffset + i;
          ASSERT_EQ(bigger->mem->GetInnerBase()[i], static_cast<uint8_t>((cur.model.pushOffset + i) * 131));
        }
        bigger->model.begin = moved % bigger->model.Size();
        bigger->model.filePos = cur.model.filePos;
        bigger->model.pushOffset = cur.model.pushOffset;
        cur.retired = true;
        rings.push_back(std::move(bigger));
      }
      ASSERT_EQ(fault, "") << "seed " << seed << " step " << step;
      ASSERT_EQ(rings.back()->Check(), "") << "seed " << seed << " step " << step;
    }
    // Everything back: hand the rest out by copy, release what is out.
    ModelledRing& cur = *rings.back();
    if (cur.ring->GetAvailableSize() > 0) ASSERT_EQ(cur.Push(cur.ring->GetAvailableSize(), true), "");
    for (auto& r : rings) {
      while (!r->out.empty()) ASSERT_EQ(r->Release(0), "") << "seed " << seed;
      if (r->ring->GetMem() != nullptr || r.get() == &cur) {
        EXPECT_EQ(r->ring->GetFreeSize(), r->model.Size()) << "seed " << seed;
      }
    }
  }
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
