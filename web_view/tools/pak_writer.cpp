// pak_writer OUT ID=TEXT...: writes a resource pack with the kit's pack
// writer. Used at build time for the hosts' application package.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "ui/base/resource/data_pack.h"

// OUT is opened only after every argument parses, so a malformed one returns 2 and leaves an
// existing file untouched.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pak_writer OUT ID=TEXT...\n");
        return 2;
    }
    std::map<uint16_t, std::string> resources;
    for (int i = 2; i < argc; ++i) {
        std::string item = argv[i];
        size_t eq = item.find('=');
        char* end = nullptr;
        unsigned long id = eq == std::string::npos ? 0 : std::strtoul(item.c_str(), &end, 10);
        // Parsing must stop exactly at the first '=': 12x=hi stops at x and is refused. 70000=hi
        // exceeds the 16-bit key.
        if (eq == std::string::npos || end != item.c_str() + eq || id > 0xffff) {
            std::fprintf(stderr, "pak_writer: not ID=TEXT: %s\n", argv[i]);
            return 2;
        }
        // A repeated ID keeps its last text; 7=a=b stores a=b.
        resources[static_cast<uint16_t>(id)] = item.substr(eq + 1);
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << ui::DataPack::Build(resources);
    // Closing flushes buffered data, so the check below also sees late write errors.
    out.close();
    if (!out) {
        std::fprintf(stderr, "pak_writer: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
