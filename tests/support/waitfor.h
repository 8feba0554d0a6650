#pragma once
// Runs the event loop until a condition holds: for the window tests that wait on the browser.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace corvana::test {

// True once `done` holds; false when `ms` ran out first.
inline bool waitFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace corvana::test
