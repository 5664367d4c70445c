// Raw material for symbolising: the kernel's text symbols, the file-backed
// mappings of a process and the symbol tables of ELF files.
#ifndef VUEBPF_SYMBOL_INFO_H
#define VUEBPF_SYMBOL_INFO_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
class KernelSymbolInfo {
public:
    struct SymbolItem {
        uint64_t value_ {0};
        uint32_t size_ {0};
        std::string name_;
        char type_ {0};
    };
    // Payload of the KERNEL_SYM record from /proc/kallsyms; returns its size.
    static uint32_t GetSymbolData(std::vector<uint8_t>& buf);
    // As GetSymbolData, from the given list text.
    static uint32_t GetSymbolDataFromText(const std::string& text, std::vector<uint8_t>& buf);
    static void GetSymbol(const std::string& line, SymbolItem& item);
    static void GetBinary(const std::vector<SymbolItem>& symbols, uint64_t vaddrStart, uint64_t vaddrEnd,
                          uint32_t strTabLen, std::vector<uint8_t>& buf);
};

class MapsInfo {
public:
    struct MapsItem {
        uint64_t start_ {0};
        uint64_t end_ {0};
        uint32_t offset_ {0};
        uint32_t pid_ {0};
        std::string fileName_;
    };
    void GetMaps(int pid, std::vector<MapsItem>& maps);
    static void ParseMapsLine(int pid, const std::string& line, std::vector<MapsItem>& maps);
    static bool IsLegalFileName(const std::string& path);
    bool IsCached(int pid) const { return pids_.count(pid) != 0; }
    void CachePid(int pid) { pids_.insert(pid); }
    void RemovePid(int pid) { pids_.erase(pid); }

private:
    std::set<int> pids_;
};

class ElfSymbolInfo {
public:
    struct ElfSymbolTable {
        uint64_t textVaddr_ {0};
        uint32_t textOffset_ {0};
        uint32_t symEntLen_ {0};
        std::vector<uint8_t> strTable_;
        std::vector<uint8_t> symTable_;
        std::string fileName_;
    };
    bool GetSymbolTable(const std::string& path, ElfSymbolTable& table);
    bool IsCached(const std::string& path) const { return files_.count(path) != 0; }
    void CacheFileName(const std::string& path) { files_.insert(path); }

private:
    std::set<std::string> files_;
};
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO

#endif  // VUEBPF_SYMBOL_INFO_H
