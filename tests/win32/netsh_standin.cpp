// netsh.exe for the installer's test: keeps the firewall rules that "advfirewall firewall add
// rule" and "delete rule" ask for as lines of C:\netsh-rules.txt (the arguments of each add), so
// the test can count what two installs and an uninstall leave. Wine's own netsh says yes to
// everything and keeps nothing.
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text)
        out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

// The arguments after the program's own name, as the command line holds them.
std::string arguments() {
    std::string line = narrow(::GetCommandLineW());
    size_t at = 0;
    if (!line.empty() && line[0] == '"')
        at = line.find('"', 1);
    else
        at = line.find(' ');
    if (at == std::string::npos)
        return {};
    at = line.find_first_not_of(' ', at + 1);
    return at == std::string::npos ? std::string() : line.substr(at);
}

// name="..." as it stands in the arguments.
std::string nameOf(const std::string& args) {
    const size_t at = args.find("name=\"");
    if (at == std::string::npos)
        return {};
    const size_t end = args.find('"', at + 6);
    return end == std::string::npos ? std::string() : args.substr(at, end + 1 - at);
}

} // namespace

int main() {
    const char* const kRules = "C:\\netsh-rules.txt";
    const std::string args = arguments();
    std::vector<std::string> rules;
    {
        std::ifstream in(kRules);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                rules.push_back(line);
    }
    const std::string name = nameOf(args);
    if (args.rfind("advfirewall firewall add rule ", 0) == 0 && !name.empty()) {
        rules.push_back(args);
    } else if (args.rfind("advfirewall firewall delete rule ", 0) == 0 && !name.empty()) {
        std::vector<std::string> kept;
        for (const auto& r : rules)
            if (nameOf(r) != name)
                kept.push_back(r);
        if (kept.size() == rules.size())
            return 1; // netsh: "No rules match the specified criteria."
        rules = kept;
    } else {
        return 2;
    }
    std::ofstream out(kRules, std::ios::trunc);
    for (const auto& r : rules)
        out << r << '\n';
    return 0;
}
