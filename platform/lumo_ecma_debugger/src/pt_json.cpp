/*
 * Wraps cJSON nodes in handles that either own a whole tree or merely point into one. The root_
 * flag decides this: ReleaseRoot deletes only through an owning handle, and adding a root to
 * another tree clears its flag so that the tree keeps a single owner. Reads go through Member,
 * which turns a null key or a non-object node into a missing member, and the typed getters then
 * check the node's type before they write their result.
 */
#include "tooling/pt_json.h"

#include <cJSON.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace qolma {
namespace ecmascript {
namespace tooling {

PtJson::~PtJson() { ReleaseRoot(); }

std::unique_ptr<PtJson> PtJson::Parse(const std::string& text) {
  cJSON* node = cJSON_ParseWithLength(text.data(), text.size());
  if (node == nullptr) {
    return nullptr;
  }
  return std::make_unique<PtJson>(node, true);
}

// If cJSON cannot allocate the node, the returned pointer is still non-null but holds a null
// node_; the type checks then answer false and Add refuses.
std::unique_ptr<PtJson> PtJson::CreateObject() { return std::make_unique<PtJson>(cJSON_CreateObject(), true); }

std::unique_ptr<PtJson> PtJson::CreateArray() { return std::make_unique<PtJson>(cJSON_CreateArray(), true); }

bool PtJson::IsObject() const { return node_ != nullptr && cJSON_IsObject(node_); }

bool PtJson::IsArray() const { return node_ != nullptr && cJSON_IsArray(node_); }

// Takes over item: when the key or this node is unsuitable the item is deleted here, so callers
// that have just created one need no cleanup. A null item means its creation failed.
bool PtJson::AddItem(const char* key, cJSON* item) {
  if (item == nullptr) {
    return false;
  }
  if (key == nullptr || !IsObject()) {
    cJSON_Delete(item);
    return false;
  }
  // cJSON_AddItemToObject appends, which keeps insertion order.
  return cJSON_AddItemToObject(node_, key, item) != 0;
}

bool PtJson::Add(const char* key, int value) { return AddItem(key, cJSON_CreateNumber(value)); }

// cJSON stores numbers as double, which holds each 32-bit value exactly, so 4294967295 survives
// unchanged.
bool PtJson::Add(const char* key, unsigned int value) { return AddItem(key, cJSON_CreateNumber(value)); }

bool PtJson::Add(const char* key, double value) { return AddItem(key, cJSON_CreateNumber(value)); }

bool PtJson::Add(const char* key, bool value) { return AddItem(key, cJSON_CreateBool(value ? 1 : 0)); }

bool PtJson::Add(const char* key, const char* value) {
  // A null pointer is stored as an empty string, not refused.
  return AddItem(key, cJSON_CreateString(value == nullptr ? "" : value));
}

bool PtJson::Add(const char* key, const std::unique_ptr<PtJson>& value) {
  // Adding a node to itself would make the tree cyclic, so that is refused along with empty
  // handles.
  if (value == nullptr || value->node_ == nullptr || value.get() == this) {
    return false;
  }
  if (!value->root_) {
    // A handle into another tree: add a copy so that both trees stay whole.
    return AddItem(key, cJSON_Duplicate(value->node_, 1));
  }
  // AddItem is not used for a root, since it would delete the item on refusal while value still
  // owns that tree. Here a refusal leaves value intact and still responsible for freeing it.
  if (key == nullptr || !IsObject()) {
    return false;
  }
  if (cJSON_AddItemToObject(node_, key, value->node_) == 0) {
    return false;
  }
  // Only the ownership is given up; node_ stays set, so value can still be used as a view for as
  // long as the receiving tree lives.
  value->root_ = false;
  return true;
}

bool PtJson::Push(const std::unique_ptr<PtJson>& value) {
  if (value == nullptr || value->node_ == nullptr || !IsArray() || value.get() == this) {
    return false;
  }
  // As in Add, a root hands over its own node while any other handle contributes a deep copy.
  cJSON* item = value->root_ ? value->node_ : cJSON_Duplicate(value->node_, 1);
  if (item == nullptr || cJSON_AddItemToArray(node_, item) == 0) {
    return false;
  }
  value->root_ = false;
  return true;
}

std::string PtJson::Stringify() const {
  if (node_ == nullptr) {
    return "";
  }
  char* text = cJSON_PrintUnformatted(node_);
  if (text == nullptr) {
    return "";
  }
  std::string out(text);
  // cJSON allocated the text, so it must be released with cJSON's own free function, after the
  // copy has been made.
  cJSON_free(text);
  return out;
}

cJSON* PtJson::Member(const char* key) const {
  if (key == nullptr || !IsObject()) {
    return nullptr;
  }
  // Case matters in the key, and the first match wins if a key was added twice. A member whose
  // value is JSON null still yields a node, so Contains reports it and the typed getters answer
  // TYPE_ERROR.
  return cJSON_GetObjectItemCaseSensitive(node_, key);
}

bool PtJson::Contains(const char* key) const { return Member(key) != nullptr; }

Result PtJson::GetInt(const char* key, int* out) const {
  cJSON* item = Member(key);
  if (item == nullptr) {
    return Result::NOT_EXIST;
  }
  if (!cJSON_IsNumber(item)) {
    return Result::TYPE_ERROR;
  }
  double value = item->valuedouble;
  // The range is tested before the cast because converting an out-of-range double to int is
  // undefined. So 3.0 reads as 3, while 1.5 and 2147483648 give TYPE_ERROR.
  if (!std::isfinite(value) || std::floor(value) != value || value < INT_MIN || value > INT_MAX) {
    return Result::TYPE_ERROR;
  }
  *out = static_cast<int>(value);
  return Result::SUCCESS;
}

Result PtJson::GetDouble(const char* key, double* out) const {
  cJSON* item = Member(key);
  if (item == nullptr) {
    return Result::NOT_EXIST;
  }
  if (!cJSON_IsNumber(item)) {
    return Result::TYPE_ERROR;
  }
  *out = item->valuedouble;
  return Result::SUCCESS;
}

Result PtJson::GetBool(const char* key, bool* out) const {
  cJSON* item = Member(key);
  if (item == nullptr) {
    return Result::NOT_EXIST;
  }
  // The numbers 0 and 1 do not count as booleans.
  if (!cJSON_IsBool(item)) {
    return Result::TYPE_ERROR;
  }
  *out = cJSON_IsTrue(item) != 0;
  return Result::SUCCESS;
}

Result PtJson::GetString(const char* key, std::string* out) const {
  cJSON* item = Member(key);
  if (item == nullptr) {
    return Result::NOT_EXIST;
  }
  if (!cJSON_IsString(item) || item->valuestring == nullptr) {
    return Result::TYPE_ERROR;
  }
  *out = item->valuestring;
  return Result::SUCCESS;
}

Result PtJson::GetObject(const char* key, std::unique_ptr<PtJson>* out) const {
  cJSON* item = Member(key);
  if (item == nullptr) {
    return Result::NOT_EXIST;
  }
  if (!cJSON_IsObject(item)) {
    return Result::TYPE_ERROR;
  }
  *out = std::make_unique<PtJson>(item, false);
  return Result::SUCCESS;
}

Result PtJson::GetArray(const char* key, std::unique_ptr<PtJson>* out) const {
  cJSON* item = Member(key);
  if (item == nullptr) {
    return Result::NOT_EXIST;
  }
  if (!cJSON_IsArray(item)) {
    return Result::TYPE_ERROR;
  }
  *out = std::make_unique<PtJson>(item, false);
  return Result::SUCCESS;
}

int PtJson::GetSize() const { return IsArray() ? cJSON_GetArraySize(node_) : 0; }

std::unique_ptr<PtJson> PtJson::Get(int index) const {
  if (!IsArray() || index < 0) {
    return nullptr;
  }
  // cJSON keeps array elements in a linked list, so this walks from the start; an index past the
  // end comes back null.
  cJSON* item = cJSON_GetArrayItem(node_, index);
  if (item == nullptr) {
    return nullptr;
  }
  return std::make_unique<PtJson>(item, false);
}

bool PtJson::IsString() const { return node_ != nullptr && cJSON_IsString(node_); }

bool PtJson::IsNumber() const { return node_ != nullptr && cJSON_IsNumber(node_); }

std::string PtJson::GetStringValue() const {
  if (!IsString() || node_->valuestring == nullptr) {
    return "";
  }
  return node_->valuestring;
}

void PtJson::ReleaseRoot() {
  if (root_ && node_ != nullptr) {
    cJSON_Delete(node_);
  }
  // Clearing node_ makes a second call, or the destructor after an explicit call, do nothing. A
  // handle without ownership keeps its pointer.
  if (root_) {
    node_ = nullptr;
  }
}

}  // namespace tooling
}  // namespace ecmascript
}  // namespace qolma
