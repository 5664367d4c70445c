#include "task_blob.h"

#include <cstring>

#include "request_log.h"

namespace {

void PutU32(uint8_t* image, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t GetU32(const uint8_t* image, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(image[offset + i]) << (8 * i);
    }
    return value;
}

void AppendText(std::vector<uint8_t>& blob, const CStringWrapper& text)
{
    if (text.len != 0 && text.cStr != nullptr) {
        blob.insert(blob.end(), text.cStr, text.cStr + text.len);
    }
}

// The image of a record made of N strings (16 bytes each): zeros, with the
// lengths at their offsets. Pointers and padding never reach the file.
template <size_t N>
void AppendImage(std::vector<uint8_t>& blob, const size_t (&lengthOffsets)[N], const CStringWrapper* const (&texts)[N])
{
    size_t start = blob.size();
    blob.resize(start + 16 * N, 0);
    for (size_t i = 0; i < N; ++i) {
        PutU32(blob.data() + start, lengthOffsets[i], texts[i]->len);
    }
}

// A new buffer holding len bytes at data (a zero-length one for 0).
CStringWrapper CopyOut(const uint8_t* data, uint32_t len)
{
    CStringWrapper text;
    text.cStr = new char[len];
    text.len = len;
    if (len != 0) {
        std::memcpy(text.cStr, data, len);
    }
    return text;
}

}  // namespace

std::vector<uint8_t> CFormItemToBlob(const CFormItem* ptr, uint32_t len)
{
    std::vector<uint8_t> blob;
    for (uint32_t i = 0; i < len; ++i) {
        const CFormItem& item = ptr[i];
        AppendImage<2>(blob, {8, 24}, {&item.name, &item.value});
        AppendText(blob, item.name);
        AppendText(blob, item.value);
    }
    return blob;
}

std::vector<uint8_t> CFileSpecToBlob(const CFileSpec* ptr, uint32_t len)
{
    std::vector<uint8_t> blob;
    for (uint32_t i = 0; i < len; ++i) {
        const CFileSpec& spec = ptr[i];
        AppendImage<4>(blob, {8, 24, 40, 56}, {&spec.text1, &spec.text2, &spec.text3, &spec.text4});
        AppendText(blob, spec.text1);
        AppendText(blob, spec.text2);
        AppendText(blob, spec.text3);
        AppendText(blob, spec.text4);
    }
    return blob;
}

std::vector<uint8_t> CEachFileStatusToBlob(const CEachFileStatus* ptr, uint32_t len)
{
    std::vector<uint8_t> blob;
    for (uint32_t i = 0; i < len; ++i) {
        const CEachFileStatus& status = ptr[i];
        size_t start = blob.size();
        blob.resize(start + EACH_FILE_STATUS_IMAGE_SIZE, 0);
        PutU32(blob.data() + start, 8, status.text1.len);
        blob[start + 16] = status.code;
        PutU32(blob.data() + start, 32, status.text2.len);
        AppendText(blob, status.text1);
        blob.push_back(status.code);
        AppendText(blob, status.text2);
    }
    return blob;
}

std::vector<uint8_t> CStringToBlob(const CStringWrapper* ptr, uint32_t len)
{
    std::vector<uint8_t> blob;
    for (uint32_t i = 0; i < len; ++i) {
        blob.push_back(static_cast<uint8_t>(ptr[i].len & 0xFF));
        AppendText(blob, ptr[i]);
    }
    return blob;
}

