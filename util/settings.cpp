/*
 * Resolves each site setting from its build-time value and an optional environment override,
 * taking the override only when it passes a loopback check. fromEnv is the one path. An unset or
 * empty variable gives the built-in value, and so does a refused one, after refuse writes one line
 * to standard error per name and value. isLoopbackHost splits off a bracketed IPv6 host or a
 * trailing port before checking the host, and the code server accepts only a 127.x.y.z literal.
 */
#include "util/settings.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

// The site comes from the configure step (util/CMakeLists.txt), one place for its values.
#if !defined(CORVANA_SITE_PORTAL_HOST_DE) || !defined(CORVANA_SITE_PORTAL_HOST_INT) ||             \
    !defined(CORVANA_SITE_CODE_SERVER)
#error "the site settings are passed by util/CMakeLists.txt"
#endif

namespace corvana::settings {
namespace {

// Five digits at most keep strtoul in range, so max is compared with the parsed number: "65536"
// passes the length check and fails max 65535; an empty string, a sign or a space fails.
bool isDecimal(const std::string& s, unsigned long max) {
    if (s.empty() || s.size() > 5)
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return std::strtoul(s.c_str(), nullptr, 10) <= max;
}

// Four decimal parts of 0..255, the first 127: no other spelling (octal, hex, fewer parts) that
// a resolver might read as some other address.
bool isLoopbackIPv4(const std::string& host) {
    int parts = 0;
    size_t at = 0;
    std::string first;
    while (true) {
        const size_t dot = host.find('.', at);
        const std::string part = host.substr(at, dot == std::string::npos ? dot : dot - at);
        if (!isDecimal(part, 255) || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return false;
        if (parts++ == 0)
            first = part;
        if (dot == std::string::npos)
            break;
        at = dot + 1;
    }
    return parts == 4 && first == "127";
}

bool isLocalhost(const std::string& host) {
    static const char kName[] = "localhost";
    if (host.size() != sizeof kName - 1)
        return false;
    for (size_t i = 0; i < host.size(); ++i)
        if ((host[i] | 0x20) != kName[i])
            return false;
    return true;
}

// Refused once per process and value, so a setting read at every order says it once.
void refuse(const char* name, const std::string& value, const char* fixed) {
    static std::mutex lock;
    static std::set<std::string> said;
    const std::lock_guard<std::mutex> guard(lock);
    // The key joins name and value, so a repeated pair prints nothing while one variable set to
    // two different values prints twice.
    if (!said.insert(std::string(name) + "=" + value).second)
        return;
    std::fprintf(stderr,
                 "corvana: %s=%s refused: only a loopback address may stand in for it; using %s\n",
                 name, value.c_str(), fixed);
    std::fflush(stderr);
}

std::string fromEnv(const char* name, const char* fixed, bool (*allowed)(const std::string&)) {
    const char* v = std::getenv(name);
    // An unset or empty variable is no override and gives the built-in value without a word.
    if (!v || !*v)
        return fixed;
    if (!allowed(v)) {
        refuse(name, v, fixed);
        return fixed;
    }
    return v;
}

} // namespace

bool isLoopbackHost(const std::string& hostPort) {
    std::string host = hostPort;
    std::string port;
    // Bracketed form: "[::1]:8080" gives host "::1" and port "8080"; anything after ']' other than
    // ':port' is refused, and only the exact spelling "::1" passes.
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        const std::string rest = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            port = rest.substr(1);
            if (!isDecimal(port, 65535) || std::strtoul(port.c_str(), nullptr, 10) == 0)
                return false;
        }
        return host == "::1";
    }
    // The first colon splits host from port, so "localhost:0" fails on port 0 and an unbracketed
    // "::1" fails because ":1" is no number.
    if (const size_t colon = host.find(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host.resize(colon);
        if (!isDecimal(port, 65535) || std::strtoul(port.c_str(), nullptr, 10) == 0)
            return false;
    }
    return isLoopbackIPv4(host) || isLocalhost(host);
}

std::string portalHostGerman() {
    return fromEnv("CORVANA_PORTAL_HOST_DE", CORVANA_SITE_PORTAL_HOST_DE, isLoopbackHost);
}

std::string portalHostInternational() {
    return fromEnv("CORVANA_PORTAL_HOST_INT", CORVANA_SITE_PORTAL_HOST_INT, isLoopbackHost);
}

std::string codeServerHost() {
    // The FTP client takes an IPv4 literal only.
    return fromEnv("CORVANA_CODE_SERVER", CORVANA_SITE_CODE_SERVER, isLoopbackIPv4);
}

int codeServerPort() {
    // The port moves only with the server: the real server on another port is no stand-in.
    if (!isLoopbackIPv4(codeServerHost()))
        return 21;
    const char* p = std::getenv("CORVANA_CODE_SERVER_PORT");
    // atoi gives 0 for text that is no number, and "70000" or "-5" fall outside 1..65535; each
    // leaves 21.
    const int n = p ? std::atoi(p) : 0;
    return n > 0 && n < 65536 ? n : 21;
}

// The current values come through the same getters, so a refused override shows here as the
// built-in value, and its warning is printed at most once.
std::vector<SiteSetting> siteSettings() {
    return {
        {"portal, German host", "CORVANA_PORTAL_HOST_DE", CORVANA_SITE_PORTAL_HOST_DE,
         portalHostGerman()},
        {"portal, international host", "CORVANA_PORTAL_HOST_INT", CORVANA_SITE_PORTAL_HOST_INT,
         portalHostInternational()},
        {"code server", "CORVANA_CODE_SERVER", CORVANA_SITE_CODE_SERVER, codeServerHost()},
        {"code server port", "CORVANA_CODE_SERVER_PORT", "21", std::to_string(codeServerPort())},
    };
}

} // namespace corvana::settings
