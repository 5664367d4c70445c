/*
 * Turns three sources of address information into records for symbolizing stacks: the kernel's
 * symbol text, a process's memory map and an ELF file's symbol sections. The kernel path parses
 * address-sorted text line by line, derives sizes from neighbouring addresses and packs the result
 * into one flat byte buffer. The maps path filters lines down to file-backed mappings. The ELF
 * path copies out raw symbol and string bytes along with the position of the executable segment.
 * The three classes share no state here, and results go into objects the caller passes in.
 */
#include "symbol_info.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "bounds_checked.h"
#include "elf_file.h"
#include "vuebpf_utils.h"
#include "vvlog.h"

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
namespace {
constexpr std::size_t KERNEL_SYM_RESERVE = 4194304;
constexpr uint32_t PT_LOAD_TYPE = 1;
constexpr uint32_t PF_X_FLAG = 1;

bool ParseHex(const std::string& text, uint64_t& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    unsigned long long v = strtoull(text.c_str(), &end, 16);
    // The whole string must be consumed: "1f" gives 31, while "1fz" fails and leaves value
    // untouched.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) {
        return false;
    }
    value = v;
    return true;
}

template <typename T>
void Append(std::vector<uint8_t>& buf, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    buf.insert(buf.end(), p, p + sizeof(T));
}
}  // namespace

void KernelSymbolInfo::GetSymbol(const std::string& line, SymbolItem& item)
{
    std::istringstream in(line);
    std::string addr;
    std::string type;
    if (!(in >> addr >> type) || type.size() != 1) {
        item = SymbolItem();
        return;
    }
    uint64_t value = 0;
    if (!ParseHex(addr, value)) {
        item = SymbolItem();
        return;
    }
    item.value_ = value;
    item.size_ = 0;
    item.name_.clear();
    item.type_ = type[0];
    // Text and weak symbols are folded into 'T', the one type the caller emits. Other types keep
    // their letter and an empty name, as their address still serves to end the symbol before them.
    if (type[0] == 'T' || type[0] == 't' || type[0] == 'W' || type[0] == 'w') {
        in >> item.name_;
        item.type_ = 'T';
    }
}

// Appends a 24-byte header (start, end, table bytes, string bytes), then 16 bytes per symbol, then
// the zero-terminated names, in host byte order. strTabLen must equal the sum of name lengths plus
// one terminator per name.
void KernelSymbolInfo::GetBinary(const std::vector<SymbolItem>& symbols, uint64_t vaddrStart, uint64_t vaddrEnd,
                                 uint32_t strTabLen, std::vector<uint8_t>& buf)
{
    Append<uint64_t>(buf, vaddrStart);
    Append<uint64_t>(buf, vaddrEnd);
    Append<uint32_t>(buf, static_cast<uint32_t>(symbols.size() * 16));
    Append<uint32_t>(buf, strTabLen);
    uint32_t nameOffset = 0;
    for (const auto& sym : symbols) {
        Append<uint64_t>(buf, sym.value_);
        Append<uint32_t>(buf, sym.size_);
        Append<uint32_t>(buf, nameOffset);
        // Offsets count from the start of the name area: for "foo" and "ab" they are 0 and 4, and
        // strTabLen is 7.
        nameOffset += static_cast<uint32_t>(sym.name_.size() + 1);
    }
    for (const auto& sym : symbols) {
        buf.insert(buf.end(), sym.name_.begin(), sym.name_.end());
        buf.push_back(0);
    }
}

// Returns the byte count written to buf, or 0 with buf empty when no text symbol is found.
uint32_t KernelSymbolInfo::GetSymbolDataFromText(const std::string& text, std::vector<uint8_t>& buf)
{
    buf.clear();
    buf.reserve(KERNEL_SYM_RESERVE);
    std::vector<SymbolItem> symbols;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    uint64_t vaddrStart = 0;
    SymbolItem prev;
    uint32_t strTabLen = 0;
    while (std::getline(in, line)) {
        SymbolItem cur;
        GetSymbol(line, cur);
        if (first) {
            vaddrStart = cur.value_;
            prev = cur;
            first = false;
            continue;
        }
        // A symbol is held back until a higher address shows where it ends. With a at 0x1000, b at
        // 0x1000 and c at 0x1040, a gets size 0x40 and b is dropped, so the first name at an
        // address wins.
        if (cur.value_ > prev.value_) {
            if (prev.type_ == 'T') {
                uint64_t size = cur.value_ - prev.value_;
                // Clamped, because a gap of 4 GiB or more would wrap to a misleadingly small size.
                prev.size_ = size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                         : static_cast<uint32_t>(size);
                strTabLen += static_cast<uint32_t>(prev.name_.size() + 1);
                symbols.push_back(prev);
            }
            prev = cur;
        }
    }
    if (first) {
        return 0;
    }
    // Nothing follows the last symbol to measure against, so size 0 stands for unknown.
    if (prev.type_ == 'T') {
        prev.size_ = 0;
        strTabLen += static_cast<uint32_t>(prev.name_.size() + 1);
        symbols.push_back(prev);
    }
    if (symbols.empty()) {
        return 0;
    }
    // The end address is the start of the highest symbol seen, whether or not that symbol is text.
    GetBinary(symbols, vaddrStart, prev.value_, strTabLen, buf);
    return static_cast<uint32_t>(buf.size());
}

uint32_t KernelSymbolInfo::GetSymbolData(std::vector<uint8_t>& buf)
{
    // The kernel shows zero addresses to readers without the privilege; no line then rises above
    // the first, and at most one symbol comes out.
    return GetSymbolDataFromText(ReadFileToString("/proc/kallsyms"), buf);
}