namespace {

// The layout of one record image: its size, the offsets of its string
// lengths, and whether a code byte follows the first string.
struct ImageLayout {
    size_t size;
    size_t lengthOffsets[4];
    size_t texts;
    bool codeAfterFirst;
    const char* column;
};

constexpr ImageLayout FORM_ITEM_LAYOUT = {FORM_ITEM_IMAGE_SIZE, {8, 24}, 2, false, "form_items"};
constexpr ImageLayout FILE_SPEC_LAYOUT = {FILE_SPEC_IMAGE_SIZE, {8, 24, 40, 56}, 4, false, "file_specs"};
constexpr ImageLayout EACH_FILE_STATUS_LAYOUT = {EACH_FILE_STATUS_IMAGE_SIZE, {8, 32}, 2, true, "each_file_status"};

// Calls emit(texts, lengths, code) for each whole element in order. Every
// length is checked against the bytes left before emit sees it; at the
// first element that does not fit, one error line (naming caller) and stop.
template <typename Emit>
void WalkImages(const std::vector<uint8_t>& blob, const ImageLayout& layout, const char* caller, Emit emit)
{
    size_t offset = 0;
    size_t element = 0;
    while (offset < blob.size()) {
        size_t left = blob.size() - offset;
        const uint8_t* image = blob.data() + offset;
        uint32_t lengths[4] = {};
        uint64_t need = layout.codeAfterFirst ? 1 : 0;
        if (left >= layout.size) {
            for (size_t i = 0; i < layout.texts; ++i) {
                lengths[i] = GetU32(image, layout.lengthOffsets[i]);
                need += lengths[i];
            }
        }
        if (left < layout.size || left - layout.size < need) {
            REQUEST_LOGE_IN(caller, "%{public}s ends inside element %{public}zu", layout.column, element);
            return;
        }
        const uint8_t* texts[4] = {};
        const uint8_t* cursor = image + layout.size;
        uint8_t code = 0;
        for (size_t i = 0; i < layout.texts; ++i) {
            texts[i] = cursor;
            cursor += lengths[i];
            if (i == 0 && layout.codeAfterFirst) {
                code = *cursor++;
            }
        }
        emit(texts, lengths, code);
        offset += layout.size + static_cast<size_t>(need);
        ++element;
    }
}

std::string Bytes(const uint8_t* data, uint32_t len)
{
    return std::string(reinterpret_cast<const char*>(data), len);
}

}  // namespace

std::vector<CFormItem> BlobToCFormItem(const std::vector<uint8_t>& blob)
{
    std::vector<CFormItem> items;
    items.reserve(blob.size() / FORM_ITEM_IMAGE_SIZE);  // at most this many fit
    WalkImages(blob, FORM_ITEM_LAYOUT, __func__, [&items](const uint8_t* const* texts, const uint32_t* lengths, uint8_t) {
        items.push_back(CFormItem{CopyOut(texts[0], lengths[0]), CopyOut(texts[1], lengths[1])});
    });
    return items;
}

std::vector<CFileSpec> BlobToCFileSpec(const std::vector<uint8_t>& blob)
{
    std::vector<CFileSpec> specs;
    specs.reserve(blob.size() / FILE_SPEC_IMAGE_SIZE);  // at most this many fit
    WalkImages(blob, FILE_SPEC_LAYOUT, __func__, [&specs](const uint8_t* const* texts, const uint32_t* lengths, uint8_t) {
        specs.push_back(CFileSpec{CopyOut(texts[0], lengths[0]), CopyOut(texts[1], lengths[1]),
                                  CopyOut(texts[2], lengths[2]), CopyOut(texts[3], lengths[3])});
    });
    return specs;
}

std::vector<CEachFileStatus> BlobToCEachFileStatus(const std::vector<uint8_t>& blob)
{
    std::vector<CEachFileStatus> statuses;
    statuses.reserve(blob.size() / EACH_FILE_STATUS_IMAGE_SIZE);  // at most this many fit
    WalkImages(blob, EACH_FILE_STATUS_LAYOUT, __func__,
               [&statuses](const uint8_t* const* texts, const uint32_t* lengths, uint8_t code) {
                   statuses.push_back(CEachFileStatus{CopyOut(texts[0], lengths[0]), code, CopyOut(texts[1], lengths[1])});
               });
    return statuses;
}

std::vector<FormItem> BlobToFormItems(const std::vector<uint8_t>& blob)
{
    std::vector<FormItem> items;
    items.reserve(blob.size() / FORM_ITEM_IMAGE_SIZE);  // at most this many fit
    WalkImages(blob, FORM_ITEM_LAYOUT, __func__, [&items](const uint8_t* const* texts, const uint32_t* lengths, uint8_t) {
        items.push_back(FormItem{Bytes(texts[0], lengths[0]), Bytes(texts[1], lengths[1])});
    });
    return items;
}

