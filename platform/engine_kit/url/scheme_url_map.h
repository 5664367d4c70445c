// Custom schemes never reach the browser's request interception as they
// are: the kit rewrites s://host/path?q to https://host.s.scheme.invalid/path?q
// and back (README.md). Pages therefore see an https origin.
#ifndef ENGINE_KIT_URL_SCHEME_URL_MAP_H
#define ENGINE_KIT_URL_SCHEME_URL_MAP_H

#include <string>
#include <vector>

namespace url {

constexpr const char kSchemeHostSuffix[] = ".scheme.invalid";
// Stands for an empty host (s:///path, s:path).
constexpr const char kEmptyHostLabel[] = "_";

// Registered custom schemes, process-wide and thread safe. A name must be a
// letter followed by letters, digits or '-' (it becomes a host label), and
// not one of the browser's own schemes. Names are kept in lower case.
bool RegisterCustomScheme(const std::string& scheme, int options);
bool IsCustomScheme(const std::string& scheme);
int CustomSchemeOptions(const std::string& scheme);  // -1 when not registered
std::vector<std::string> CustomSchemes();
void ClearCustomSchemesForTesting();

// The URL the browser is given. A URL of a registered scheme is rewritten;
// anything else is returned unchanged. A custom URL whose host cannot be a
// host name label set ("" on return) is refused.
std::string MapToBrowser(const std::string& url);
// The URL the kit reports for a URL the browser gave; rewritten only when
// its host ends in ".<registered scheme>.scheme.invalid".
std::string MapFromBrowser(const std::string& url);

// A Content-Security-Policy value with each source of a registered scheme
// ("s://host", "s://host/path", "s:") rewritten as MapToBrowser rewrites its
// URLs; everything else, blanks included, is kept as it is.
std::string MapPolicySourcesToBrowser(const std::string& policy);

}  // namespace url

#endif
