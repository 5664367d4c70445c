#include "source_url.h"

#include <unistd.h>

#include <climits>

namespace MIVO {
namespace Media {

std::string SourceUrl(const std::string& argument)
{
  if (argument.empty() || argument.find("://") != std::string::npos) {
    return argument;
  }
  if (argument[0] == '/') {
    return "file://" + argument;
  }
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) {
    return "file://" + argument;
  }
  std::string base(cwd);
  if (base.back() != '/') {
    base += '/';
  }
  return "file://" + base + argument;
}

}  // namespace Media
}  // namespace MIVO
