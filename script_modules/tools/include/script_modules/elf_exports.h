#ifndef SCRIPT_MODULES_ELF_EXPORTS_H
#define SCRIPT_MODULES_ELF_EXPORTS_H

#include <string>
#include <vector>

namespace script_modules {

// The names of the functions a 64-bit ELF shared library defines in its
// dynamic symbol table (what `nm -D --defined-only` lists as T or W).
// False with a reason in error when the file cannot be read as one.
bool ReadDefinedFunctions(const std::string& path, std::vector<std::string>* names, std::string* error);

}  // namespace script_modules

#endif  // SCRIPT_MODULES_ELF_EXPORTS_H
