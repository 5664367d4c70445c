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

std::vector<CFormItem> BlobToCFormItem(const std::vector<uint8_t>& blob)
{
    std::vector<CFormItem> items;
    size_t offset = 0;
    while (offset < blob.size()) {
        size_t left = blob.size() - offset;
        const uint8_t* image = blob.data() + offset;
        if (left < FORM_ITEM_IMAGE_SIZE ||
            left - FORM_ITEM_IMAGE_SIZE < uint64_t{GetU32(image, 8)} + uint64_t{GetU32(image, 24)}) {
            REQUEST_LOGE("form_items ends inside element %{public}zu", items.size());
            break;
        }
        uint32_t nameLen = GetU32(image, 8);
        uint32_t valueLen = GetU32(image, 24);
        const uint8_t* text = image + FORM_ITEM_IMAGE_SIZE;
        CFormItem item;
        item.name = CopyOut(text, nameLen);
        item.value = CopyOut(text + nameLen, valueLen);
        items.push_back(item);
        offset += FORM_ITEM_IMAGE_SIZE + nameLen + valueLen;
    }
    return items;
}

std::vector<CFileSpec> BlobToCFileSpec(const std::vector<uint8_t>& blob)
{
    std::vector<CFileSpec> specs;
    size_t offset = 0;
    while (offset < blob.size()) {
        size_t left = blob.size() - offset;
        const uint8_t* image = blob.data() + offset;
        uint32_t lens[4] = {};
        uint64_t total = 0;
        if (left >= FILE_SPEC_IMAGE_SIZE) {
            for (size_t i = 0; i < 4; ++i) {
                lens[i] = GetU32(image, 8 + 16 * i);
                total += lens[i];
            }
        }
        if (left < FILE_SPEC_IMAGE_SIZE || left - FILE_SPEC_IMAGE_SIZE < total) {
            REQUEST_LOGE("file_specs ends inside element %{public}zu", specs.size());
            break;
        }
        const uint8_t* text = image + FILE_SPEC_IMAGE_SIZE;
        CFileSpec spec;
        CStringWrapper* fields[4] = {&spec.text1, &spec.text2, &spec.text3, &spec.text4};
        for (size_t i = 0; i < 4; ++i) {
            *fields[i] = CopyOut(text, lens[i]);
            text += lens[i];
        }
        specs.push_back(spec);
        offset += FILE_SPEC_IMAGE_SIZE + static_cast<size_t>(total);
    }
    return specs;
}

std::vector<CEachFileStatus> BlobToCEachFileStatus(const std::vector<uint8_t>& blob)
{
    std::vector<CEachFileStatus> statuses;
    size_t offset = 0;
    while (offset < blob.size()) {
        size_t left = blob.size() - offset;
        const uint8_t* image = blob.data() + offset;
        // text1, the code byte again, text2.
        if (left < EACH_FILE_STATUS_IMAGE_SIZE ||
            left - EACH_FILE_STATUS_IMAGE_SIZE < uint64_t{GetU32(image, 8)} + 1 + uint64_t{GetU32(image, 32)}) {
            REQUEST_LOGE("each_file_status ends inside element %{public}zu", statuses.size());
            break;
        }
        uint32_t text1Len = GetU32(image, 8);
        uint32_t text2Len = GetU32(image, 32);
        const uint8_t* text = image + EACH_FILE_STATUS_IMAGE_SIZE;
        CEachFileStatus status;
        status.text1 = CopyOut(text, text1Len);
        status.code = text[text1Len];
        status.text2 = CopyOut(text + text1Len + 1, text2Len);
        statuses.push_back(status);
        offset += EACH_FILE_STATUS_IMAGE_SIZE + text1Len + 1 + text2Len;
    }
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
