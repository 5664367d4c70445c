// The BLOB decoders on arbitrary bytes: the first byte picks the format.
// Decoding never reads past the BLOB (the sanitizers watch), both decoders
// of a format agree, and what was decoded encodes to a BLOB that decodes to
// the same elements.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "task_blob.h"

namespace {

bool Same(const FormItem& a, const FormItem& b)
{
    return a.name == b.name && a.value == b.value;
}
bool Same(const FileSpec& a, const FileSpec& b)
{
    return a.text1 == b.text1 && a.text2 == b.text2 && a.text3 == b.text3 && a.text4 == b.text4;
}
bool Same(const EachFileStatus& a, const EachFileStatus& b)
{
    return a.text1 == b.text1 && a.code == b.code && a.text2 == b.text2;
}

// encode(decode(blob)) is a fixed point of decode-then-encode, and the
// direct decoder gives what the C records convert to.
template <typename C, typename Decode, typename Encode, typename Convert, typename Direct>
void CheckStable(const std::vector<uint8_t>& blob, Decode decode, Encode encode, Convert convert, Direct direct)
{
    std::vector<C> first = decode(blob);
    auto converted = convert(first);
    auto straight = direct(blob);
    if (converted.size() != straight.size()) {
        std::abort();
    }
    for (size_t i = 0; i < converted.size(); ++i) {
        if (!Same(converted[i], straight[i])) {
            std::abort();
        }
    }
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
            CheckStable<CFormItem>(blob, BlobToCFormItem, CFormItemToBlob, VecToFormItem, BlobToFormItems);
            break;
        case 1:
            CheckStable<CFileSpec>(blob, BlobToCFileSpec, CFileSpecToBlob, VecToFileSpec, BlobToFileSpecs);
            break;
        case 2:
            CheckStable<CEachFileStatus>(blob, BlobToCEachFileStatus, CEachFileStatusToBlob, VecToEachFileStatus,
                                         BlobToEachFileStatuses);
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
