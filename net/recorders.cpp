/*
 * Turns FTP and HTTP client events into tagged record lines. FtpRecorder registers as a client's
 * observer, marks its password as a secret and masks PASS commands. HttpRecorder logs request
 * lines with the session between "(S(" and "))" masked, and also logs status lines and failures.
 */
#include "net/recorders.h"

namespace corvana::net {
namespace {

// The portal session travels in the path, between "(S(" and "))".
std::string withoutSession(std::string line) {
    const size_t open = line.find("(S(");
    if (open == std::string::npos)
        return line;
    const size_t from = open + 3;
    const size_t close = line.find("))", from);
    // For "/a/(S(abc))/x": open is 3, from is 6 and close is 9, so "abc" becomes "****". Without
    // "))", everything after "(S(" is masked.
    line.replace(from, (close == std::string::npos ? line.size() : close) - from, "****");
    return line;
}

} // namespace

void FtpRecorder::Watch(FtpClient& client) {
    record_.Secret(client.Password);
    client.SetObserver(this);
}

void FtpRecorder::FtpSent(const std::string& text) {
    // Only the four-letter command is tested, so the password argument never reaches the record.
    if (text.size() >= 4 && (text.compare(0, 4, "PASS") == 0 || text.compare(0, 4, "pass") == 0))
        record_.Line("ftp>", "PASS ****");
    else
        record_.Line("ftp>", text);
}

void FtpRecorder::FtpReceived(const std::string& text) {
    record_.Line("ftp<", text);
}

void HttpRecorder::Failed(const std::string& error) {
    record_.Line("http<", "no response: " + error);
}

void HttpRecorder::HttpRequest(const std::string& host, const std::string& requestLine) {
    record_.Line("http>", withoutSession(requestLine) + "  (host " + host + ")");
}

void HttpRecorder::HttpStatus(const std::string& statusLine) {
    record_.Line("http<", statusLine);
}

} // namespace corvana::net
