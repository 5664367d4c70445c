/*
 * Checks the JSON wrapper and the protocol types built on it, using literal texts and no debugger
 * connection. The first two tests cover writing, reading and ownership in PtJson; the last feeds
 * parsed JSON to the Create functions and checks both what they keep and what they refuse.
 */
#include <gtest/gtest.h>

#include "tooling/pt_json.h"
#include "tooling/pt_types.h"

using namespace qolma::ecmascript::tooling;

TEST(PtJsonTest, StringifyIsCompactInInsertionOrder) {
  auto request = PtJson::CreateObject();
  auto params = PtJson::CreateObject();
  params->Add("columnNumber", 0);
  params->Add("lineNumber", 4);
  params->Add("url", "test.js");
  params->Add("flag", false);
  // The u suffix selects the unsigned overload.
  request->Add("id", 7u);
  request->Add("method", "Debugger.setBreakpointByUrl");
  // This moves the params tree into request, so members are added to params beforehand and params
  // is no longer its owner afterwards.
  request->Add("params", params);
  EXPECT_EQ(request->Stringify(),
            "{\"id\":7,\"method\":\"Debugger.setBreakpointByUrl\",\"params\":"
            "{\"columnNumber\":0,\"lineNumber\":4,\"url\":\"test.js\",\"flag\":false}}");
  // The params tree now belongs to the request; destroying both must not
  // free it twice (ASan checks).
  auto big = PtJson::CreateObject();
  // This is the largest 32-bit unsigned value; passing through int on the way would change it.
  big->Add("id", 4294967295u);
  EXPECT_EQ(big->Stringify(), "{\"id\":4294967295}");
}

TEST(PtJsonTest, GettersCheckPresenceAndType) {
  auto json = PtJson::Parse(R"({"i":3,"f":1.5,"s":"x","o":{"k":1},"a":[1,2],"b":true})");
  ASSERT_NE(json, nullptr);
  // Starts at a value the JSON does not contain, so the 3 checked below must come from GetInt.
  int i = -1;
  EXPECT_EQ(json->GetInt("i", &i), Result::SUCCESS);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(json->GetInt("f", &i), Result::TYPE_ERROR);
  EXPECT_EQ(json->GetInt("s", &i), Result::TYPE_ERROR);
  EXPECT_EQ(json->GetInt("none", &i), Result::NOT_EXIST);
  // The three failed reads above must not have overwritten the earlier result.
  EXPECT_EQ(i, 3);
  std::string s;
  EXPECT_EQ(json->GetString("i", &s), Result::TYPE_ERROR);
  std::unique_ptr<PtJson> object;
  EXPECT_EQ(json->GetObject("a", &object), Result::TYPE_ERROR);
  EXPECT_EQ(json->GetObject("o", &object), Result::SUCCESS);
  std::unique_ptr<PtJson> array;
  ASSERT_EQ(json->GetArray("a", &array), Result::SUCCESS);
  EXPECT_EQ(array->GetSize(), 2);
  // Index 1 is the last of two elements; 2 and -1 probe just past the end and below the start.
  EXPECT_NE(array->Get(1), nullptr);
  EXPECT_EQ(array->Get(2), nullptr);
  EXPECT_EQ(array->Get(-1), nullptr);
  EXPECT_EQ(PtJson::Parse("{"), nullptr);
  // An array is a valid root, so Parse succeeds and it is left to IsObject to tell the difference.
  auto notObject = PtJson::Parse("[1]");
  ASSERT_NE(notObject, nullptr);
  EXPECT_FALSE(notObject->IsObject());
  notObject->ReleaseRoot();
  // The repeated call must not free the tree again, nor may the destructor that follows.
  notObject->ReleaseRoot();
}

TEST(PtTypesTest, CreateReadsWhatTheClientNeedsAndRefusesBadShapes) {
  // The second scope has no "object" and must be dropped, which leaves two of the three. The first
  // has the id "0" and the last has none, so the checks below tell a zero id from a missing one.
  auto frameJson = PtJson::Parse(
      R"({"callFrameId":"0","functionName":"f","url":"a.js","location":{"scriptId":"3","lineNumber":4},)"
      R"("scopeChain":[{"type":"local","object":{"type":"object","objectId":"0"}},{"type":"x"},)"
      R"({"type":"global","object":{"type":"object"}}]})");
  auto frame = CallFrame::Create(*frameJson);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetCallFrameId(), 0);
  EXPECT_EQ(frame->GetLocation()->GetLine(), 4);
  ASSERT_EQ(frame->GetScopeChain()->size(), 2u);
  EXPECT_TRUE((*frame->GetScopeChain())[0]->GetObject()->HasObjectId());
  EXPECT_FALSE((*frame->GetScopeChain())[1]->GetObject()->HasObjectId());

  // In order, these lack the call frame id, lack the location, have a location without a line
  // number, and are not an object at all.
  for (const char* bad : {"{}", R"({"callFrameId":"0"})", R"({"callFrameId":"0","location":{"scriptId":"1"}})", "[]"}) {
    auto json = PtJson::Parse(bad);
    EXPECT_EQ(CallFrame::Create(*json), nullptr) << bad;
  }
  auto property = PtJson::Parse(R"({"name":"a","value":{"type":"number","description":"42"}})");
  auto descriptor = PropertyDescriptor::Create(*property);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor->GetValue()->GetDescription(), "42");
  // A value that is present but is a bare number rejects the whole descriptor. The temporary from
  // Parse lives until the end of the full expression, so dereferencing it here is valid.
  EXPECT_EQ(PropertyDescriptor::Create(*PtJson::Parse(R"({"name":"a","value":3})")), nullptr);
  // The total is written as an integer and must still be read as a double.
  auto usage = GetHeapUsageReturns::Create(*PtJson::Parse(R"({"usedSize":1.5,"totalSize":4})"));
  ASSERT_NE(usage, nullptr);
  EXPECT_DOUBLE_EQ(usage->GetUsedSize(), 1.5);
  // One of the two sizes alone is not enough.
  EXPECT_EQ(GetHeapUsageReturns::Create(*PtJson::Parse(R"({"usedSize":1})")), nullptr);
}
