// ELF files of traced processes are outside input: parse arbitrary bytes as
// a file, take its symbol tables and look a symbol up.
#include <cstdint>
#include <cstdio>
#include <string>

#include "bpf_controller.h"
#include "mivo_testing/temp_dir.h"
#include "symbol_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Removed with its directory at exit.
    static const MIVO::testing::TempDir dir("vuebpf_elf_fuzz");
    static const std::string path = dir.File("input.elf");
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);
    MIVO::Developtools::Vuebpf::ElfSymbolInfo info;
    MIVO::Developtools::Vuebpf::ElfSymbolInfo::ElfSymbolTable table;
    if (info.GetSymbolTable(path, table)) {
        volatile uint8_t sink = 0;
        for (uint8_t b : table.strTable_) {
            sink ^= b;
        }
        for (uint8_t b : table.symTable_) {
            sink ^= b;
        }
    }
    (void)BPFController::GetSymOffset(path, "dlopen");
    return 0;
}
