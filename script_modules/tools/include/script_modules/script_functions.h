#ifndef SCRIPT_MODULES_SCRIPT_FUNCTIONS_H
#define SCRIPT_MODULES_SCRIPT_FUNCTIONS_H

#include <string>
#include <string_view>
#include <vector>

namespace script_modules {

// The functions of a module script, found by the rule in
// script_modules/README.md: top-level function and class declarations, then
// each class's methods, getters and setters (static ones too), in source
// order. Names are "f" for a function, "C" for a class (its constructor),
// "C.m", "C.get m", "C.set m" and "C.static m" for members.
struct FunctionList {
    bool ok = false;
    std::string error;  // "line N: ..." when ok is false
    std::vector<std::string> names;
};
FunctionList FindScriptFunctions(std::string_view source);

}  // namespace script_modules

#endif  // SCRIPT_MODULES_SCRIPT_FUNCTIONS_H
