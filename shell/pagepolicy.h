#pragma once
// What the portal page does beyond showing pages, the way a desktop browser does it: files
// are saved (downloads.h), PDFs are shown by the engine's own viewer, a server or proxy
// asking for a password gets a sign-in prompt, the page's print button prints through the
// toolbar's path, a bad certificate is refused with the engine's error page, and requests
// for camera, microphone, location, notifications and the like are denied without asking.
//
//   equipPortalPage(page, view, [this] { ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_PROMPTUSER); });

#include <functional>

class QWebEnginePage;
class QWidget;

namespace corvana {

// `window`: where the dialogs belong. `print` runs from our event loop (never inside the
// engine's dispatch) whenever the page asks to be printed; its errors reach the error display.
void equipPortalPage(QWebEnginePage* page, QWidget* window, std::function<void()> print);

} // namespace corvana
