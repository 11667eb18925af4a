#include "services/WebLink.h"

#include <cctype>
#include <cstring>

namespace {

// Whether the part after "scheme://" starts with an authority that names a
// host: the authority ends at the path, the query or the fragment; the host
// is what is left of it without the user part and the port.
bool hasHost(const std::string& rest) {
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        return close != std::string::npos && close > 1;
    }
    return !authority.empty() && authority[0] != ':';
}

} // namespace

bool isWebLink(const std::string& url) {
    if (url.size() > MAX_WEB_LINK_LENGTH) return false;
    std::size_t schemeLength = 0;
    for (const char* scheme : {"http://", "https://"}) {
        const std::size_t n = std::strlen(scheme);
        if (url.size() < n) continue;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(url[i])) == scheme[i];
        }
        if (same) schemeLength = n;
    }
    if (schemeLength == 0) return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return hasHost(url.substr(schemeLength));
}
