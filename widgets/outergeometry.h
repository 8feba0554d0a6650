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
#include <QWidget>
#include <QWindow>

namespace corvana::widgets {

// `fixed`: the user cannot resize the window.
inline void SetOuterGeometry(QWidget* window, const QRect& outer, bool fixed) {
    QWindow* native = window->windowHandle();
    const QMargins frame = native ? native->frameMargins() : QMargins();
    const QSize client(outer.width() - frame.left() - frame.right(),
                       outer.height() - frame.top() - frame.bottom());
    if (fixed)
        window->setFixedSize(client);
    else
        window->resize(client);
    if (native)
        native->setFramePosition(outer.topLeft());
    else
        window->move(outer.topLeft());
}

} // namespace corvana::widgets
