/*
 * Sends Runtime requests, keeps the returned variables in a printable tree and evaluates watch
 * expressions. RuntimeClient records each request id with a short method name, since a reply is
 * matched by id alone, and property replies fill the Tree inside the session's VariableManager.
 * That tree numbers scopes and expandable objects with one running index. WatchManager has its own
 * map from request id to expression and counts open requests to know when to print the prompt
 * again. In both classes the id is recorded before the request is sent, so that the reply finds
 * it.
 */
#include "lumo_inspector/runtime_domain.h"

#include <cstdlib>
#include <iomanip>
#include <iostream>

#include "domain_support.h"
#include "log.h"
#include "lumo_inspector/session.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

using qolma::ecmascript::tooling::Result;

namespace {
constexpr char RUNTIME_DOMAIN[] = "Runtime";
constexpr char DEBUGGER_DOMAIN[] = "Debugger";
constexpr int INDENT_STEP = 4;

// Prefers the description and falls back to the type name. A descriptor without a value gives an
// empty text, so it prints as "name = ".
std::string ValueText(const PropertyDescriptor& descriptor) {
  const auto* value = descriptor.GetValue();
  if (value == nullptr) {
    return "";
  }
  return value->HasDescription() ? value->GetDescription() : value->GetType();
}

std::unique_ptr<PtJson> PropertiesParams(const std::string& objectId, bool accessorOnly, bool ownProperties) {
  auto params = PtJson::CreateObject();
  params->Add("accessorPropertiesOnly", accessorOnly);
  params->Add("generatePreview", true);
  params->Add("objectId", objectId.c_str());
  params->Add("ownProperties", ownProperties);
  return params;
}
}  // namespace

// ---- RuntimeClient ----

bool RuntimeClient::DispatcherCmd(const std::string& cmd) {
  static const NamedCommand<RuntimeClient> table[] = {
      {"heapusage", &RuntimeClient::HeapusageCommand},
      {"runtime-enable", &RuntimeClient::RuntimeEnableCommand},
      {"runtime-disable", &RuntimeClient::RuntimeDisableCommand},
      {"print", &RuntimeClient::GetPropertiesCommand},
      {"run", &RuntimeClient::RunIfWaitingForDebuggerCommand},
  };
  return RunNamedCommand(*this, table, cmd, "RuntimeClient DispatcherCmd reqStr1: %{public}s",
                         "Unknown commond: %{public}s");
}

// shortName is the key by which RecvReply picks a handler, so it must match the text compared
// there; method is the full name that goes out.
int RuntimeClient::Send(const std::string& shortName, const char* method, const std::unique_ptr<PtJson>& params) {
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr) {
    return 0;
  }
  uint32_t id = session->GetMessageId();
  // A properties reply does not say which object it describes. The object id is therefore stored
  // with the request, as objectId_ may have changed by the time the reply arrives.
  bool withObject = shortName == "getProperties";
  idMethodMap_[static_cast<int>(id)] = std::make_pair(shortName, withObject ? objectId_ : std::string());
  SendRequest(*session, id, method, params, RUNTIME_DOMAIN);
  return 0;
}

int RuntimeClient::HeapusageCommand() { return Send("getHeapUsage", "Runtime.getHeapUsage", PtJson::CreateObject()); }

int RuntimeClient::RuntimeEnableCommand() { return Send("enable", "Runtime.enable", PtJson::CreateObject()); }

int RuntimeClient::RuntimeDisableCommand() { return Send("disable", "Runtime.disable", PtJson::CreateObject()); }

int RuntimeClient::RunIfWaitingForDebuggerCommand() {
  return Send("runIfWaitingForDebugger", "Runtime.runIfWaitingForDebugger", PtJson::CreateObject());
}

int RuntimeClient::GetPropertiesCommand() {
  return Send("getProperties", "Runtime.getProperties", PropertiesParams(objectId_, false, true));
}

int RuntimeClient::GetPropertiesCommand2() {
  return Send("getProperties", "Runtime.getProperties", PropertiesParams("0", true, false));
}

