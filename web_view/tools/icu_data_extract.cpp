// icu_data_extract LIBRARY SYMBOL OUT: writes the bytes of a data symbol of
// a shared library (its size from the dynamic symbol table) to OUT. Used at
// build time to take ICU's common data out of Debian's libicudata.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: icu_data_extract LIBRARY SYMBOL OUT\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    void* data = library ? dlsym(library, argv[2]) : nullptr;
    Dl_info info;
    void* entry = nullptr;
    if (data && !dladdr1(data, &info, &entry, RTLD_DL_SYMENT)) entry = nullptr;
    const ElfW(Sym)* symbol = static_cast<const ElfW(Sym)*>(entry);
    if (!symbol || symbol->st_size == 0) {
        std::fprintf(stderr, "icu_data_extract: no symbol %s in %s\n", argv[2], argv[1]);
        return 1;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(data, 1, symbol->st_size, out) != symbol->st_size || std::fclose(out) != 0) {
        std::fprintf(stderr, "icu_data_extract: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
