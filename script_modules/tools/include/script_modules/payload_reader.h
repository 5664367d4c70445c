#ifndef SCRIPT_MODULES_PAYLOAD_READER_H
#define SCRIPT_MODULES_PAYLOAD_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Reads the header and the module import/export table of a shell's
// bytecode payload and checks them against the layout every payload of the
// script modules has (script_modules/README.md). Any bytes are accepted:
// each check gets a verdict, none reads outside the payload.
namespace script_modules {

struct PayloadCheck {
    std::string name;    // "magic", "checksum", ... in the order checked
    bool ok = false;
    std::string detail;  // what was found when not ok
};

struct PayloadReport {
    bool ok = false;  // every check passed
    std::vector<PayloadCheck> checks;
    std::string source_path;  // the module record's field name
    std::vector<std::pair<std::string, std::string>> exports;  // (local, export)
};

PayloadReport ReadPayload(const uint8_t* data, size_t size);

}  // namespace script_modules

#endif  // SCRIPT_MODULES_PAYLOAD_READER_H
