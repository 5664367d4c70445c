// A URI as the data-share client takes it: the text it was built from.
#ifndef MIVO_PLATFORM_URI_H
#define MIVO_PLATFORM_URI_H

#include <string>

namespace MIVO {

class Uri {
public:
    explicit Uri(const std::string& uriString) : uriString_(uriString) {}
    const std::string& ToString() const { return uriString_; }
    // The last path segment, without the query ("SETTINGSDATA" of
    // "datashare:///a/b/SETTINGSDATA?Proxy=true").
    std::string GetLastPathSegment() const;
    bool operator==(const Uri& other) const { return uriString_ == other.uriString_; }

private:
    std::string uriString_;
};

}  // namespace MIVO

#endif
