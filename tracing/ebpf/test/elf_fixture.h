// Builds small ELF files for the reader's tests.
#ifndef VUEBPF_ELF_FIXTURE_H
#define VUEBPF_ELF_FIXTURE_H

#include <elf.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Build appends the parts one after another and notes where they land, makes the section headers
// from those offsets, and fills in the file header and program header last, once the numbers they
// need are known.
struct ElfFixture {
    // Picks 64-bit x86-64 or 32-bit ARM. Both are little-endian but differ in structure sizes and
    // field offsets.
    bool is64 {false};
    bool withSymtab {false};
    // False drops the string table's section header but not its bytes. The symbol section keeps
    // its link of 3, which then names whichever header follows it.
    bool withStrtab {true};
    uint64_t symEntSize {16};  // written into sh_entsize; 0 must not hang readers
    uint32_t badNameOffset {0};  // non-zero: a section name beyond the table

    // Layout: header, one PT_LOAD R+X program header, .text, symbol and string
    // tables, the section-name table, then the section headers.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> f;
        const std::size_t ehSize = is64 ? 64 : 52;
        const std::size_t phSize = is64 ? 56 : 32;
        const std::size_t shSize = is64 ? 64 : 40;
        const std::size_t symSize = is64 ? 24 : 16;
        // Keeps zeroed room for the two headers written at the end. The code bytes therefore start
        // at 64 + 56 = 120 in a 64-bit file and at 52 + 32 = 84 in a 32-bit one.
        f.resize(ehSize + phSize, 0);
        // Writing at f.size() appends and writing at a smaller offset overwrites, so an offset for
        // a new part has to be taken just before its call.
        auto put = [&f](std::size_t off, const void* p, std::size_t n) {
            if (f.size() < off + n) {
                f.resize(off + n, 0);
            }
            memcpy(f.data() + off, p, n);
        };
        const uint64_t textAddr = 0x1000;
        const uint64_t textOff = f.size();
        std::vector<uint8_t> text(32, 0x90);
        put(textOff, text.data(), text.size());
        // The explicit length keeps the embedded zeros, which a plain conversion from the literal
        // would stop at. "dlopen" then sits at offset 1 and "other" at 8, the name offsets used
        // below.
        std::string strtab = std::string("\0dlopen\0other\0", 14);
        const uint64_t strOff = f.size();
        put(strOff, strtab.data(), strtab.size());
        const uint64_t symOff = f.size();
        // Entry 0 stays zeroed, as ELF reserves the first symbol.
        std::vector<uint8_t> syms(symSize * 3, 0);
        // The name is at offset 0 in both classes, but the value is at 8 in Elf64_Sym and at 4 in
        // Elf32_Sym. Type, size and section index stay zero.
        auto sym = [&](int i, uint32_t name, uint64_t value) {
            memcpy(&syms[i * symSize], &name, 4);
            if (is64) {
                memcpy(&syms[i * symSize + 8], &value, 8);
            } else {
                uint32_t v = static_cast<uint32_t>(value);
                memcpy(&syms[i * symSize + 4], &v, 4);
            }
        };
        sym(1, 8, 0);                   // "other", undefined
        // Address 0x1010 lies 0x10 into the segment, so it corresponds to file offset 120 + 16 =
        // 136 in a 64-bit file.
        sym(2, 1, textAddr + 0x10);     // "dlopen"
        put(symOff, syms.data(), syms.size());
        std::string shstr = std::string("\0.text\0.dynsym\0.dynstr\0.symtab\0.strtab\0.shstrtab\0", 49);
        const uint64_t shstrOff = f.size();
        put(shstrOff, shstr.data(), shstr.size());
        struct Sec {
            uint32_t name;
            uint32_t type;
            uint64_t addr, off, size, entsize;
            uint32_t link;
        };
        std::vector<Sec> secs = {{0, 0, 0, 0, 0, 0, 0}, {1, SHT_PROGBITS, textAddr, textOff, text.size(), 0, 0}};
        const char* symName = withSymtab ? ".symtab" : ".dynsym";
        const char* strName = withSymtab ? ".strtab" : ".dynstr";
        uint32_t symNameOff = static_cast<uint32_t>(shstr.find(symName));
        uint32_t strNameOff = static_cast<uint32_t>(shstr.find(strName));
        // Link 3 is the index of the header pushed next, after the null section, .text and this
        // one.
        secs.push_back({symNameOff, static_cast<uint32_t>(withSymtab ? SHT_SYMTAB : SHT_DYNSYM), 0, symOff, syms.size(), symEntSize, 3});
        if (withStrtab) {
            secs.push_back({strNameOff, SHT_STRTAB, 0, strOff, strtab.size(), 0, 0});
        }
        if (withSymtab) {  // dynamic tables too, which a missing .strtab must not fall back to
            secs.push_back({static_cast<uint32_t>(shstr.find(".dynsym")), SHT_DYNSYM, 0, symOff, syms.size(),
                            symEntSize, 0});
            secs.push_back({static_cast<uint32_t>(shstr.find(".dynstr")), SHT_STRTAB, 0, strOff, strtab.size(), 0, 0});
        }
        // Added after the string table so that link 3 keeps its meaning. The name table is 49
        // bytes long, so an offset of 49 or more points past it.
        if (badNameOffset != 0) {
            secs.push_back({badNameOffset, SHT_PROGBITS, 0, textOff, 4, 0, 0});
        }
        // Has to stay last, because e_shstrndx is the section count minus one: five sections and
        // index 4 with the default settings.
        secs.push_back({static_cast<uint32_t>(shstr.find(".shstrtab")), SHT_STRTAB, 0, shstrOff, shstr.size(), 0, 0});
        const uint64_t shOff = f.size();
        for (std::size_t i = 0; i < secs.size(); ++i) {
            const Sec& s = secs[i];
            std::vector<uint8_t> h(shSize, 0);
            if (is64) {
                Elf64_Shdr sh {};
                sh.sh_name = s.name; sh.sh_type = s.type; sh.sh_addr = s.addr; sh.sh_offset = s.off;
                sh.sh_size = s.size; sh.sh_entsize = s.entsize; sh.sh_link = s.link;
                memcpy(h.data(), &sh, sizeof(sh));
            } else {
                Elf32_Shdr sh {};
                sh.sh_name = s.name; sh.sh_type = s.type; sh.sh_addr = static_cast<uint32_t>(s.addr);
                sh.sh_offset = static_cast<uint32_t>(s.off); sh.sh_size = static_cast<uint32_t>(s.size);
                sh.sh_entsize = static_cast<uint32_t>(s.entsize); sh.sh_link = s.link;
                memcpy(h.data(), &sh, sizeof(sh));
            }
            put(shOff + i * shSize, h.data(), h.size());
        }
        uint16_t shnum = static_cast<uint16_t>(secs.size());
        uint16_t shstrndx = static_cast<uint16_t>(secs.size() - 1);
        if (is64) {
            Elf64_Ehdr eh {};
            memcpy(eh.e_ident, ELFMAG, SELFMAG);
            eh.e_ident[EI_CLASS] = ELFCLASS64; eh.e_ident[EI_DATA] = ELFDATA2LSB; eh.e_ident[EI_VERSION] = 1;
            eh.e_type = ET_DYN; eh.e_machine = EM_X86_64; eh.e_version = 1; eh.e_phoff = ehSize;
            eh.e_shoff = shOff; eh.e_ehsize = ehSize; eh.e_phentsize = phSize; eh.e_phnum = 1;
            eh.e_shentsize = shSize; eh.e_shnum = shnum; eh.e_shstrndx = shstrndx;
            put(0, &eh, sizeof(eh));
            Elf64_Phdr ph {};
            ph.p_type = PT_LOAD; ph.p_flags = PF_R | PF_X; ph.p_offset = textOff; ph.p_vaddr = textAddr;
            ph.p_filesz = text.size(); ph.p_memsz = text.size();
            put(ehSize, &ph, sizeof(ph));
        } else {
            Elf32_Ehdr eh {};
            memcpy(eh.e_ident, ELFMAG, SELFMAG);
            eh.e_ident[EI_CLASS] = ELFCLASS32; eh.e_ident[EI_DATA] = ELFDATA2LSB; eh.e_ident[EI_VERSION] = 1;
            eh.e_type = ET_DYN; eh.e_machine = EM_ARM; eh.e_version = 1; eh.e_phoff = ehSize;
            eh.e_shoff = static_cast<uint32_t>(shOff); eh.e_ehsize = ehSize; eh.e_phentsize = phSize; eh.e_phnum = 1;
            eh.e_shentsize = shSize; eh.e_shnum = shnum; eh.e_shstrndx = shstrndx;
            put(0, &eh, sizeof(eh));
            Elf32_Phdr ph {};
            ph.p_type = PT_LOAD; ph.p_flags = PF_R | PF_X; ph.p_offset = static_cast<uint32_t>(textOff);
            // The literal 32 equals text.size(), so the two have to change together.
            ph.p_vaddr = static_cast<uint32_t>(textAddr); ph.p_filesz = 32; ph.p_memsz = 32;
            put(ehSize, &ph, sizeof(ph));
        }
        if (f.size() < 64) {
            f.resize(64, 0);
        }
        return f;
    }

    // Replaces what the path held. The stream is flushed when it goes out of scope, so a caller
    // can open the file straight after.
    void Write(const std::string& path) const
    {
        std::vector<uint8_t> bytes = Build();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

#endif  // VUEBPF_ELF_FIXTURE_H
