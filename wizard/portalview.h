#pragma once
// What the wizard needs of the main window: the portal page it was opened on. It reads the
// order from that page's address and, when it closes, leaves the order page for the one
// before. The main window implements it over its browser, so the wizard includes nothing of
// shell/ and its library does not link the shell's.

#include <string>

namespace corvana {

class PortalView {
public:
    // The address of the portal's top-level page, in narrow text (the system's code page).
    virtual std::string LocationURL() const = 0;
    // The page before in the browser's history; EBrowserError when there is none.
    virtual void GoBack() = 0;

protected:
    ~PortalView() = default;
};

} // namespace corvana
