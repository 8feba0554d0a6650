/*
 * Decides where the portal window may go. webHost takes the lower-case host out of an http(s)
 * address, and hostName drops a port or keeps a bracketed v6 literal whole. judgeNavigation
 * applies its checks in order: an unrequested new window is cancelled, a non-web scheme is
 * cancelled unless it loads nothing, a frame stays, a portal host stays, and any other host goes
 * to the default browser. The second overload passes the two portal hosts from the settings.
 */
#include "util/navigationrule.h"

#include "util/settings.h"

namespace corvana {
namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The host name of host[:port] or [v6][:port], lower case.
std::string hostName(const std::string& hostPort) {
    if (!hostPort.empty() && hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        // With "[::1]:8080" this gives "[::1]", so the brackets are part of the compared name;
        // without a ']' the whole string is kept.
        return lower(hostPort.substr(0, close == std::string::npos ? close : close + 1));
    }
    return lower(hostPort.substr(0, hostPort.find(':')));
}

// "http" or "https" with its "//", and the host the address names; false for anything else.
bool webHost(const std::string& url, std::string& host) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string scheme = lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return false;
    // The engines take a backslash for a slash after the scheme.
    const auto slash = [](char c) { return c == '/' || c == '\\'; };
    if (url.size() < colon + 3 || !slash(url[colon + 1]) || !slash(url[colon + 2]))
        return false;
    const size_t start = colon + 3;
    const size_t end = url.find_first_of("/\\?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1); // user:password@ names no host
    host = hostName(authority);
    while (!host.empty() && host.back() == '.')
        host.pop_back(); // "portal.example." is the same host
    return !host.empty();
}

bool loadsNothing(const std::string& url) {
    const std::string l = lower(url);
    return l.rfind("javascript:", 0) == 0 || l == "about:blank";
}

} // namespace

NavigationVerdict judgeNavigation(const NavigationRequest& request,
                                  const std::vector<std::string>& portalHosts) {
    // This is checked before the address, so an unrequested new window is cancelled whatever it
    // names.
    if (request.kind == NavigationKind::NewWindow && !request.userStarted)
        return NavigationVerdict::Cancel;
    std::string host;
    if (!webHost(request.url, host))
        return request.kind != NavigationKind::NewWindow && loadsNothing(request.url)
                   ? NavigationVerdict::Stay
                   : NavigationVerdict::Cancel;
    if (request.kind == NavigationKind::Frame)
        return NavigationVerdict::Stay;
    // Portal entries go through hostName too, so "Portal.Example:8080" matches "portal.example"
    // and the port never counts.
    for (const auto& portal : portalHosts)
        if (hostName(portal) == host)
            return NavigationVerdict::Stay;
    return NavigationVerdict::OpenInDefaultBrowser;
}

NavigationVerdict judgeNavigation(const NavigationRequest& request) {
    return judgeNavigation(request,
                           {settings::portalHostGerman(), settings::portalHostInternational()});
}

} // namespace corvana
