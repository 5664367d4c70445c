// The "Runtime" domain of a session and what it shows of a paused
// program: the variable tree behind "print" and the watch expressions.
#ifndef MIVO_LUMO_INSPECTOR_RUNTIME_DOMAIN_H
#define MIVO_LUMO_INSPECTOR_RUNTIME_DOMAIN_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "tooling/pt_json.h"
#include "tooling/pt_types.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

using qolma::ecmascript::tooling::GetHeapUsageReturns;
using qolma::ecmascript::tooling::PropertyDescriptor;
using qolma::ecmascript::tooling::PtJson;

using ScopeChainInfo = std::map<int32_t, std::map<int32_t, std::string>>;

// Callers set state first and then dispatch: DispatcherCmd takes just a command name, so the
// object a print is about has to be stored with SetObjectId beforehand.
class RuntimeClient {
 public:
  explicit RuntimeClient(uint32_t sessionId) : sessionId_(sessionId) {}

  bool DispatcherCmd(const std::string& cmd);
  int HeapusageCommand();
  int RuntimeEnableCommand();
  int RuntimeDisableCommand();
  int RunIfWaitingForDebuggerCommand();
  int GetPropertiesCommand();
  int GetPropertiesCommand2();

  void RecvReply(std::unique_ptr<PtJson> json);
  void HandleHeapUsage(std::unique_ptr<PtJson> json);
  void HandleGetProperties(std::unique_ptr<PtJson> json, const int& id);

  std::string GetMethodById(const int& id) const;
  std::string GetRequestObjectIdById(const int& id) const;

  void SetObjectId(const std::string& objectId) { objectId_ = objectId; }
  const std::string& GetObjectId() const { return objectId_; }
  void SetIsInitializeTree(bool flag) { isInitializeTree_ = flag; }
  bool GetIsInitializeTree() const { return isInitializeTree_; }

 private:
  int Send(const std::string& shortName, const char* method, const std::unique_ptr<PtJson>& params);

  // Keyed by request id. The key is an int, while the session hands out its message ids as
  // uint32_t.
  std::map<int, std::pair<std::string, std::string>> idMethodMap_;
  // "0" stands for the root object. The command layer puts it back after a runtime command was
  // taken, so a print without an argument starts from the root.
  std::string objectId_ = "0";
  // Cleared by a print with an index, which has to keep the tree its index refers to, and set
  // again by the step-into, step-out and step-over commands.
  bool isInitializeTree_ = true;
  uint32_t sessionId_;
};

// The alternative held in data tells what kind of node this is. Two alternatives own descriptors
// through unique_ptr, so a node can be moved but not copied. Children are owned too: destroying a
// node destroys the whole subtree below it.
class TreeNode {
 public:
  using ScopeMap = std::map<int32_t, std::map<int32_t, std::string>>;
  using ObjectMap = std::map<int32_t, std::unique_ptr<PropertyDescriptor>>;
  using Data = std::variant<int32_t, ScopeMap, std::unique_ptr<PropertyDescriptor>, ObjectMap>;

  explicit TreeNode(int32_t callFrameId) : data(callFrameId) {}
  explicit TreeNode(ScopeMap scopes) : data(std::move(scopes)) {}
  // A null pointer still selects the descriptor alternative, so the kind of a node does not prove
  // that a descriptor is there.
  explicit TreeNode(std::unique_ptr<PropertyDescriptor> variable) : data(std::move(variable)) {}
  explicit TreeNode(ObjectMap objects) : data(std::move(objects)) {}

  // The AddChild overloads take their argument by value, so ownership passes to this node and the
  // caller has to move its pointer or map in.
  void AddChild(std::unique_ptr<PropertyDescriptor> variable);
  void AddChild(ObjectMap objects);
  void AddChild(std::unique_ptr<TreeNode> node);
  void Print(int indent = 0) const;

  Data data;
  std::vector<std::unique_ptr<TreeNode>> children;
};

// Owns its nodes through root_. The TreeNode pointers it hands out are borrowed and dangle once
// Clear runs or the tree is destroyed.
class Tree {
 public:
  Tree(const ScopeChainInfo& scopeInfo, int32_t callFrameId);
  Tree() = default;