// An unknown id gives an empty name, which sends the reply to the plain log branch of RecvReply.
std::string RuntimeClient::GetMethodById(const int& id) const {
  auto it = idMethodMap_.find(id);
  return it == idMethodMap_.end() ? "" : it->second.first;
}

std::string RuntimeClient::GetRequestObjectIdById(const int& id) const {
  auto it = idMethodMap_.find(id);
  return it == idMethodMap_.end() ? "" : it->second.second;
}

void RuntimeClient::RecvReply(std::unique_ptr<PtJson> json) {
  if (!IsJsonObject(json)) {
    return;
  }
  int id = 0;
  // Messages without an id, such as events, stop here, because the id is the only link to the
  // request.
  if (json->GetInt("id", &id) != Result::SUCCESS) {
    LOGE("lumodb: find id error");
    return;
  }
  std::string method = GetMethodById(id);
  if (method == "getHeapUsage") {
    HandleHeapUsage(std::move(json));
  } else if (method == "getProperties") {
    HandleGetProperties(std::move(json), id);
  } else {
    LOGI("lumodb: Runtime replay message is %{public}s", json->Stringify().c_str());
  }
}

void RuntimeClient::HandleHeapUsage(std::unique_ptr<PtJson> json) {
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr) {
    return;
  }
  std::unique_ptr<PtJson> result = FindObject(*json, "result", "lumodb: find result error");
  if (result == nullptr) {
    return;
  }
  // Create returns null for a result it cannot read, and then the figures stored earlier stay in
  // place.
  auto usage = GetHeapUsageReturns::Create(*result);
  if (usage == nullptr) {
    LOGE("lumodb: heap usage is malformed");
    return;
  }
  VariableManager& variables = session->GetVariableManager();
  variables.SetHeapUsageInfo(std::move(usage));
  variables.ShowHeapUsageInfo();
}

// Adds the returned properties below one node of the tree and prints the whole tree. With
// isInitializeTree_ set, the tree is rebuilt first from the scopes of call frame 0; otherwise the
// properties go below the node of the object that was asked for, and the indexes already shown to
// the user stay valid.
void RuntimeClient::HandleGetProperties(std::unique_ptr<PtJson> json, const int& id) {
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr) {
    return;
  }
  std::unique_ptr<PtJson> result = FindObject(*json, "result", "lumodb: find result error");
  if (result == nullptr) {
    return;
  }
  std::unique_ptr<PtJson> innerResult = FindArray(*result, "result", "lumodb: find innerResult error");
  if (innerResult == nullptr) {
    return;
  }
  VariableManager& variables = session->GetVariableManager();
  TreeNode* parent = nullptr;
  if (isInitializeTree_) {
    variables.ClearVariableInfo();
    variables.InitializeTree(session->GetStackManager().GetScopeChainInfo(), 0);
    // The parent must be looked up after InitializeTree, which replaces the old tree and all its
    // nodes.
    parent = variables.FindNodeObjectZero();
  } else {
    // atoi turns the empty text of an unknown id into 0, so the search then runs for object id 0.
    // If no node matches, parent is null and AddVariableInfo drops every property.
    parent = variables.FindNodeWithObjectId(atoi(GetRequestObjectIdById(id).c_str()));
  }
  for (int i = 0; i < innerResult->GetSize(); i++) {
    std::unique_ptr<PtJson> element = innerResult->Get(i);
    auto descriptor = element == nullptr ? nullptr : PropertyDescriptor::Create(*element);
    if (descriptor == nullptr) {
      LOGE("lumodb: property %{public}d is malformed", i);
      // One unreadable element is skipped so that the remaining properties are still shown.
      continue;
    }
    variables.AddVariableInfo(parent, std::move(descriptor));
  }
  std::cout << std::endl;
  variables.PrintVariableInfo();
}

// ---- TreeNode and Tree ----

void TreeNode::AddChild(std::unique_ptr<PropertyDescriptor> variable) {
  children.push_back(std::make_unique<TreeNode>(std::move(variable)));
}

void TreeNode::AddChild(ObjectMap objects) { children.push_back(std::make_unique<TreeNode>(std::move(objects))); }

void TreeNode::AddChild(std::unique_ptr<TreeNode> node) { children.push_back(std::move(node)); }

