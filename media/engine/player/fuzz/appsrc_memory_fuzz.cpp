// AppsrcMemory on operation sequences decoded from the input (reads, pushes
// in place and by copy, out-of-order releases, seeks, moves to a larger
// ring), checked byte by byte against the reference model: a read over a
// byte in use, a refused valid release or any disagreement aborts.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "ring_model.h"

using MIVO::Media::AppsrcMemory;
using MIVO::Media::testing::ByteState;
using MIVO::Media::testing::ModelledRing;

namespace {
void Require(const std::string& fault) {
  if (!fault.empty()) {
    std::fprintf(stderr, "appsrc_memory_fuzz: %s\n", fault.c_str());
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUpOnce();
  FuzzInput in{data, size};
  std::vector<std::unique_ptr<ModelledRing>> rings;
  rings.push_back(std::make_unique<ModelledRing>(64 + in.Byte(), true));
  while (in.size > 0) {
    ModelledRing& cur = *rings.back();
    uint8_t op = in.Byte() % 6;
    uint32_t arg = (static_cast<uint32_t>(in.Byte()) << 8) | in.Byte();
    switch (op) {
      case 0: {
        uint32_t room = std::min(cur.ring->GetFreeSize(), cur.model.Size() - cur.ring->GetBeginPos());
        if (room > 0) Require(cur.Read(1 + arg % room));
        break;
      }
      case 1:
      case 2: {
        uint32_t avail = cur.ring->GetAvailableSize();
        if (avail > 0) {
          uint32_t n = 1 + arg % avail;
          Require(cur.Push(n, op == 2 || cur.ring->IsNeedCopy(n)));
        }
        break;
      }
      case 3: {
        ModelledRing& r = *rings[arg % rings.size()];
        if (!r.out.empty()) Require(r.Release(in.Byte() % r.out.size()));
        Require(r.Check());
        break;
      }
      case 4: {
        uint64_t lowest = cur.model.filePos > 512 ? cur.model.filePos - 512 : 0;
        cur.Seek(lowest + arg % 1024);
        break;
      }
      default: {
        if (rings.size() >= 5) break;
        auto bigger = std::make_unique<ModelledRing>(cur.model.Size() * 2, true);
        std::shared_ptr<AppsrcMemory> previous = cur.ring;
        if (!bigger->ring->CopyBufferAndChangePos(previous)) Require("move refused");
        uint32_t moved = cur.model.Count(ByteState::kWaiting);
        for (uint32_t i = 0; i < moved; ++i) {
          cur.model.bytes[cur.model.At(uint64_t{cur.model.availableBegin} + i)] = ByteState::kFree;
          bigger->model.bytes[i] = ByteState::kWaiting;
          bigger->model.fileOffset[i] = cur.model.pushOffset + i;
          if (bigger->mem->GetInnerBase()[i] != static_cast<uint8_t>((cur.model.pushOffset + i) * 131)) {
            Require("moved bytes out of file order");
          }
        }
        bigger->model.begin = moved % bigger->model.Size();
        bigger->model.filePos = cur.model.filePos;
        bigger->model.pushOffset = cur.model.pushOffset;
        // A ring that held nothing but waiting bytes is given up by the move
        // (block released, pointer reset); nothing asks it anything again.
        if ((previous == nullptr) != (moved == cur.model.Size())) Require("old ring kept or dropped wrongly");
        cur.retired = true;
        cur.dropped = previous == nullptr;
        rings.push_back(std::move(bigger));
      }
    }
    Require(rings.back()->Check());
  }
  for (auto& r : rings) {
    while (!r->out.empty()) Require(r->Release(0));
    Require(r->Check());
  }
  return 0;
}
