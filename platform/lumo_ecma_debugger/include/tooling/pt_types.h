// The protocol objects the debugger client reads. Create returns null when
// the JSON is not an object or lacks a member the type cannot do without.
#ifndef QOLMA_TOOLING_PT_TYPES_H
#define QOLMA_TOOLING_PT_TYPES_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tooling/pt_json.h"

namespace qolma {
namespace ecmascript {
namespace tooling {

// Object ids travel as decimal strings; a text that is not a number reads 0.
using RemoteObjectId = int;
using CallFrameId = int;

class RemoteObject {
 public:
  // Needs a string "type"; "subtype", "className", "description" and
  // "objectId" are optional.
  static std::unique_ptr<RemoteObject> Create(const PtJson& json);

  const std::string& GetType() const { return type_; }
  bool HasObjectId() const { return objectId_.has_value(); }
  RemoteObjectId GetObjectId() const { return objectId_.value_or(0); }
  bool HasDescription() const { return description_.has_value(); }
  const std::string& GetDescription() const { return *description_; }
  void SetDescription(const std::string& text) { description_ = text; }

 private:
  std::string type_;
  std::optional<std::string> description_;
  std::optional<RemoteObjectId> objectId_;
};

class Location {
 public:
  // Needs "scriptId" (string) and an integer "lineNumber".
  static std::unique_ptr<Location> Create(const PtJson& json);
  const std::string& GetScriptId() const { return scriptId_; }
  int GetLine() const { return line_; }
  int GetColumn() const { return column_; }

 private:
  std::string scriptId_;
  int line_ = 0;
  int column_ = 0;
};

class Scope {
 public:
  // Needs "type" (string) and an object "object".
  static std::unique_ptr<Scope> Create(const PtJson& json);
  const std::string& GetType() const { return type_; }
  const RemoteObject* GetObject() const { return object_.get(); }

 private:
  std::string type_;
  std::unique_ptr<RemoteObject> object_;
};

class CallFrame {
 public:
  // Needs "callFrameId" and an object "location"; "functionName", "url"
  // and "scopeChain" default to empty. Scopes that are malformed are left
  // out.
  static std::unique_ptr<CallFrame> Create(const PtJson& json);

  CallFrameId GetCallFrameId() const { return callFrameId_; }
  const std::string& GetFunctionName() const { return functionName_; }
  void SetFunctionName(const std::string& name) { functionName_ = name; }
  const Location* GetLocation() const { return location_.get(); }
  const std::string& GetUrl() const { return url_; }
  const std::vector<std::unique_ptr<Scope>>* GetScopeChain() const { return &scopeChain_; }

 private:
  CallFrameId callFrameId_ = 0;
  std::string functionName_;
  std::unique_ptr<Location> location_;
  std::string url_;
  std::vector<std::unique_ptr<Scope>> scopeChain_;
};

class PropertyDescriptor {
 public:
  // Needs "name" (string); "value" is optional but, when present, must be a
  // remote object.
  static std::unique_ptr<PropertyDescriptor> Create(const PtJson& json);

  const std::string& GetName() const { return name_; }
  bool HasValue() const { return value_ != nullptr; }
  RemoteObject* GetValue() const { return value_.get(); }

 private:
  std::string name_;
  std::unique_ptr<RemoteObject> value_;
};

class GetHeapUsageReturns {
 public:
  GetHeapUsageReturns() = default;
  GetHeapUsageReturns(double used, double total) : usedSize_(used), totalSize_(total) {}
  // Needs the numbers "usedSize" and "totalSize".
  static std::unique_ptr<GetHeapUsageReturns> Create(const PtJson& json);
  double GetUsedSize() const { return usedSize_; }
  double GetTotalSize() const { return totalSize_; }

 private:
  double usedSize_ = 0;
  double totalSize_ = 0;
};

}  // namespace tooling
}  // namespace ecmascript
}  // namespace qolma

#endif  // QOLMA_TOOLING_PT_TYPES_H