// Prints this node and then its children one level deeper. The root (0) and its children (1) get
// no blanks, level 2 gets 4 * 2 - 4 = 4 and level 3 gets 8. The chain of get_if tests picks the
// format by what data holds.
void TreeNode::Print(int indent) const {
  std::string blanks(indent > 1 ? static_cast<size_t>(INDENT_STEP * indent - INDENT_STEP) : 0, ' ');
  if (const auto* callFrameId = std::get_if<int32_t>(&data)) {
    std::cout << blanks << "CallFrameId: " << *callFrameId << std::endl;
  } else if (const auto* scopes = std::get_if<ScopeMap>(&data)) {
    for (const auto& [index, inner] : *scopes) {
      for (const auto& [objectId, type] : inner) {
        (void)objectId;
        std::cout << index << ". " << type << std::endl;
      }
    }
  } else if (const auto* variable = std::get_if<std::unique_ptr<PropertyDescriptor>>(&data)) {
    if (*variable != nullptr) {
      std::cout << blanks << "   " << (*variable)->GetName() << " = " << ValueText(**variable) << std::endl;
    }
  } else if (const auto* objects = std::get_if<ObjectMap>(&data)) {
    for (const auto& [index, descriptor] : *objects) {
      std::cout << blanks << index << ". " << descriptor->GetName() << " = " << ValueText(*descriptor) << std::endl;
    }
  }
  for (const auto& child : children) {
    child->Print(indent + 1);
  }
}

// Builds the frame node and one child per scope. A call frame missing from scopeInfo leaves a tree
// with just the root.
Tree::Tree(const ScopeChainInfo& scopeInfo, int32_t callFrameId) : root_(std::make_unique<TreeNode>(callFrameId)) {
  auto frame = scopeInfo.find(callFrameId);
  if (frame == scopeInfo.end()) {
    return;
  }
  for (const auto& [objectId, type] : frame->second) {
    // Each scope gets a node of its own with a single entry, so that properties can later hang
    // below that scope alone. index_ runs on in AddObjectNode, which keeps the numbers unique
    // across scopes and objects.
    TreeNode::ScopeMap scope;
    scope[index_][objectId] = type;
    root_->AddChild(std::make_unique<TreeNode>(std::move(scope)));
    index_++;
  }
}

void Tree::PrintRootAndImmediateChildren() const {
  if (root_ == nullptr) {
    return;
  }
  if (const auto* callFrameId = std::get_if<int32_t>(&root_->data)) {
    std::cout << "CallFrame ID: " << *callFrameId << std::endl;
  }
  for (const auto& child : root_->children) {
    const auto* scopes = std::get_if<TreeNode::ScopeMap>(&child->data);
    if (scopes == nullptr) {
      continue;
    }
    for (const auto& [index, inner] : *scopes) {
      std::cout << "  Index: " << index << std::endl;
      for (const auto& [objectId, type] : inner) {
        std::cout << "    Object ID: " << objectId << ", Type: " << type << std::endl;
      }
    }
  }
}

void Tree::Print() const {
  if (root_ != nullptr) {
    root_->Print(0);
  }
}

TreeNode* Tree::FindNodeWithObjectId(int32_t objectId) const {
  return FindNodeWithObjectIdRecursive(root_.get(), objectId);
}

// Searches depth first, the node before its children, and returns the first match. Object nodes
// match by the id of their value, scope nodes by the object id they are keyed with; the frame node
// and plain variables never match. The tree still owns the node returned.
TreeNode* Tree::FindNodeWithObjectIdRecursive(TreeNode* node, int32_t objectId) const {
  if (node == nullptr) {
    return nullptr;
  }
  if (const auto* objects = std::get_if<TreeNode::ObjectMap>(&node->data)) {
    for (const auto& [index, descriptor] : *objects) {
      (void)index;
      const auto* value = descriptor->GetValue();
      if (value != nullptr && value->HasObjectId() && value->GetObjectId() == objectId) {
        return node;
      }
    }
  } else if (const auto* scopes = std::get_if<TreeNode::ScopeMap>(&node->data)) {
    for (const auto& [index, inner] : *scopes) {
      (void)index;
      if (inner.count(objectId) != 0) {
        return node;
      }
    }
  }
  for (const auto& child : node->children) {
    TreeNode* found = FindNodeWithObjectIdRecursive(child.get(), objectId);
    if (found != nullptr) {
      return found;
    }
  }
  return nullptr;
}