std::vector<FileSpec> BlobToFileSpecs(const std::vector<uint8_t>& blob)
{
    std::vector<FileSpec> specs;
    specs.reserve(blob.size() / FILE_SPEC_IMAGE_SIZE);  // at most this many fit
    WalkImages(blob, FILE_SPEC_LAYOUT, __func__, [&specs](const uint8_t* const* texts, const uint32_t* lengths, uint8_t) {
        specs.push_back(FileSpec{Bytes(texts[0], lengths[0]), Bytes(texts[1], lengths[1]), Bytes(texts[2], lengths[2]),
                                 Bytes(texts[3], lengths[3])});
    });
    return specs;
}

std::vector<EachFileStatus> BlobToEachFileStatuses(const std::vector<uint8_t>& blob)
{
    std::vector<EachFileStatus> statuses;
    statuses.reserve(blob.size() / EACH_FILE_STATUS_IMAGE_SIZE);  // at most this many fit
    WalkImages(blob, EACH_FILE_STATUS_LAYOUT, __func__,
               [&statuses](const uint8_t* const* texts, const uint32_t* lengths, uint8_t code) {
                   statuses.push_back(EachFileStatus{Bytes(texts[0], lengths[0]), code, Bytes(texts[1], lengths[1])});
               });
    return statuses;
}

std::vector<std::string> BlobToStringVec(const std::vector<uint8_t>& blob)
{
    std::vector<std::string> strings;
    size_t offset = 0;
    while (offset < blob.size()) {
        size_t len = blob[offset];
        if (blob.size() - offset - 1 < len) {
            REQUEST_LOGE("string list ends inside element %{public}zu", strings.size());
            break;
        }
        const char* text = reinterpret_cast<const char*>(blob.data() + offset + 1);
        strings.emplace_back(text, len);
        offset += 1 + len;
    }
    return strings;
}

namespace {

std::string ToString(const CStringWrapper& text)
{
    return text.len == 0 || text.cStr == nullptr ? std::string() : std::string(text.cStr, text.len);
}

}  // namespace

std::vector<FormItem> VecToFormItem(const std::vector<CFormItem>& cvec)
{
    std::vector<FormItem> items;
    items.reserve(cvec.size());
    for (const CFormItem& item : cvec) {
        items.push_back(FormItem{ToString(item.name), ToString(item.value)});
    }
    return items;
}

std::vector<FileSpec> VecToFileSpec(const std::vector<CFileSpec>& cvec)
{
    std::vector<FileSpec> specs;
    specs.reserve(cvec.size());
    for (const CFileSpec& spec : cvec) {
        specs.push_back(FileSpec{ToString(spec.text1), ToString(spec.text2), ToString(spec.text3),
                                 ToString(spec.text4)});
    }
    return specs;
}

std::vector<EachFileStatus> VecToEachFileStatus(const std::vector<CEachFileStatus>& cvec)
{
    std::vector<EachFileStatus> statuses;
    statuses.reserve(cvec.size());
    for (const CEachFileStatus& status : cvec) {
        statuses.push_back(EachFileStatus{ToString(status.text1), status.code, ToString(status.text2)});
    }
    return statuses;
}

void ReleaseCRecords(std::vector<CFormItem>& records)
{
    for (CFormItem& item : records) {
        delete[] item.name.cStr;
        delete[] item.value.cStr;
    }
    records.clear();
}

void ReleaseCRecords(std::vector<CFileSpec>& records)
{
    for (CFileSpec& spec : records) {
        delete[] spec.text1.cStr;
        delete[] spec.text2.cStr;
        delete[] spec.text3.cStr;
        delete[] spec.text4.cStr;
    }
    records.clear();
}

void ReleaseCRecords(std::vector<CEachFileStatus>& records)
{
    for (CEachFileStatus& status : records) {
        delete[] status.text1.cStr;
        delete[] status.text2.cStr;
    }
    records.clear();
}
