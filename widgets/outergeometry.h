#pragma once
// A window's outer size and place, its frame included, as the designs give them: the client
// area is what the window system's frame leaves inside. Called when the window is first shown:
// its native window exists by then, so on Windows the frame is known (from the window's style);
// where the frame is not known before the window appears (X11 before a window manager has
// framed it, or without one) the client area takes the whole size.
//
//   void TForm3::showEvent(QShowEvent* e) { ...; widgets::SetOuterGeometry(this, {378, 225, 266,
//   251}, true); }

#include <QMargins>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace corvana::widgets {

// `fixed`: the user cannot resize the window.
inline void SetOuterGeometry(QWidget* window, const QRect& outer, bool fixed) {
    const auto place = [window, outer, fixed](const QMargins& frame) {
        const QSize client(outer.width() - frame.left() - frame.right(),
                           outer.height() - frame.top() - frame.bottom());
        if (fixed)
            window->setFixedSize(client);
        else
            window->resize(client);
    };
    window->winId(); // the native window, and with it the frame the system gives it
    QWindow* native = window->windowHandle();
    place(native ? native->frameMargins() : QMargins());
    if (native)
        native->setFramePosition(outer.topLeft());
    else
        window->move(outer.topLeft());
    // Some window systems tell the frame only once the window is up: measured then, and the
    // window set right once.
    QTimer::singleShot(0, window, [window, outer, place] {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        if (frame == outer || frame == client)
            return; // right already, or no frame known
        place(QMargins(client.left() - frame.left(), client.top() - frame.top(),
                       frame.right() - client.right(), frame.bottom() - client.bottom()));
        window->move(outer.topLeft());
    });
}

} // namespace corvana::widgets