// For values that cannot be expanded: the node gets no index, so the user cannot select it by
// number. With a null parent the variable is destroyed.
void Tree::AddVariableNode(TreeNode* parent, std::unique_ptr<PropertyDescriptor> variable) {
  if (parent != nullptr) {
    parent->AddChild(std::move(variable));
  }
}

void Tree::AddObjectNode(TreeNode* parent, std::unique_ptr<PropertyDescriptor> variable) {
  if (parent == nullptr) {
    return;
  }
  TreeNode::ObjectMap objects;
  // The index is the number the user sees and the key that FindObjectByIndex looks for; it moves
  // on only once the node has been added.
  objects.emplace(index_, std::move(variable));
  parent->AddChild(std::move(objects));
  index_++;
}

TreeNode* Tree::FindNodeWithInnerKeyZero(TreeNode* node) const {
  if (node == nullptr) {
    return nullptr;
  }
  if (const auto* scopes = std::get_if<TreeNode::ScopeMap>(&node->data)) {
    for (const auto& [index, inner] : *scopes) {
      (void)index;
      // Negative ids pass the test as well as 0. The Tree constructor stores one object id per
      // scope, so the first key is the only one there.
      if (!inner.empty() && inner.begin()->first <= 0) {
        return node;
      }
    }
  }
  for (const auto& child : node->children) {
    TreeNode* found = FindNodeWithInnerKeyZero(child.get());
    if (found != nullptr) {
      return found;
    }
  }
  return nullptr;
}

// Maps a printed number back to an object id. The result 0 stands for an unknown index as well as
// for an object without an id.
int32_t Tree::FindObjectByIndex(int32_t index) const {
  const TreeNode* node = FindObjectByIndexRecursive(root_.get(), index);
  if (node == nullptr) {
    return 0;
  }
  if (const auto* objects = std::get_if<TreeNode::ObjectMap>(&node->data)) {
    const auto* value = objects->at(index)->GetValue();
    return value != nullptr && value->HasObjectId() ? value->GetObjectId() : 0;
  }
  // The search returns only object nodes and scope nodes, so std::get cannot throw here. It also
  // skips scopes with an empty inner map, which makes begin() valid to read.
  const auto& scopes = std::get<TreeNode::ScopeMap>(node->data);
  return scopes.at(index).begin()->first;
}

const TreeNode* Tree::FindObjectByIndexRecursive(const TreeNode* node, int32_t index) const {
  if (node == nullptr) {
    return nullptr;
  }
  if (const auto* objects = std::get_if<TreeNode::ObjectMap>(&node->data)) {
    if (objects->count(index) != 0) {
      return node;
    }
  } else if (const auto* scopes = std::get_if<TreeNode::ScopeMap>(&node->data)) {
    auto it = scopes->find(index);
    if (it != scopes->end() && !it->second.empty()) {
      return node;
    }
  }
  for (const auto& child : node->children) {
    const TreeNode* found = FindObjectByIndexRecursive(child.get(), index);
    if (found != nullptr) {
      return found;
    }
  }
  return nullptr;
}

// ---- VariableManager ----

VariableManager::VariableManager(uint32_t sessionId) : sessionId_(sessionId), variableInfo_(ScopeChainInfo(), 0) {}

// Copies the two sizes out of the argument; a null argument keeps the previous figures.
void VariableManager::SetHeapUsageInfo(std::unique_ptr<GetHeapUsageReturns> heapUsageReturns) {
  if (heapUsageReturns != nullptr) {
    heapUsageInfo_ = GetHeapUsageReturns(heapUsageReturns->GetUsedSize(), heapUsageReturns->GetTotalSize());
  }
}

