// A parsed URL: scheme, host, port, path, query and fragment, with the
// canonical text (scheme and host lower-cased, an empty path of a standard
// scheme written "/"). Standard schemes (http, https, ws, wss, ftp, file)
// need an authority and, but for file, a host; other schemes only a valid
// scheme name.
#ifndef ENGINE_KIT_URL_GURL_H
#define ENGINE_KIT_URL_GURL_H

#include <string>

class GURL {
public:
    GURL() = default;
    explicit GURL(const std::string& text);

    bool is_valid() const { return valid_; }
    bool is_empty() const { return spec_.empty(); }
    // The canonical text; "" when not valid.
    const std::string& spec() const { return spec_; }
    const std::string& possibly_invalid_spec() const { return valid_ ? spec_ : text_; }
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }  // -1 when none given
    const std::string& path() const { return path_; }
    const std::string& query() const { return query_; }
    bool has_path() const { return !path_.empty(); }
    bool SchemeIs(const std::string& scheme) const { return scheme_ == scheme; }
    bool SchemeIsFile() const { return scheme_ == "file"; }
    bool SchemeIsHTTPOrHTTPS() const { return scheme_ == "http" || scheme_ == "https"; }
    bool SchemeIsCryptographic() const { return scheme_ == "https" || scheme_ == "wss"; }
    // "scheme://host[:port]" of a standard URL, else "".
    std::string Origin() const;

private:
    std::string text_;
    std::string spec_;
    std::string scheme_;
    std::string host_;
    int port_ = -1;
    std::string path_;
    std::string query_;
    std::string ref_;
    bool valid_ = false;
};

#endif
