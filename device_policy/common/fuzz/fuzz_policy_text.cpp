// Stored texts into each stock Deserialize and into MergePolicyData:
//   byte 0 data type, then the text.
// An accepted text survives a round trip; a merge answers a result code.
#include <cstddef>
#include <cstdint>

#include "fuzz_policies.h"

namespace {

using namespace MIVO::ZAZ;
using namespace MIVO::ZAZ::fuzz;

template <typename DataT>
void RoundTripAndMerge(const std::string& text)
{
    auto serializer = SerializerOf<DataT>();
    DataT value{};
    if (serializer->Deserialize(text, value)) {
        std::string again;
        Check(serializer->Serialize(value, again), "an accepted text cannot be written back");
        DataT reread{};
        Check(serializer->Deserialize(again, reread), "a written text cannot be read back");
        Check(reread == value, "a text changed its value in a round trip");
    }
    // The text as another administrator's, merged with the caller's.
    IPolicyManager* manager = IPolicyManager::GetInstance();
    auto record = FuzzPlugin<DataT, 'D'>::GetPlugin();
    manager->SetAdminPolicy(IPolicyManager::DEFAULT_USER_ID, record->GetPolicyName(), "other", text);
    std::string merged;
    ErrCode result = record->MergePolicyData("me", merged);
    if (result == ERR_OK && !merged.empty()) {
        DataT mergedValue{};
        Check(serializer->Deserialize(merged, mergedValue), "a merge gave an unreadable text");
    }
    manager->Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(bytes + 1), size - 1);
    switch (bytes[0] % 6) {
        case 0: RoundTripAndMerge<bool>(text); break;
        case 1: RoundTripAndMerge<int32_t>(text); break;
        case 2: RoundTripAndMerge<int64_t>(text); break;
        case 3: RoundTripAndMerge<std::string>(text); break;
        case 4: RoundTripAndMerge<Strings>(text); break;
        default: RoundTripAndMerge<StringMap>(text); break;
    }
    return 0;
}