void VariableManager::ShowHeapUsageInfo() const {
  std::cout << std::endl;
  std::cout << "UsedSize is: " << heapUsageInfo_.GetUsedSize() << std::endl;
  // With these settings a floating-point size of 1234567 prints in full rather than as
  // 1.23457e+06. They stay in force on std::cout after this call.
  std::cout << std::fixed << std::setprecision(0);
  std::cout << "TotalSize is: " << heapUsageInfo_.GetTotalSize() << std::endl;
}

void VariableManager::InitializeTree(const ScopeChainInfo& scopeInfo, int32_t callFrameId) {
  // Assigning the new tree destroys the old nodes, so a TreeNode pointer obtained earlier must not
  // be used afterwards.
  variableInfo_ = Tree(scopeInfo, callFrameId);
}

void VariableManager::AddVariableInfo(TreeNode* parentNode, std::unique_ptr<PropertyDescriptor> variableInfo) {
  if (parentNode == nullptr || variableInfo == nullptr) {
    return;
  }
  // An object id means the value can be expanded, so it becomes a numbered object node; everything
  // else becomes a plain variable. value points into the descriptor and is not used after the
  // move.
  const auto* value = variableInfo->GetValue();
  if (value != nullptr && value->HasObjectId()) {
    variableInfo_.AddObjectNode(parentNode, std::move(variableInfo));
  } else {
    variableInfo_.AddVariableNode(parentNode, std::move(variableInfo));
  }
}

// ---- WatchManager ----

void WatchManager::SendRequestWatch(int index, const std::string& callFrameId) {
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr || index < 0 || index >= GetWatchInfoSize()) {
    return;
  }
  uint32_t id = session->GetMessageId();
  // The reply carries just the id, and this entry leads back to the expression whose text is
  // printed.
  watchInfoMap_[static_cast<int>(id)] = index;
  auto params = PtJson::CreateObject();
  params->Add("callFrameId", callFrameId.c_str());
  params->Add("expression", watchInfoList_[index].c_str());
  params->Add("objectGroup", "watch-group");
  params->Add("includeCommandLineAPI", false);
  params->Add("silent", true);
  params->Add("returnByValue", false);
  params->Add("generatePreview", false);
  params->Add("throwOnSideEffect", false);
  // Only requests that were really sent are counted, because an unsent one would never bring a
  // reply to lower the count.
  if (SendRequest(*session, id, "Debugger.evaluateOnCallFrame", params, DEBUGGER_DOMAIN)) {
    requestCount_++;
  }
}

// Second step for a watch that evaluated to an object. The same expression index is stored under
// the new id, so the properties print under the expression's text. The caller raises requestCount_
// for this request.
void WatchManager::GetPropertiesCommand(int index, const std::string& objectId) {
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr) {
    return;
  }
  uint32_t id = session->GetMessageId();
  watchInfoMap_[static_cast<int>(id)] = index;
  // Recorded under "Debugger" so the reply comes back through handleResponse.
  SendRequest(*session, id, "Runtime.getProperties", PropertiesParams(objectId, false, true), DEBUGGER_DOMAIN);
}

void WatchManager::RequestWatchInfo(const std::unique_ptr<PtJson>& json) {
  if (json == nullptr || json->GetString("callFrameId", &callFrameId_) != Result::SUCCESS) {
    LOGE("lumodb: find callFrameId error");
    return;
  }
  for (int i = 0; i < GetWatchInfoSize(); i++) {
    SendRequestWatch(i, callFrameId_);
  }
}

// Handles both kinds of watch reply. An evaluation has an object at result.result and goes to
// ShowWatchResult; a properties reply has an array there, so the object lookup fails and
// ShowWatchResult2 prints it and does its own counting.
bool WatchManager::HandleWatchResult(const std::unique_ptr<PtJson>& json, int id) {
  std::unique_ptr<PtJson> result;
  if (json == nullptr || json->GetObject("result", &result) != Result::SUCCESS) {
    LOGE("json parse result error");
    return false;
  }
  std::unique_ptr<PtJson> value;
  if (result->GetObject("result", &value) != Result::SUCCESS) {
    ShowWatchResult2(id, json);
    LOGE("json parse result error");
    return false;
  }
  if (!ShowWatchResult(value, id)) {
    return false;
  }
  // With one watch that is an object, the count goes from 1 to 2 when its properties are requested
  // and back to 1 here; the properties reply then brings it to 0 and the prompt appears. A plain
  // value goes straight from 1 to 0.
  requestCount_--;
  if (requestCount_ == 0) {
    std::cout << ">>> ";
    std::cout.flush();
    isShowWatchInfo_ = true;
  }
  return true;
}

