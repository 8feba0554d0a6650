#include "wizard/logic/orderroad.h"

#include <cerrno>
#include <cstdio>

#include "util/errors.h"
#include "util/settings.h"
#include "wizard/logic/hexloader.h"

namespace corvana {
namespace {

// An error that ends the work after the code file arrived would leave the port open and the
// code file lying in the temporary directory; both are cleaned up on that path too.
class AfterDownload {
public:
    AfterDownload(DownloadDisplay& display, std::string localPath)
        : display_(display), localPath_(std::move(localPath)) {}
    ~AfterDownload() {
        if (armed_) {
            try {
                display_.CloseConn();
            } catch (...) {
                // the error that brought us here is the one the user sees
            }
            std::remove(localPath_.c_str());
        }
    }
    AfterDownload(const AfterDownload&) = delete;
    AfterDownload& operator=(const AfterDownload&) = delete;
    void disarm() { armed_ = false; }

private:
    DownloadDisplay& display_;
    std::string localPath_;
    bool armed_ = true;
};

// A server's failure as an outcome; a cancelled wait (the tool being closed) goes on as its
// error. Anything else is no server's doing and goes on too.
Ending ServerFailure(const std::exception& e) {
    if (const auto* socket = dynamic_cast<const ESocketError*>(&e)) {
        if (socket->osError == ECANCELED)
            throw;
        return {Outcome::ConnectionFailed, e.what()};
    }
    if (dynamic_cast<const EReplyError*>(&e) || dynamic_cast<const net::EHttpProtocolError*>(&e))
        return {Outcome::ServerRefused, e.what()};
    if (dynamic_cast<const EProtocolError*>(&e))
        return {Outcome::ConnectionFailed, e.what()};
    throw;
}

} // namespace

Ending DownloadCodeFile(const std::string& codeFile, DownloadDisplay& display) {
    net::TFtpSession session;
    session.UseCodeServer();
    display.Connecting(session.Client);
    const std::string localPath = LocalCodeFilePath();
    try {
        session.Client.Connect();
        if (!session.ChangeDirectory(settings::kCodeServerDirectory))
            display.Message(Outcome::DirectoryRefused);
        display.Listed(session.ListFiles());
        if (!session.Download(codeFile, localPath, true)) {
            // The user reads it while the session is still held, as ever.
            display.Message(Outcome::FileNotFound);
            session.Client.Disconnect();
            return {Outcome::FileNotFound, session.LastError};
        }
    } catch (const std::exception& e) {
        return ServerFailure(e);
    }
    AfterDownload cleanup(display, localPath);
    Ending ended = display.Downloaded(localPath);
    // After an error the port is closed as after a raised one: quietly (the cleanup).
    if (IsError(ended.outcome))
        return ended;
    cleanup.disarm();
    display.CloseConn();
    std::remove(localPath.c_str()); // a failure to delete is of no consequence
    session.Client.Disconnect();
    return ended;
}

Ending SendCompletionReport(net::HttpClient& client, const std::string& session,
                            const std::string& designation,
                            const std::function<void(const std::string&)>& noResponse) {
    const auto tell = [&](const std::exception& e) {
        // A response that was no success has its status line told already.
        if (noResponse && !dynamic_cast<const net::EHttpProtocolError*>(&e))
            noResponse(e.what());
    };
    std::string body;
    try {
        body = client.Get("http://" + settings::portalHostGerman() + "/Corvana/(S(" + session +
                          "))/Statistik.aspx?QYX=QYX" + designation);
    } catch (const std::exception& e) {
        tell(e);
        body.clear(); // the international host is asked instead
    }
    if (!body.empty())
        return {Outcome::Reported, {}};
    try {
        client.Get("http://" + settings::portalHostInternational() + "/(S(" + session +
                   "))/Statistik.aspx?QYX=QYX" + designation);
    } catch (const std::exception& e) {
        tell(e);
        return ServerFailure(e);
    }
    return {Outcome::Reported, {}};
}

} // namespace corvana