void MapsInfo::GetMaps(int pid, std::vector<MapsItem>& maps)
{
    maps.clear();
    std::string path = "/proc/" + std::to_string(pid) + "/maps";
    std::string content = ReadFileToString(path);
    if (content.empty()) {
        VVLOGE("%s no content", path.c_str());
        return;
    }
    for (const auto& line : StringSplit(content, "\n")) {
        VVLOGD("mmap line: %s", line.c_str());
        ParseMapsLine(pid, line, maps);
    }
}

void MapsInfo::ParseMapsLine(int pid, const std::string& line, std::vector<MapsItem>& maps)
{
    std::vector<std::string> pieces = StringSplit(line, " ");
    // The fields are range, permissions, offset, device, inode and path; anonymous mappings have
    // no path.
    if (pieces.size() < 6) {
        return;
    }
    std::vector<std::string> dev = StringSplit(pieces[3], ":");
    uint64_t major = 0;
    // Major number 0 means no real block device backs the mapping, as with anonymous memory
    // (00:00) or tmpfs.
    if (dev.empty() || !ParseHex(dev[0], major) || major == 0) {
        return;
    }
    if (!IsLegalFileName(pieces[5])) {
        return;
    }
    std::vector<std::string> range = StringSplit(pieces[0], "-");
    MapsItem item;
    uint64_t offset = 0;
    // The item is appended after every number has parsed, so a malformed line leaves maps
    // unchanged.
    if (range.size() != 2 || !ParseHex(range[0], item.start_) || !ParseHex(range[1], item.end_) ||
        !ParseHex(pieces[2], offset)) {
        return;
    }
    item.offset_ = static_cast<uint32_t>(offset);
    item.pid_ = static_cast<uint32_t>(pid);
    item.fileName_ = pieces[5];
    maps.push_back(item);
}

bool MapsInfo::IsLegalFileName(const std::string& path)
{
    if (path.find(':') != std::string::npos) {
        return false;
    }
    if (!path.empty() && (path.front() == '[' || path.back() == ']')) {
        return false;
    }
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (path.rfind("/dev/", 0) == 0 || path.rfind("/memfd:", 0) == 0 || path.rfind("//anon", 0) == 0) {
        return false;
    }
    return !StringEndsWith(path, ".ttf");
}

bool ElfSymbolInfo::GetSymbolTable(const std::string& path, ElfSymbolTable& symbolTable)
{
    auto elfFile = ElfFile::MakeUnique(path);
    CHECK_NOTNULL(elfFile, false, "elf '%s' load failed\n", path.c_str());
    // The maximum value doubles as "no executable segment found" and lets the loop keep the lowest
    // address.
    symbolTable.textVaddr_ = (std::numeric_limits<uint64_t>::max)();
    for (const auto& phdr : elfFile->phdrs_) {
        if (phdr->type_ == PT_LOAD_TYPE && (phdr->flags_ & PF_X_FLAG) != 0 && phdr->vaddr_ < symbolTable.textVaddr_) {
            symbolTable.textVaddr_ = phdr->vaddr_;
            symbolTable.textOffset_ = static_cast<uint32_t>(phdr->offset_);
        }
    }
    CHECK_TRUE(symbolTable.textVaddr_ != (std::numeric_limits<uint64_t>::max)(), false, "get text vaddr failed");
    // Copies the bytes, so the table does not depend on elfFile after return. The at() lookup
    // throws on an absent name, hence callers check with find first.
    auto takeSection = [&elfFile](const std::string& name, std::vector<uint8_t>& out, uint32_t* entSize) {
        const auto& shdr = elfFile->shdrs_.at(name);
        const unsigned char* data = elfFile->GetSectionData(shdr->secIndex_);
        CHECK_NOTNULL(data, false, "get section data failed");
        out.assign(data, data + shdr->secSize_);
        if (entSize != nullptr) {
            *entSize = static_cast<uint32_t>(shdr->secEntrySize_);
        }
        return true;
    };
    const std::string symTab = ".symtab";
    const std::string strTab = ".strtab";
    const std::string dynSym = ".dynsym";
    const std::string dynStr = ".dynstr";
    // .symtab is preferred because stripped files often keep just .dynsym. Each symbol table is
    // paired with its own string table, since name offsets are meaningless in the other; a .symtab
    // without .strtab fails instead of falling back.
    if (elfFile->shdrs_.find(symTab) != elfFile->shdrs_.end()) {
        if (!takeSection(symTab, symbolTable.symTable_, &symbolTable.symEntLen_)) {
            return false;
        }
        CHECK_TRUE(elfFile->shdrs_.find(strTab) != elfFile->shdrs_.end(), false, "get symbol tab failed");
        if (!takeSection(strTab, symbolTable.strTable_, nullptr)) {
            return false;
        }
    } else {
        CHECK_TRUE(elfFile->shdrs_.find(dynSym) != elfFile->shdrs_.end(), false, "get symbol tab failed");
        if (!takeSection(dynSym, symbolTable.symTable_, &symbolTable.symEntLen_)) {
            return false;
        }
        CHECK_TRUE(elfFile->shdrs_.find(dynStr) != elfFile->shdrs_.end(), false, "get symbol tab failed");
        if (!takeSection(dynStr, symbolTable.strTable_, nullptr)) {
            return false;
        }
    }
    CHECK_TRUE(symbolTable.strTable_.size() != 0 && symbolTable.symTable_.size() != 0, false,
               "get strTable_ or symTable failed");
    // Set last, so a failed call may leave other fields filled but not the file name.
    symbolTable.fileName_ = path;
    return true;
}
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO
