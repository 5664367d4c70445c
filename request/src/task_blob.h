// The BLOB encodings of request_task (layout in ../BLOBS.md). The record
// images carry zeros where the C records hold pointers and padding. The
// decoders check every length against the bytes left before allocating;
// at the first element that does not fit they log one error and return the
// elements before it. Decoded C records own new string buffers, released
// with ReleaseCRecords.
#ifndef MIVO_REQUEST_TASK_BLOB_H
#define MIVO_REQUEST_TASK_BLOB_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "c_task_info.h"

constexpr size_t FORM_ITEM_IMAGE_SIZE = 32;
constexpr size_t FILE_SPEC_IMAGE_SIZE = 64;
constexpr size_t EACH_FILE_STATUS_IMAGE_SIZE = 40;
// The string list stores each length in one byte.
constexpr size_t STRING_LIST_MAX_LENGTH = 255;

std::vector<uint8_t> CFormItemToBlob(const CFormItem* ptr, uint32_t len);
std::vector<uint8_t> CFileSpecToBlob(const CFileSpec* ptr, uint32_t len);
std::vector<uint8_t> CEachFileStatusToBlob(const CEachFileStatus* ptr, uint32_t len);
// One length byte (the low 8 bits) and the bytes of each string.
std::vector<uint8_t> CStringToBlob(const CStringWrapper* ptr, uint32_t len);

std::vector<CFormItem> BlobToCFormItem(const std::vector<uint8_t>& blob);
std::vector<CFileSpec> BlobToCFileSpec(const std::vector<uint8_t>& blob);
std::vector<CEachFileStatus> BlobToCEachFileStatus(const std::vector<uint8_t>& blob);
std::vector<std::string> BlobToStringVec(const std::vector<uint8_t>& blob);

// The same decoders straight into internal records (one copy of each
// string instead of a C record and its conversion); same checks and logs.
std::vector<FormItem> BlobToFormItems(const std::vector<uint8_t>& blob);
std::vector<FileSpec> BlobToFileSpecs(const std::vector<uint8_t>& blob);
std::vector<EachFileStatus> BlobToEachFileStatuses(const std::vector<uint8_t>& blob);

std::vector<FormItem> VecToFormItem(const std::vector<CFormItem>& cvec);
std::vector<FileSpec> VecToFileSpec(const std::vector<CFileSpec>& cvec);
std::vector<EachFileStatus> VecToEachFileStatus(const std::vector<CEachFileStatus>& cvec);

// Releases the string buffers of decoded records and empties the list.
void ReleaseCRecords(std::vector<CFormItem>& records);
void ReleaseCRecords(std::vector<CFileSpec>& records);
void ReleaseCRecords(std::vector<CEachFileStatus>& records);

#endif  // MIVO_REQUEST_TASK_BLOB_H
