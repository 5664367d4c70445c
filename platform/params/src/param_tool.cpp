// param get KEY [DEFAULT] | param set KEY VALUE | param list [PREFIX]
#include <cstdio>
#include <cstring>
#include <string>

#include "param_store.h"
#include "parameters.h"

namespace {

// Status 2 marks a malformed command line, apart from status 1 for a read or write that failed.
int Usage() {
  fprintf(stderr, "usage: param get KEY [DEFAULT]\n       param set KEY VALUE\n       param list [PREFIX]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace MIVO::system;
  if (argc < 2) {
    return Usage();
  }
  std::string command = argv[1];
  if (command == "get" && (argc == 3 || argc == 4)) {
    std::string value;
    // An unset key is no failure: it prints DEFAULT, or an empty line without one, and exits 0.
    // Status 1 means a refused key or an unreadable file.
    if (GetStringParameter(argv[2], value, argc == 4 ? argv[3] : "") != 0) {
      fprintf(stderr, "param: cannot read %s\n", argv[2]);
      return 1;
    }
    printf("%s\n", value.c_str());
    return 0;
  }
  if (command == "set" && argc == 4) {
    if (!SetParameter(argv[2], argv[3])) {
      fprintf(stderr, "param: cannot set %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (command == "list" && argc <= 3) {
    // A directory that cannot be opened lists nothing and still exits 0.
    for (const auto& [key, value] : ListParameters(argc == 3 ? argv[2] : "")) {
      printf("%s=%s\n", key.c_str(), value.c_str());
    }
    return 0;
  }
  return Usage();
}
