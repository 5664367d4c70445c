// JSON trees of the script runtime's debugger protocol, over cJSON.
// Stringify is compact, keeps members in insertion order and prints
// integral numbers without a fraction.
#ifndef QOLMA_TOOLING_PT_JSON_H
#define QOLMA_TOOLING_PT_JSON_H

#include <cstdint>
#include <memory>
#include <string>

struct cJSON;

namespace qolma {
namespace ecmascript {
namespace tooling {

enum class Result : uint8_t { SUCCESS = 0, NOT_EXIST, TYPE_ERROR };

// A handle to one node. Roots (from Parse or CreateObject) own their tree
// and free it when destroyed unless ReleaseRoot ran first; handles from
// GetObject, GetArray and Get never free anything and must not outlive
// their root.
class PtJson {
 public:
  PtJson(cJSON* node, bool root) : node_(node), root_(root) {}
  ~PtJson();
  PtJson(const PtJson&) = delete;
  PtJson& operator=(const PtJson&) = delete;

  // Null when the text is not JSON.
  static std::unique_ptr<PtJson> Parse(const std::string& text);
  static std::unique_ptr<PtJson> CreateObject();
  static std::unique_ptr<PtJson> CreateArray();

  bool IsObject() const;
  bool IsArray() const;

  // Appends a member. Adding a root PtJson moves its tree into this object;
  // the root then no longer owns it. Returns false when this is not an
  // object or the value could not be made.
  bool Add(const char* key, int value);
  bool Add(const char* key, unsigned int value);
  bool Add(const char* key, double value);
  bool Add(const char* key, bool value);
  bool Add(const char* key, const char* value);
  bool Add(const char* key, const std::string& value) { return Add(key, value.c_str()); }
  bool Add(const char* key, const std::unique_ptr<PtJson>& value);
  // Appends an element to an array (moves a root's tree as Add does).
  bool Push(const std::unique_ptr<PtJson>& value);

  // Compact JSON text; empty when the node is gone.
  std::string Stringify() const;

  // SUCCESS when the member exists with that type; the out-parameter is
  // untouched otherwise. GetInt refuses numbers that are not integral or do
  // not fit an int; GetDouble takes any number.
  Result GetInt(const char* key, int* out) const;
  Result GetDouble(const char* key, double* out) const;
  Result GetBool(const char* key, bool* out) const;
  Result GetString(const char* key, std::string* out) const;
  Result GetObject(const char* key, std::unique_ptr<PtJson>* out) const;
  Result GetArray(const char* key, std::unique_ptr<PtJson>* out) const;
  bool Contains(const char* key) const;

  // Element count of an array (0 for anything else) and element i (null when
  // out of range).
  int GetSize() const;
  std::unique_ptr<PtJson> Get(int index) const;

  // Value accessors of this node itself.
  bool IsString() const;
  bool IsNumber() const;
  std::string GetStringValue() const;

  // Frees the whole tree of a root; harmless on other handles and twice.
  void ReleaseRoot();

 private:
  cJSON* Member(const char* key) const;
  bool AddItem(const char* key, cJSON* item);

  cJSON* node_;
  bool root_;
};

}  // namespace tooling
}  // namespace ecmascript
}  // namespace qolma

#endif  // QOLMA_TOOLING_PT_JSON_H
