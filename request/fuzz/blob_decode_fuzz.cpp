// The BLOB decoders on arbitrary bytes: the first byte picks the decoder.
// Decoding never reads past the BLOB (the sanitizers watch), and what was
// decoded encodes to a BLOB that decodes to the same elements.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "task_blob.h"

namespace {

// encode(decode(blob)) is a fixed point of decode-then-encode.
template <typename C, typename Decode, typename Encode, typename Convert>
void CheckStable(const std::vector<uint8_t>& blob, Decode decode, Encode encode, Convert convert)
{
    std::vector<C> first = decode(blob);
    convert(first);
    std::vector<uint8_t> once = encode(first.data(), static_cast<uint32_t>(first.size()));
    std::vector<C> second = decode(once);
    std::vector<uint8_t> twice = encode(second.data(), static_cast<uint32_t>(second.size()));
    bool stable = first.size() == second.size() && once == twice;
    ReleaseCRecords(first);
    ReleaseCRecords(second);
    if (!stable) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::vector<uint8_t> blob(data + 1, data + size);
    switch (data[0] % 4) {
        case 0:
            CheckStable<CFormItem>(blob, BlobToCFormItem, CFormItemToBlob, VecToFormItem);
            break;
        case 1:
            CheckStable<CFileSpec>(blob, BlobToCFileSpec, CFileSpecToBlob, VecToFileSpec);
            break;
        case 2:
            CheckStable<CEachFileStatus>(blob, BlobToCEachFileStatus, CEachFileStatusToBlob, VecToEachFileStatus);
            break;
        default: {
            std::vector<std::string> strings = BlobToStringVec(blob);
            std::vector<CStringWrapper> views;
            for (std::string& s : strings) {
                views.push_back(CStringWrapper{s.data(), static_cast<uint32_t>(s.size())});
            }
            if (BlobToStringVec(CStringToBlob(views.data(), static_cast<uint32_t>(views.size()))) != strings) {
                std::abort();
            }
            break;
        }
    }
    return 0;
}
