// The built shells, loaded by this test as their host: what each registers
// and what its getters hand out.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <node_api.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "native_module_manager.h"
#include "script_modules/payload_reader.h"

namespace {

std::vector<napi_module*> g_registered;

}  // namespace

extern "C" __attribute__((visibility("default"))) void napi_module_register(napi_module* module)
{
    g_registered.push_back(module);
}

namespace {

using Getter = void (*)(const char** buf, int32_t* length);

struct Row {
    std::string library;  // the built file
    std::string module;
    std::string registration;  // NAPI or NATIVE
    std::string file_name;
    std::string script;  // the script in the tree
};

std::vector<Row> Rows()
{
    std::ifstream in(MODULE_SHELL_LIST);
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '|')) {
            fields.push_back(field);
        }
        if (fields.size() == 5) {
            rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
        }
    }
    return rows;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Symbol(const std::string& module, const char* suffix)
{
    std::string name = "NAPI_" + module + suffix;
    for (char& c : name) {
        c = c == '.' ? '_' : c;
    }
    return name;
}

// One loaded shell and what its constructor registered.
class LoadedShell {
public:
    explicit LoadedShell(const std::string& path)
    {
        size_t napi_before = g_registered.size();
        size_t native_before = MIVO::NativeModuleManager::GetInstance()->Modules().size();
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        napi_.assign(g_registered.begin() + static_cast<long>(napi_before), g_registered.end());
        auto all = MIVO::NativeModuleManager::GetInstance()->Modules();
        native_.assign(all.begin() + static_cast<long>(native_before), all.end());
    }
    ~LoadedShell()
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    LoadedShell(const LoadedShell&) = delete;
    LoadedShell& operator=(const LoadedShell&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    Getter Find(const std::string& name) const { return reinterpret_cast<Getter>(dlsym(handle_, name.c_str())); }
    const std::vector<napi_module*>& Napi() const { return napi_; }
    const std::vector<MIVO::RegisteredNativeModule>& Native() const { return native_; }

private:
    void* handle_ = nullptr;
    std::vector<napi_module*> napi_;
    std::vector<MIVO::RegisteredNativeModule> native_;
};

TEST(ModuleShellTest, EveryShellRegistersItsRowAndEmbedsItsScript)
{
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 31U);
    size_t native = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.module);
        LoadedShell shell(row.library);
        ASSERT_TRUE(shell.Loaded()) << dlerror();
        if (row.registration == "NAPI") {
            ASSERT_EQ(shell.Napi().size(), 1U);
            EXPECT_TRUE(shell.Native().empty());
            const napi_module& record = *shell.Napi().front();
            EXPECT_EQ(record.nm_version, 0);
            EXPECT_EQ(record.nm_flags, 0U);
            EXPECT_STREQ(record.nm_filename, row.file_name.c_str());
            EXPECT_EQ(record.nm_register_func, nullptr);
            EXPECT_STREQ(record.nm_modname, row.module.c_str());
            EXPECT_EQ(record.nm_priv, nullptr);
            for (void* slot : record.reserved) {
                EXPECT_EQ(slot, nullptr);
            }
        } else {
            ++native;
            EXPECT_TRUE(shell.Napi().empty());
            ASSERT_EQ(shell.Native().size(), 1U);
            // The record lived in the constructor's frame; these are copies.
            EXPECT_EQ(shell.Native().front().name, row.module);
            EXPECT_EQ(shell.Native().front().fileName, row.file_name);
        }

        Getter js = shell.Find(Symbol(row.module, "_GetJSCode"));
        Getter qexo = shell.Find(Symbol(row.module, "_GetQEXOCode"));
        ASSERT_NE(js, nullptr);
        ASSERT_NE(qexo, nullptr);
        const char* start = nullptr;
        int32_t length = -1;
        js(&start, &length);
        EXPECT_EQ(std::string(start, static_cast<size_t>(length)), ReadFile(row.script));
        qexo(&start, &length);
        auto report = script_modules::ReadPayload(reinterpret_cast<const uint8_t*>(start), static_cast<size_t>(length));
        EXPECT_TRUE(report.ok);
        EXPECT_EQ(report.source_path.substr(report.source_path.rfind('/') + 1),
                  row.script.substr(row.script.rfind('/') + 1));
    }
    EXPECT_EQ(native, 3U);
}

TEST(ModuleShellTest, AbilityContextGetterWritesEachOutParameterOnItsOwn)
{
    const Row* row = nullptr;
    std::vector<Row> rows = Rows();
    for (const Row& candidate : rows) {
        row = candidate.module == "application.AbilityContext" ? &candidate : row;
    }
    ASSERT_NE(row, nullptr);
    LoadedShell shell(row->library);
    Getter js = shell.Find("NAPI_application_AbilityContext_GetJSCode");
    ASSERT_NE(js, nullptr);
    const char* start = nullptr;
    int32_t length = 0;
    js(&start, &length);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(static_cast<size_t>(length), ReadFile(row->script).size());

    const char sentinel_text[] = "untouched";
    const int32_t sentinel_length = -7;
    struct Case {
        const char* what;
        bool pass_buf;
        bool pass_length;
    };
    const Case cases[] = {
        {"both", true, true},
        {"null length", true, false},
        {"null buffer", false, true},
        {"both null", false, false},
    };
    for (const auto& c : cases) {
        const char* buf = sentinel_text;
        int32_t len = sentinel_length;
        js(c.pass_buf ? &buf : nullptr, c.pass_length ? &len : nullptr);
        EXPECT_EQ(buf, c.pass_buf ? start : sentinel_text) << c.what;
        EXPECT_EQ(len, c.pass_length ? length : sentinel_length) << c.what;
    }
}

TEST(ModuleShellTest, StagePairRegistersTwoModulesWithIdenticalCode)
{
    std::vector<Row> rows = Rows();
    std::vector<const Row*> pair;
    for (const Row& row : rows) {
        if (row.module == "app.ability.AbilityStage" || row.module == "application.AbilityStage") {
            pair.push_back(&row);
        }
    }
    ASSERT_EQ(pair.size(), 2U);
    LoadedShell first(pair[0]->library);
    LoadedShell second(pair[1]->library);
    ASSERT_EQ(first.Napi().size(), 1U);
    ASSERT_EQ(second.Napi().size(), 1U);
    EXPECT_STRNE(first.Napi().front()->nm_modname, second.Napi().front()->nm_modname);
    for (const char* suffix : {"_GetJSCode", "_GetQEXOCode"}) {
        const char* a = nullptr;
        const char* b = nullptr;
        int32_t a_length = 0;
        int32_t b_length = 0;
        first.Find(Symbol(pair[0]->module, suffix))(&a, &a_length);
        second.Find(Symbol(pair[1]->module, suffix))(&b, &b_length);
        EXPECT_NE(a, b) << suffix;  // two libraries, two copies
        ASSERT_EQ(a_length, b_length) << suffix;
        EXPECT_EQ(std::memcmp(a, b, static_cast<size_t>(a_length)), 0) << suffix;
    }
}

}  // namespace
