#include "vuebpf_utils.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
std::string ReadFileToString(const std::string& path)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        return "";
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> StringSplit(std::string text, const std::string& sep)
{
    std::vector<std::string> result;
    if (sep.empty()) {
        if (!text.empty()) {
            result.push_back(text);
        }
        return result;
    }
    std::size_t pos;
    while ((pos = text.find(sep)) != std::string::npos) {
        if (pos > 0) {
            result.push_back(text.substr(0, pos));
        }
        text.erase(0, pos + sep.size());
    }
    if (!text.empty()) {
        result.push_back(text);
    }
    return result;
}

bool StringEndsWith(const std::string& text, const std::string& ending)
{
    if (ending.size() > text.size()) {
        return false;
    }
    return text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string RootedPath(const std::string& path)
{
    const char* root = getenv("VUEBPF_ROOT");
    if (root == nullptr || root[0] == '\0') {
        return path;
    }
    return std::string(root) + path;
}
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO
