// shell_dump: opens module shells the way the script engine does and
// prints what each registers and embeds, with a verdict per check.
//
//   shell_dump [--out DIR] SHELL...
//
// The program is the host: it exports napi_module_register and links the
// script engine's native-module registry, so both registration paths land
// here. Output format: script_modules/README.md. Exit status 0 when every
// check passed, 1 when one failed or a shell could not be opened, 2 for bad
// usage.
#include <dlfcn.h>
#include <node_api.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "native_module_manager.h"
#include "script_modules/elf_exports.h"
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

std::string Quoted(const char* text)
{
    return text == nullptr ? "null" : "\"" + std::string(text) + "\"";
}

std::string Pointer(const void* pointer)
{
    if (pointer == nullptr) {
        return "null";
    }
    Dl_info info;
    if (dladdr(pointer, &info) != 0 && info.dli_sname != nullptr) {
        return info.dli_sname;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

std::string Basename(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(".so");
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class Dumper {
public:
    explicit Dumper(std::string out_dir) : out_dir_(std::move(out_dir)) {}

    // Dumps one shell; false when it could not be opened or a check failed.
    bool Dump(const std::string& path)
    {
        ok_ = true;
        size_t napi_before = g_registered.size();
        size_t native_before = MIVO::NativeModuleManager::GetInstance()->Modules().size();
        // Lazy binding: a shell's own dependencies may call Node-API, which
        // this host does not provide; only the registration runs here.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) {
            std::cerr << "shell_dump: " << path << ": cannot open: " << dlerror() << "\n";
            return false;
        }
        std::vector<napi_module*> napi(g_registered.begin() + static_cast<long>(napi_before), g_registered.end());
        std::vector<MIVO::RegisteredNativeModule> all = MIVO::NativeModuleManager::GetInstance()->Modules();
        std::vector<MIVO::RegisteredNativeModule> native(all.begin() + static_cast<long>(native_before), all.end());
        if (napi.size() + native.size() != 1) {
            std::cout << Basename(path) << "\n";
            Check("registration", false, std::to_string(napi.size() + native.size()) + " registrations");
        } else if (!napi.empty()) {
            DumpNapi(handle, path, *napi.front());
        } else {
            DumpPayloads(handle, path, native.front().name, "native-module manager", native.front().fileName,
                         "NativeModule name=" + Quoted(native.front().name.c_str()) +
                             " fileName=" + Quoted(native.front().fileName.c_str()),
                         false);
        }
        dlclose(handle);
        return ok_;
    }

private:
    void Check(const std::string& name, bool ok, const std::string& detail)
    {
        std::cout << "  check " << name << ": " << (ok ? "OK" : "FAILED (" + detail + ")") << "\n";
        ok_ = ok_ && ok;
    }

    void DumpNapi(void* handle, const std::string& path, const napi_module& record)
    {
        bool reserved_null = true;
        for (void* slot : record.reserved) {
            reserved_null = reserved_null && slot == nullptr;
        }
        std::string line = "napi_module nm_version=" + std::to_string(record.nm_version) +
                           " nm_flags=" + std::to_string(record.nm_flags) +
                           " nm_filename=" + Quoted(record.nm_filename) +
                           " nm_register_func=" + Pointer(reinterpret_cast<const void*>(record.nm_register_func)) +
                           " nm_modname=" + Quoted(record.nm_modname) + " nm_priv=" + Pointer(record.nm_priv) +
                           " reserved=" + (reserved_null ? "null" : "set");
        DumpPayloads(handle, path, record.nm_modname != nullptr ? record.nm_modname : "", "Node-API",
                     record.nm_filename != nullptr ? record.nm_filename : "", line, record.nm_register_func != nullptr);
    }

    // The getters named after the module, else the ones the shell exports.
    bool FindGetters(void* handle, const std::string& path, const std::string& module, Getter* js, Getter* qexo,
                     std::string* names)
    {
        std::string symbol = module;
        for (char& c : symbol) {
            c = c == '.' ? '_' : c;
        }
        std::string js_name = "NAPI_" + symbol + "_GetJSCode";
        std::string qexo_name = "NAPI_" + symbol + "_GetQEXOCode";
        *js = reinterpret_cast<Getter>(dlsym(handle, js_name.c_str()));
        *qexo = reinterpret_cast<Getter>(dlsym(handle, qexo_name.c_str()));
        if (*js != nullptr && *qexo != nullptr) {
            *names = js_name + " " + qexo_name;
            return true;
        }
        // A bytecode-only shell exports the bytecode getter alone.
        if (*qexo != nullptr && *js == nullptr) {
            *names = qexo_name;
            return true;
        }
        std::vector<std::string> exported;
        std::string error;
        if (!script_modules::ReadDefinedFunctions(path, &exported, &error)) {
            std::cerr << "shell_dump: " << path << ": export table: " << error << "\n";
            return false;
        }
        *js = nullptr;
        *qexo = nullptr;
        for (const auto& name : exported) {
            if (name.rfind("NAPI_", 0) == 0 && EndsWith(name, "_GetJSCode") && *js == nullptr) {
                *js = reinterpret_cast<Getter>(dlsym(handle, name.c_str()));
                js_name = name;
            } else if (name.rfind("NAPI_", 0) == 0 && EndsWith(name, "_GetQEXOCode") && *qexo == nullptr) {
                *qexo = reinterpret_cast<Getter>(dlsym(handle, name.c_str()));
                qexo_name = name;
            }
        }
        if (*qexo == nullptr) {
            return false;
        }
        std::cout << "  note: getters taken from the export table, not named after the module\n";
        *names = *js != nullptr ? js_name + " " + qexo_name : qexo_name;
        return true;
    }

    void DumpPayloads(void* handle, const std::string& path, const std::string& module,
                      const std::string& registration, const std::string& file_name, const std::string& record,
                      bool has_register_func)
    {
        Getter js = nullptr;
        Getter qexo = nullptr;
        std::string getter_names;
        bool found = FindGetters(handle, path, module, &js, &qexo, &getter_names);
        const char* js_start = nullptr;
        const char* qexo_start = nullptr;
        int32_t js_length = -1;
        int32_t qexo_length = -1;
        bool bytecode_only = found && js == nullptr;
        if (found) {
            if (!bytecode_only) {
                js(&js_start, &js_length);
            }
            qexo(&qexo_start, &qexo_length);
        }
        std::cout << Basename(path) << " | " << module << " | " << registration << " | " << file_name << " | "
                  << (found ? std::to_string(qexo_length) : "-") << " | "
                  << (found && !bytecode_only ? std::to_string(js_length) : "-") << "\n";
        std::cout << "  record: " << record << "\n";
        if (!found) {
            // A shell whose register function builds the module embeds none.
            std::cout << "  getters: none\n";
            if (!has_register_func) {
                Check("getters", false, "no code getters and no register function");
            }
            return;
        }
        std::cout << "  getters: " << getter_names << "\n";
        if (bytecode_only) {
            DumpBytecode(module, qexo, qexo_start, qexo_length);
            return;
        }
        Check("lengths", Lengths(js, js_start, js_length) && Lengths(qexo, qexo_start, qexo_length),
              "the getters disagree between calls");
        if (qexo_length < 0 || js_length < 0 || qexo_start == nullptr || js_start == nullptr) {
            Check("payloads", false, "no start or a negative length");
            return;
        }
        auto bytecode = reinterpret_cast<const uint8_t*>(qexo_start);
        script_modules::PayloadReport report = script_modules::ReadPayload(bytecode, static_cast<size_t>(qexo_length));
        std::cout << "  source path: " << Quoted(report.source_path.empty() ? nullptr : report.source_path.c_str())
                  << "\n  exports:";
        for (const auto& [local, exported] : report.exports) {
            std::cout << " " << exported << " from " << local;
        }
        std::cout << "\n";
        for (const auto& check : report.checks) {
            Check(check.name, check.ok, check.detail);
        }
        Check("script position", js_start == qexo_start + qexo_length, "the script is not right behind the bytecode");
        std::string head(js_start, static_cast<size_t>(std::min(js_length, 2)));
        Check("script comment", head == "/*" || head == "//", "the script does not begin with a comment");
        if (!out_dir_.empty()) {
            Write(out_dir_ + "/" + module + ".qexo", qexo_start, qexo_length);
            Write(out_dir_ + "/" + module + ".js", js_start, js_length);
        }
    }

    // A shell without a script: the bytecode getter and the payload's checks.
    void DumpBytecode(const std::string& module, Getter qexo, const char* start, int32_t length)
    {
        // The start alone must come out the same; the length alone is either
        // stored or, by a getter that needs the start, left untouched.
        const char* start_only = nullptr;
        constexpr int32_t UNTOUCHED = -7;
        int32_t length_only = UNTOUCHED;
        qexo(&start_only, nullptr);
        qexo(nullptr, &length_only);
        qexo(nullptr, nullptr);
        bool stored = length_only == length;
        Check("lengths", start_only == start && (stored || length_only == UNTOUCHED),
              "the getter disagrees between calls");
        std::cout << "  length without start: " << (stored ? "stored" : "untouched") << "\n";
        if (length < 0 || start == nullptr) {
            Check("payloads", false, "no start or a negative length");
            return;
        }
        auto bytecode = reinterpret_cast<const uint8_t*>(start);
        script_modules::PayloadReport report = script_modules::ReadPayload(bytecode, static_cast<size_t>(length));
        std::cout << "  source path: " << Quoted(report.source_path.empty() ? nullptr : report.source_path.c_str())
                  << "\n  exports:";
        for (const auto& [local, exported] : report.exports) {
            std::cout << " " << exported << " from " << local;
        }
        std::cout << "\n";
        for (const auto& check : report.checks) {
            Check(check.name, check.ok, check.detail);
        }
        if (!out_dir_.empty()) {
            Write(out_dir_ + "/" + module + ".qexo", start, length);
        }
    }

    // Each out-parameter on its own gives what both together give.
    static bool Lengths(Getter getter, const char* start, int32_t length)
    {
        const char* start_only = nullptr;
        int32_t length_only = -1;
        getter(&start_only, nullptr);
        getter(nullptr, &length_only);
        getter(nullptr, nullptr);
        return start_only == start && length_only == length;
    }

    void Write(const std::string& file, const char* data, int32_t length)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(data, length);
        if (!out) {
            std::cerr << "shell_dump: " << file << ": cannot write\n";
            ok_ = false;
        }
    }

    std::string out_dir_;
    bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string out_dir;
    std::vector<std::string> shells;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out_dir = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            shells.clear();
            break;
        } else {
            shells.push_back(arg);
        }
    }
    if (shells.empty()) {
        std::cerr << "usage: shell_dump [--out DIR] SHELL...\n";
        return 2;
    }
    Dumper dumper(out_dir);
    size_t failed = 0;
    for (const auto& shell : shells) {
        failed += dumper.Dump(shell) ? 0 : 1;
    }
    std::cout << "native-module registry:\n";
    for (const auto& module : MIVO::NativeModuleManager::GetInstance()->Modules()) {
        std::cout << "  " << module.name << " " << module.fileName << "\n";
    }
    std::cout << shells.size() << " shells, " << failed << " with failures\n";
    return failed == 0 ? 0 : 1;
}
