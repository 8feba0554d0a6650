#pragma once
// Where the portal window may go. The portal is served over plain HTTP, so anyone on the shop's
// network, or any third-party frame on a portal page, can try to send the window elsewhere;
// this rule decides, the same on both platforms, before anything is requested:
//
//   switch (judgeNavigation({url, NavigationKind::TopLevel, false})) {
//   case NavigationVerdict::Stay: ...                  // let the control load it
//   case NavigationVerdict::OpenInDefaultBrowser: ...  // hand it to the user's browser, cancel
//   case NavigationVerdict::Cancel: ...                // load nothing
//   }
//
// - http(s) to a portal host stays (the host name decides, not the port);
// - a top-level http(s) navigation to another host goes to the user's default browser;
// - frames of other hosts load (they cannot move the top window: that is a top-level
//   navigation, judged as one);
// - a new window only when the user started it (a click), then as a top-level navigation;
// - every other scheme is cancelled: file:, UNC paths (\\server\share), registered protocols
//   (mailto:, ms-settings:, search-ms:...). Script in the page (javascript:) and the empty page
//   (about:blank) load nothing from anywhere and stay.

#include <string>
#include <vector>

namespace corvana {

enum class NavigationKind { TopLevel, Frame, NewWindow };
enum class NavigationVerdict { Stay, OpenInDefaultBrowser, Cancel };

struct NavigationRequest {
    std::string url; // as the engine reports it (UTF-8)
    NavigationKind kind = NavigationKind::TopLevel;
    bool userStarted = false; // a new window the user asked for (a click), not a script's
};

// Against `portalHosts` (host or host:port, as the settings hold them).
NavigationVerdict judgeNavigation(const NavigationRequest& request,
                                  const std::vector<std::string>& portalHosts);
// Against the portal's two hosts (util/settings.h).
NavigationVerdict judgeNavigation(const NavigationRequest& request);

} // namespace corvana
