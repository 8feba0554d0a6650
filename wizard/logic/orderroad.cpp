#include "wizard/logic/orderroad.h"

#include <cstdio>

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

} // namespace

bool DownloadCodeFile(const std::string& codeFile, DownloadDisplay& display) {
    net::TFtpSession session;
    session.UseCodeServer();
    display.Connecting(session.Client);
    session.Client.Connect();
    if (!session.ChangeDirectory(settings::kCodeServerDirectory))
        display.Message(RunMessage::DirectoryRefused);
    display.Listed(session.ListFiles());

    const std::string localPath = LocalCodeFilePath();
    if (!session.Download(codeFile, localPath, true)) {
        display.NotFound();
        session.Client.Disconnect();
        return false;
    }
    AfterDownload cleanup(display, localPath);
    display.Downloaded(localPath);
    cleanup.disarm();
    display.CloseConn();
    std::remove(localPath.c_str()); // a failure to delete is of no consequence
    session.Client.Disconnect();
    return true;
}

void SendCompletionReport(net::HttpClient& client, const std::string& session,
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
        return;
    try {
        client.Get("http://" + settings::portalHostInternational() + "/(S(" + session +
                   "))/Statistik.aspx?QYX=QYX" + designation);
    } catch (const std::exception& e) {
        tell(e);
        throw;
    }
}

} // namespace corvana
