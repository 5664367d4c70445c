// Builds an event line from fuzzer bytes (domain, name, type and pairs cut
// at NUL bytes) and reads it back: whatever the builder accepts must parse
// to the same domain, name, type and pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "event_line.h"
#include "vusysevent/testing/sysevent_reader.h"

using MIVO::VuviewDFX::EventHeader;
using MIVO::VuviewDFX::VuSysEvent;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    EventHeader header;
    header.domain = parts[0];
    header.name = parts.size() > 1 ? parts[1] : "";
    header.type = parts.size() > 2 && !parts[2].empty() ? static_cast<unsigned char>(parts[2][0]) % 6 : 3;
    header.timeMs = 1;
    header.pid = 2;
    header.tid = 3;
    std::vector<VuSysEvent::Param> params;
    for (size_t i = 3; i + 1 < parts.size(); i += 2) {
        const std::string& value = parts[i + 1];
        // The first byte of the value picks its kind.
        std::string json;
        switch (value.empty() ? 0 : value[0] % 4) {
            case 0: json = VuSysEvent::ToJson(value); break;
            case 1: json = VuSysEvent::ToJson(static_cast<int64_t>(std::hash<std::string>()(value))); break;
            case 2: json = VuSysEvent::ToJson(strtod(value.c_str() + 1, nullptr)); break;
            default: json = VuSysEvent::ToJson(std::vector<std::string>{value, value}); break;
        }
        params.push_back({parts[i], json});
    }
    std::string line;
    std::string error;
    if (!MIVO::VuviewDFX::BuildEventLine(header, params, &line, &error)) {
        return 0;
    }
    MIVO::testing::SysEventRecord record;
    if (!MIVO::testing::ParseSysEventLine(line, &record, &error) || record.domain != header.domain ||
        record.name != header.name || record.type != header.type || record.params.size() != params.size()) {
        abort();
    }
    for (size_t i = 0; i < params.size(); ++i) {
        if (record.params[i].first != params[i].key || record.params[i].second != params[i].json) {
            abort();
        }
    }
    return 0;
}
