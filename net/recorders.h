#pragma once
// The FTP and HTTP dialogues into a run's log. A client holds its observer by a plain pointer:
// keep a recorder as long as the client it watches may still talk.
//
//   net::FtpRecorder ftp(record);
//   ftp.Watch(session.Client);      // commands (PASS masked) and replies; the password a secret
//   net::HttpRecorder http(record);
//   http.Watch(client);             // request lines (the portal session masked), status lines
//
// Lines (tag, text): ftp> / ftp<, http> / http<.

#include <string>

#include "net/ftpclient.h"
#include "net/httpclient.h"
#include "runrecord/recordlines.h"

namespace corvana::net {

class FtpRecorder : public FtpObserver {
public:
    explicit FtpRecorder(RecordLines& record) : record_(record) {}
    FtpRecorder(const FtpRecorder&) = delete;
    FtpRecorder& operator=(const FtpRecorder&) = delete;

    // Its password is a secret from then on.
    void Watch(FtpClient& client);

    void FtpSent(const std::string& line) override;
    void FtpReceived(const std::string& line) override;

private:
    RecordLines& record_;
};

class HttpRecorder : public HttpObserver {
public:
    explicit HttpRecorder(RecordLines& record) : record_(record) {}
    HttpRecorder(const HttpRecorder&) = delete;
    HttpRecorder& operator=(const HttpRecorder&) = delete;

    void Watch(HttpClient& client) { client.SetObserver(this); }
    // A request that got no status line (the connection failed).
    void Failed(const std::string& error);

    void HttpRequest(const std::string& host, const std::string& requestLine) override;
    void HttpStatus(const std::string& statusLine) override;

private:
    RecordLines& record_;
};

} // namespace corvana::net
