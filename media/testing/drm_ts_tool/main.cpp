// drm_ts_tool --in CLEAR.ts --out PROTECTED.ts --clear-out TWIN.ts
//             --key HEX --key-id HEX --iv HEX [--system-id HEX]
//             [--scheme cbcs|cbc1|sm4s|sm4c] [--key-table FILE]
// Writes the protected stream and its clear twin (layout in drm_ts.h);
// --key-table also writes "KEYID KEY" for the key session stand-in.
// Prints "pictures N encrypted M emulated K" (K: pictures whose cipher text
// holds a start code prefix). Exit 0, 1 on bad input, 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "drm_ts.h"

namespace {

using MIVO::Media::testing::Bytes;

bool ParseHex(const std::string& text, Bytes* bytes) {
  // Each byte needs two digits. Empty text passes and gives no bytes; MakeDrmTs then rejects it by
  // its length check.
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    for (char c : text.substr(i, 2)) {
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                   : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      // "a1" becomes 10 * 16 + 1 = 161.
      value = value * 16 + static_cast<unsigned>(digit);
    }
    bytes->push_back(static_cast<uint8_t>(value));
  }
  return true;
}

bool WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Flushing before the test brings out errors in data still buffered. A failed open shows here
  // too, since the stream keeps its error state.
  return static_cast<bool>(out.flush());
}

// Returns the exit code for bad usage, so main can print and leave in one statement.
int Usage(const char* why) {
  std::fprintf(stderr,
               "drm_ts_tool: %s\nusage: drm_ts_tool --in CLEAR.ts --out PROTECTED.ts --clear-out TWIN.ts --key HEX "
               "--key-id HEX --iv HEX [--system-id HEX] [--scheme cbcs|cbc1|sm4s|sm4c] [--key-table FILE]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i < argc; i += 2) {
    // The loop moves by two, so a name without a value or a value without a name ends here.
    if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) return Usage("options come in pairs");
    // The key is the name without its dashes. A repeated option overwrites the earlier value, and
    // an unknown name is stored but not reported.
    args[argv[i] + 2] = argv[i + 1];
  }
  for (const char* required : {"in", "out", "clear-out", "key", "key-id", "iv"}) {
    if (args.count(required) == 0) return Usage((std::string("missing --") + required).c_str());
  }
  MIVO::Media::testing::DrmTsOptions options;
  // Used when --system-id is absent; ParseHex clears it before filling in a given one.
  options.system_id = Bytes(16, 0x5A);
  // Without --scheme the default from DrmTsOptions stays in place.
  if (args.count("scheme") != 0 && !MIVO::Media::testing::ParseDrmScheme(args["scheme"], &options.scheme)) {
    return Usage("unknown --scheme");
  }
  // Only the hex form is checked here. A key of the wrong length passes and is refused by
  // MakeDrmTs, with exit code 1 and not 2.
  if (!ParseHex(args["key"], &options.key) || !ParseHex(args["key-id"], &options.key_id) ||
      !ParseHex(args["iv"], &options.iv) ||
      (args.count("system-id") != 0 && !ParseHex(args["system-id"], &options.system_id))) {
    return Usage("keys, key ids, IVs and system ids are hex");
  }
  std::ifstream in(args["in"], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "drm_ts_tool: cannot read %s\n", args["in"].c_str());
    return 1;
  }
  Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MIVO::Media::testing::DrmTsOutput output;
  std::string error;
  // Conversion is done in memory before any output file is opened, so bad input leaves existing
  // files untouched.
  if (!MIVO::Media::testing::MakeDrmTs(input, options, &output, &error)) {
    std::fprintf(stderr, "drm_ts_tool: %s: %s\n", args["in"].c_str(), error.c_str());
    return 1;
  }
  // The second file is not attempted when the first one fails, and the key table is written only
  // after both.
  bool written = WriteFile(args["out"], output.protected_ts) && WriteFile(args["clear-out"], output.clear_ts);
  if (written && args.count("key-table") != 0) {
    std::ofstream table(args["key-table"], std::ios::trunc);
    // Writes the hex text as it was typed, with its letter case unchanged.
    table << args["key-id"] << " " << args["key"] << "\n";
    written = static_cast<bool>(table.flush());
  }
  if (!written) {
    std::fprintf(stderr, "drm_ts_tool: cannot write the output files\n");
    return 1;
  }
  std::printf("pictures %d encrypted %d emulated %d\n", output.pictures, output.encrypted, output.emulated);
  return 0;
}