bool WatchManager::ShowWatchResult(const std::unique_ptr<PtJson>& result, int id) {
  std::string type;
  if (result->GetString("type", &type) != Result::SUCCESS) {
    LOGE("json parse type error");
    return false;
  }
  // The heading belongs above the first answer only: the count still equals the number of watches,
  // and the flag then stays false until the count is back at 0.
  if (requestCount_ == GetWatchInfoSize() && isShowWatchInfo_) {
    std::cout << "watch info :" << std::endl;
    isShowWatchInfo_ = false;
  }
  auto it = watchInfoMap_.find(id);
  if (it == watchInfoMap_.end() || it->second < 0 || it->second >= GetWatchInfoSize()) {
    return false;
  }
  int index = it->second;
  if (type == "object") {
    std::string objectId;
    if (result->GetString("objectId", &objectId) != Result::SUCCESS) {
      LOGE("json parse object error");
      return false;
    }
    GetPropertiesCommand(index, objectId);
    // Offsets the decrement in HandleWatchResult, so the prompt waits for the properties too.
    requestCount_++;
  } else if (type == "undefined") {
    std::cout << "    " << watchInfoList_[index] << " = undefined" << std::endl;
  } else {
    std::string description;
    // Values other than objects and undefined print by their description, so a reply without one
    // prints nothing.
    if (result->GetString("description", &description) != Result::SUCCESS) {
      LOGE("json parse description error");
      return false;
    }
    std::cout << "    " << watchInfoList_[index] << " = " << description << std::endl;
  }
  watchInfoMap_.erase(id);
  isDebug_ = true;
  return true;
}

bool WatchManager::ShowWatchResult2(const int& id, const std::unique_ptr<PtJson>& json) {
  std::unique_ptr<PtJson> result;
  std::unique_ptr<PtJson> properties;
  if (json->GetObject("result", &result) != Result::SUCCESS ||
      result->GetArray("result", &properties) != Result::SUCCESS) {
    LOGE("json parse result error");
    return false;
  }
  // The index is checked against the present list, since the list may have become shorter after
  // the request was sent.
  auto it = watchInfoMap_.find(id);
  if (it == watchInfoMap_.end() || it->second < 0 || it->second >= GetWatchInfoSize()) {
    return false;
  }
  std::cout << "    " << watchInfoList_[it->second] << " = { ";
  OutputWatchResult(properties);
  std::cout << " }" << std::endl;
  requestCount_--;
  if (requestCount_ == 0) {
    std::cout << ">>> ";
    std::cout.flush();
    isShowWatchInfo_ = true;
  }
  isDebug_ = true;
  // Erased last, because the iterator supplies the expression index for the line above.
  watchInfoMap_.erase(it);
  return true;
}

// Prints "name = description" pairs on one line between the braces the caller writes. A property
// without a name, a value object or a description is logged and left out, and the loop goes on
// with the next one.
void WatchManager::OutputWatchResult(const std::unique_ptr<PtJson>& watchResult) const {
  int size = watchResult->GetSize();
  for (int i = 0; i < size; i++) {
    std::unique_ptr<PtJson> element = watchResult->Get(i);
    std::string name;
    std::unique_ptr<PtJson> value;
    std::string description;
    if (element == nullptr || element->GetString("name", &name) != Result::SUCCESS) {
      LOGE("json parse name error");
      continue;
    }
    if (element->GetObject("value", &value) != Result::SUCCESS) {
      LOGE("json parse value error");
      continue;
    }
    if (value->GetString("description", &description) != Result::SUCCESS) {
      LOGE("json parse description error");
      continue;
    }
    std::cout << name << " = " << description;
    if (i < size - 1) {
      std::cout << ", ";
    }
  }
}

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
