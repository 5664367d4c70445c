#include "script_modules/elf_exports.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace script_modules {
namespace {

template <typename T>
bool ReadAt(const std::string& file, uint64_t offset, T* out)
{
    if (offset > file.size() || file.size() - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

}  // namespace

bool ReadDefinedFunctions(const std::string& path, std::vector<std::string>* names, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read";
        return false;
    }
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header;
    if (!ReadAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
        *error = "not a 64-bit ELF file";
        return false;
    }
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!ReadAt(file, header.e_shoff + uint64_t {i} * sizeof(Elf64_Shdr), &section)) {
            *error = "section headers past the end";
            return false;
        }
        if (section.sh_type != SHT_DYNSYM) {
            continue;
        }
        Elf64_Shdr strings;
        if (!ReadAt(file, header.e_shoff + uint64_t {section.sh_link} * sizeof(Elf64_Shdr), &strings) ||
            strings.sh_offset > file.size() || file.size() - strings.sh_offset < strings.sh_size) {
            *error = "dynamic string table past the end";
            return false;
        }
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            if (!ReadAt(file, section.sh_offset + at, &symbol)) {
                *error = "dynamic symbols past the end";
                return false;
            }
            unsigned type = ELF64_ST_TYPE(symbol.st_info);
            unsigned bind = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || type != STT_FUNC || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                symbol.st_name >= strings.sh_size) {
                continue;
            }
            const char* begin = file.data() + strings.sh_offset + symbol.st_name;
            size_t room = strings.sh_size - symbol.st_name;
            names->emplace_back(begin, strnlen(begin, room));
        }
        return true;
    }
    *error = "no dynamic symbol table";
    return false;
}

}  // namespace script_modules
