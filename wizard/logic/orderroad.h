#pragma once
// The wizard's two network steps without a window: the code file's download (with the load and
// the programming run the caller does once the file is there) and the completion report. The
// wizard runs them behind its arrows, the soak bench as a working day's orders.
//
//   class Steps : public DownloadDisplay { ... };    // what the caller shows and does
//   Steps steps;
//   const Ending got = DownloadCodeFile(eArtNR, steps);
//   if (got.outcome == Outcome::FileNotFound)        // its message was shown through Message
//       close();
//   ...
//   SendCompletionReport(HttpClient1, PortalSessionId(url), RemoteDesignation(url), {});
//
// A server that cannot be reached, breaks the connection or refuses ends the step as an
// outcome (ConnectionFailed, ServerRefused) with the error's text as its detail. A cancelled
// socket wait (the tool being closed) still leaves as its error, so that nothing more is shown.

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
    // A modal message: the code server refused its directory (DirectoryRefused; the download
    // goes on), or has not the code file (FileNotFound; shown before the session is released).
    virtual void Message(Outcome message) { (void)message; }
    // The code server's listing.
    virtual void Listed(const StringList& listing) { (void)listing; }
    // The code file lies at `localPath`: load it and programme the remote. What that came to
    // (the run's outcome), or Downloaded when there is nothing more to tell.
    virtual Ending Downloaded(const std::string& localPath) {
        (void)localPath;
        return {Outcome::Downloaded, {}};
    }
    // Closes the port the programming run may have left open; also on the way out of an
    // error after the download.
    virtual void CloseConn() {}
};

// Downloads `codeFile` from the code server's directory to LocalCodeFilePath() and hands it to
// `display`; the local file is removed afterwards, also when an error ends the work. Ends in
// what Downloaded returned, or FileNotFound (nothing handed over; the detail says why when it
// is known), ConnectionFailed or ServerRefused.
Ending DownloadCodeFile(const std::string& codeFile, DownloadDisplay& display);

// The statistics page that reports an order complete, on the German host and then, when that
// gave no answer or an empty one, on the international host. `noResponse` (may be empty) is
// told each request's error that brought no status line. Ends in Reported, or in the second
// request's failure: ServerRefused (a status not taken) or ConnectionFailed.
Ending SendCompletionReport(net::HttpClient& client, const std::string& session,
                            const std::string& designation,
                            const std::function<void(const std::string&)>& noResponse);

} // namespace corvana
