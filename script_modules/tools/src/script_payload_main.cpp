// script_payload: writes the bytecode payload of a module shell from its
// script. The functions come from script_modules::FindScriptFunctions; each
// becomes a method of "L_GLOBAL;" with a code record that only returns.
//
//   script_payload --source=PATH [--export=LOCAL=EXPORT]... [--list] SCRIPT OUT
//
// PATH names the module record's field (the script's path in the tree).
// Without --export the module exports "default" from "*default*".
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "qexo/writer.h"
#include "script_modules/script_functions.h"

namespace {

constexpr uint8_t RETURN_UNDEFINED = 0x64;

int Usage()
{
    std::cerr << "usage: script_payload --source=PATH [--export=LOCAL=EXPORT]... [--list] SCRIPT OUT\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    qexo::ScriptModuleSpec spec;
    spec.exports.clear();
    bool list = false;
    std::string script;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--source=", 0) == 0) {
            spec.source_path = arg.substr(9);
        } else if (arg.rfind("--export=", 0) == 0) {
            std::string pair = arg.substr(9);
            size_t equal = pair.rfind('=');
            if (equal == std::string::npos || equal == 0 || equal + 1 == pair.size()) {
                std::cerr << "script_payload: bad --export " << pair << " (LOCAL=EXPORT)\n";
                return 2;
            }
            spec.exports.push_back({pair.substr(0, equal), pair.substr(equal + 1)});
        } else if (arg == "--list") {
            list = true;
        } else if (script.empty()) {
            script = arg;
        } else if (out.empty()) {
            out = arg;
        } else {
            return Usage();
        }
    }
    if (script.empty() || out.empty() || spec.source_path.empty()) {
        return Usage();
    }
    if (spec.exports.empty()) {
        spec.exports.push_back({"*default*", "default"});
    }

    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::cerr << "script_payload: " << script << ": cannot read\n";
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    script_modules::FunctionList functions = script_modules::FindScriptFunctions(source);
    if (!functions.ok) {
        std::cerr << "script_payload: " << script << ": " << functions.error << "\n";
        return 1;
    }
    for (const auto& name : functions.names) {
        qexo::CodeSpec code;
        code.instructions = {RETURN_UNDEFINED};
        spec.functions.push_back({name, code});
        if (list) {
            std::cout << name << "\n";
        }
    }
    qexo::Image image;
    if (!qexo::BuildScriptModule(spec, &image)) {
        std::cerr << "script_payload: " << script << ": the payload cannot be laid out\n";
        return 1;
    }
    if (!image.WriteTo(out)) {
        std::cerr << "script_payload: " << out << ": cannot write\n";
        return 1;
    }
    return 0;
}
