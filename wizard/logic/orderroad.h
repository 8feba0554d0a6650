#pragma once
// The wizard's two network steps without a window: the code file's download (with the load and
// the programming run the caller does once the file is there) and the completion report. The
// wizard runs them behind its arrows, the soak bench as a working day's orders.
//
//   class Steps : public DownloadDisplay { ... };    // what the caller shows and does
//   Steps steps;
//   if (!DownloadCodeFile(eArtNR, steps))            // file not found: told to `steps` first
//       close();
//   ...
//   SendCompletionReport(HttpClient1, PortalSessionId(url), RemoteDesignation(url), {});
//
// Errors that are not outcomes leave as exceptions: the code server cannot be reached or
// fails, the report's second request fails.

#include <functional>
#include <string>

#include "net/ftpclient.h"
#include "net/ftpsession.h"
#include "net/httpclient.h"
#include "wizard/logic/programmingrun.h"

namespace corvana {

// What the download tells its caller, and the work it hands back; each does nothing unless
// overridden.
class DownloadDisplay {
public:
    virtual ~DownloadDisplay() = default;
    // The client, before it connects (a run log watches it).
    virtual void Connecting(net::FtpClient& client) { (void)client; }
    // A modal message: the code server refused its directory; the download goes on.
    virtual void Message(RunMessage message) { (void)message; }
    // The code server's listing.
    virtual void Listed(const StringList& listing) { (void)listing; }
    // The code file is not on the server (or did not arrive whole); nothing more happens.
    virtual void NotFound() {}
    // The code file lies at `localPath`: load it and programme the remote.
    virtual void Downloaded(const std::string& localPath) { (void)localPath; }
    // Closes the port the programming run may have left open; also on the way out of an
    // error after the download.
    virtual void CloseConn() {}
};

// Downloads `codeFile` from the code server's directory to LocalCodeFilePath() and hands it to
// `display`; the local file is removed afterwards, also when an error ends the work. False
// when the file was not found (after NotFound).
bool DownloadCodeFile(const std::string& codeFile, DownloadDisplay& display);

// The statistics page that reports an order complete, on the German host and then, when that
// gave no answer or an empty one, on the international host. `noResponse` (may be empty) is
// told each request's error that brought no status line. Raises the second request's error.
void SendCompletionReport(net::HttpClient& client, const std::string& session,
                          const std::string& designation,
                          const std::function<void(const std::string&)>& noResponse);

} // namespace corvana
