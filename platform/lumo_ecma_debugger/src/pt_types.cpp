/*
 * Turns parsed protocol JSON into standalone objects. Each Create fills a fresh object and returns
 * null as soon as a required member is missing or has the wrong type, which discards the partial
 * result. Nested objects are read through temporary PtJson views, and their values are copied out,
 * so the results do not depend on the JSON tree afterwards. CallFrame builds on Location and
 * Scope, and Scope and PropertyDescriptor build on RemoteObject.
 */
#include "tooling/pt_types.h"

#include <cstdlib>

namespace qolma {
namespace ecmascript {
namespace tooling {
namespace {

// Ids are decimal strings on the wire; some peers send plain numbers.
bool ReadId(const PtJson& json, const char* key, int* out) {
  std::string text;
  // The string form is tried first: "12" and the plain number 12 both give 12. A fractional number
  // such as 1.5 is refused by GetInt and counts as no id.
  if (json.GetString(key, &text) == Result::SUCCESS) {
    *out = std::atoi(text.c_str());
    return true;
  }
  return json.GetInt(key, out) == Result::SUCCESS;
}

}  // namespace

std::unique_ptr<RemoteObject> RemoteObject::Create(const PtJson& json) {
  auto object = std::make_unique<RemoteObject>();
  if (!json.IsObject() || json.GetString("type", &object->type_) != Result::SUCCESS) {
    return nullptr;
  }
  // A description of another type is treated like a missing one, so HasDescription stays false.
  std::string description;
  if (json.GetString("description", &description) == Result::SUCCESS) {
    object->description_ = description;
  }
  int id = 0;
  // Zero is a valid id, so its presence is recorded in the optional and not inferred from the
  // value.
  if (ReadId(json, "objectId", &id)) {
    object->objectId_ = id;
  }
  return object;
}

std::unique_ptr<Location> Location::Create(const PtJson& json) {
  auto location = std::make_unique<Location>();
  if (!json.IsObject() || json.GetString("scriptId", &location->scriptId_) != Result::SUCCESS ||
      json.GetInt("lineNumber", &location->line_) != Result::SUCCESS) {
    return nullptr;
  }
  // The result is ignored on purpose: a failing getter leaves its output untouched, so the column
  // stays 0.
  json.GetInt("columnNumber", &location->column_);
  return location;
}

std::unique_ptr<Scope> Scope::Create(const PtJson& json) {
  auto scope = std::make_unique<Scope>();
  std::unique_ptr<PtJson> object;
  if (!json.IsObject() || json.GetString("type", &scope->type_) != Result::SUCCESS ||
      json.GetObject("object", &object) != Result::SUCCESS) {
    return nullptr;
  }
  scope->object_ = RemoteObject::Create(*object);
  // A scope whose object lacks a string "type" is refused as a whole.
  if (scope->object_ == nullptr) {
    return nullptr;
  }
  return scope;
}

std::unique_ptr<CallFrame> CallFrame::Create(const PtJson& json) {
  auto frame = std::make_unique<CallFrame>();
  std::unique_ptr<PtJson> location;
  if (!json.IsObject() || !ReadId(json, "callFrameId", &frame->callFrameId_) ||
      json.GetObject("location", &location) != Result::SUCCESS) {
    return nullptr;
  }
  frame->location_ = Location::Create(*location);
  if (frame->location_ == nullptr) {
    return nullptr;
  }
  // Both are optional and keep their empty defaults when absent or of another type.
  json.GetString("functionName", &frame->functionName_);
  json.GetString("url", &frame->url_);
  std::unique_ptr<PtJson> chain;
  if (json.GetArray("scopeChain", &chain) == Result::SUCCESS) {
    for (int i = 0; i < chain->GetSize(); i++) {
      std::unique_ptr<PtJson> element = chain->Get(i);
      // A bad scope is skipped without failing the frame, so positions in scopeChain_ can differ
      // from those in the JSON: if the second of three is malformed, the third ends up at index 1.
      std::unique_ptr<Scope> scope = element == nullptr ? nullptr : Scope::Create(*element);
      if (scope != nullptr) {
        frame->scopeChain_.push_back(std::move(scope));
      }
    }
  }
  return frame;
}

std::unique_ptr<PropertyDescriptor> PropertyDescriptor::Create(const PtJson& json) {
  auto descriptor = std::make_unique<PropertyDescriptor>();
  if (!json.IsObject() || json.GetString("name", &descriptor->name_) != Result::SUCCESS) {
    return nullptr;
  }
  std::unique_ptr<PtJson> value;
  // The three results are handled apart: a missing value is accepted and leaves value_ null, while
  // one that is not an object, including JSON null, rejects the descriptor.
  Result found = json.GetObject("value", &value);
  if (found == Result::SUCCESS) {
    descriptor->value_ = RemoteObject::Create(*value);
    if (descriptor->value_ == nullptr) {
      return nullptr;
    }
  } else if (found == Result::TYPE_ERROR) {
    return nullptr;
  }
  return descriptor;
}

std::unique_ptr<GetHeapUsageReturns> GetHeapUsageReturns::Create(const PtJson& json) {
  double used = 0;
  double total = 0;
  // Both sizes are read as doubles, so fractional values and values beyond the int range are
  // accepted.
  if (!json.IsObject() || json.GetDouble("usedSize", &used) != Result::SUCCESS ||
      json.GetDouble("totalSize", &total) != Result::SUCCESS) {
    return nullptr;
  }
  return std::make_unique<GetHeapUsageReturns>(used, total);
}

}  // namespace tooling
}  // namespace ecmascript
}  // namespace qolma
