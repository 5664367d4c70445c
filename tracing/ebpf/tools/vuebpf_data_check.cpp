// Decodes a vuebpf data file and checks its structure: header, records laid
// end to end up to the file's end, known types. Prints one line per type.
#include <cstdio>
#include <map>

#include "data_file_reader.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: vuebpf_data_check <data file>\n");
        return 2;
    }
    vuebpf_check::DataFile df = vuebpf_check::ReadDataFile(argv[1]);
    if (!df.error.empty()) {
        printf("bad data file: %s\n", df.error.c_str());
        return 1;
    }
    if (df.magic != "EBPFFILE" || df.headerSize != 1024 || df.version != 1 || df.cmdLen != df.cmdline.size() + 1) {
        printf("bad header\n");
        return 1;
    }
    static const std::map<uint32_t, const char*> names = {
        {0, "MAPSTRACE"}, {1, "SYMBOLTRACE"}, {2, "FSTRACE"}, {3, "PFTRACE"}, {4, "BIOTRACE"},
        {5, "STRTRACE"}, {65537, "KERNEL_SYM"}, {65538, "BADTRACE"}};
    std::map<uint32_t, unsigned> counts;
    for (const auto& r : df.records) {
        if (names.count(r.type) == 0) {
            printf("unknown record type %u at %llu\n", r.type, static_cast<unsigned long long>(r.offset));
            return 1;
        }
        counts[r.type]++;
    }
    printf("cmdline: %s\n", df.cmdline.c_str());
    for (const auto& c : counts) {
        printf("%s %u\n", names.at(c.first), c.second);
    }
    return 0;
}