  void PrintRootAndImmediateChildren() const;
  // Drops the nodes but leaves index_ as it is.
  void Clear() { root_.reset(); }
  void Print() const;
  TreeNode* GetRoot() const { return root_.get(); }
  TreeNode* FindNodeWithObjectId(int32_t objectId) const;
  void AddVariableNode(TreeNode* parent, std::unique_ptr<PropertyDescriptor> variable);
  void AddObjectNode(TreeNode* parent, std::unique_ptr<PropertyDescriptor> variable);
  TreeNode* FindNodeWithInnerKeyZero(TreeNode* node) const;
  // On a tree without a root this starts the search with a null node.
  TreeNode* FindNodeWithCondition() const { return FindNodeWithInnerKeyZero(root_.get()); }
  int32_t FindObjectByIndex(int32_t index) const;
  int32_t GetIndex() const { return index_; }

 private:
  TreeNode* FindNodeWithObjectIdRecursive(TreeNode* node, int32_t objectId) const;
  const TreeNode* FindObjectByIndexRecursive(const TreeNode* node, int32_t index) const;

  std::unique_ptr<TreeNode> root_;
  // Counts from 1. The print and find methods are const and so leave it unchanged.
  int32_t index_ = 1;
};

// Keeps one variable tree and one heap usage record for its session, and mostly forwards to the
// tree.
class VariableManager {
 public:
  explicit VariableManager(uint32_t sessionId);

  void SetHeapUsageInfo(std::unique_ptr<GetHeapUsageReturns> heapUsageReturns);
  void ShowHeapUsageInfo() const;
  void ShowVariableInfos() const { variableInfo_.Print(); }
  void PrintVariableInfo() const { ShowVariableInfos(); }
  void ClearVariableInfo() { variableInfo_.Clear(); }
  void InitializeTree(const ScopeChainInfo& scopeInfo, int32_t callFrameId = 0);
  TreeNode* FindNodeWithObjectId(int32_t objectId) const { return variableInfo_.FindNodeWithObjectId(objectId); }
  void AddVariableInfo(TreeNode* parentNode, std::unique_ptr<PropertyDescriptor> variableInfo);
  TreeNode* FindNodeObjectZero() const { return variableInfo_.FindNodeWithCondition(); }
  // Turns the number typed after print into an object id, which PrintCommand then stores in the
  // runtime client as decimal text.
  int32_t FindObjectIdWithIndex(int index) const { return variableInfo_.FindObjectByIndex(index); }
  void Printinfo() const { variableInfo_.PrintRootAndImmediateChildren(); }
  const GetHeapUsageReturns& GetHeapUsage() const { return heapUsageInfo_; }

 private:
  uint32_t sessionId_;
  GetHeapUsageReturns heapUsageInfo_;
  Tree variableInfo_;
};

// A watch expression is known by its position in watchInfoList_, and that position is the index
// passed to SendRequestWatch.
class WatchManager {
 public:
  explicit WatchManager(uint32_t sessionId) : sessionId_(sessionId) {}

  // Appends without looking for duplicates: the same expression added twice takes two positions.
  void AddWatchInfo(const std::string& watchInfo) { watchInfoList_.push_back(watchInfo); }
  int GetWatchInfoSize() const { return static_cast<int>(watchInfoList_.size()); }
  std::string GetCallFrameId() const { return callFrameId_; }
  // The list and watch commands ask this before they do their work, and refuse while it is false.
  bool GetDebugState() const { return isDebug_; }
  void DebugTrueState() { isDebug_ = true; }
  void DebugFalseState() { isDebug_ = false; }
  // A second record for the same id replaces the first, unlike DomainManager::SetDomainById, where
  // the first one wins.
  void SetWatchInfoMap(int id, int index) { watchInfoMap_[id] = index; }
  void SendRequestWatch(int index, const std::string& callFrameId);
  void GetPropertiesCommand(int index, const std::string& objectId);
  void RequestWatchInfo(const std::unique_ptr<PtJson>& json);
  bool HandleWatchResult(const std::unique_ptr<PtJson>& json, int id);
  bool ShowWatchResult(const std::unique_ptr<PtJson>& result, int id);
  bool ShowWatchResult2(const int& id, const std::unique_ptr<PtJson>& json);
  void OutputWatchResult(const std::unique_ptr<PtJson>& watchResult) const;

 private:
  uint32_t sessionId_;
  std::vector<std::string> watchInfoList_;
  std::unordered_map<int, int> watchInfoMap_;
  bool isDebug_ = false;
  std::string callFrameId_;
  int requestCount_ = 0;
  bool isShowWatchInfo_ = true;
};

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_RUNTIME_DOMAIN_H
