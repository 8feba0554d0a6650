#include "device/eventpump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>

#include "platform/loopwake.h"

namespace corvana::device {
namespace {

QEvent::Type workEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The waiting thread's own wake-up, where Qt's wait alone would sleep through posted work.
platform::LoopWake& threadWake() {
    thread_local platform::LoopWake wake;
    return wake;
}

struct WorkEvent : QEvent {
    explicit WorkEvent(std::function<void()> w) : QEvent(workEventType()), work(std::move(w)) {}
    std::function<void()> work;
};

} // namespace

// Qt drops the events posted to an object when the object is destroyed.
struct Mailbox::Impl : QObject {
    platform::LoopWake* wake = &threadWake();
    bool event(QEvent* e) override {
        if (e->type() != workEventType())
            return QObject::event(e);
        static_cast<WorkEvent*>(e)->work();
        return true;
    }
};

Mailbox::Mailbox() : d_(std::make_unique<Impl>()) {
    // A thread that Qt did not start (one cable's bench loop) has no dispatcher until an event
    // loop is made on it; without one its pumps would return at once and deliver nothing.
    if (!QAbstractEventDispatcher::instance() && QCoreApplication::instance())
        QEventLoop ensureDispatcher;
}
Mailbox::~Mailbox() = default;

void Mailbox::post(std::function<void()> work) {
    QCoreApplication::postEvent(d_.get(), new WorkEvent(std::move(work)));
    d_->wake->set();
}

struct ProgramLoop::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    QCoreApplication app;
};

ProgramLoop::ProgramLoop(int& argc, char** argv) : d_(std::make_unique<Impl>(argc, argv)) {}
ProgramLoop::~ProgramLoop() = default;

namespace pump {

bool available() {
    return QCoreApplication::instance() != nullptr;
}

void processEvents() {
    QCoreApplication::processEvents();
}

void processEventsFor(std::optional<Millis> limit) {
    if constexpr (platform::LoopWake::kNeeded) {
        // Work posted since the last wait has left the wake-up set: it returns at once.
        threadWake().wait(limit);
        QCoreApplication::processEvents();
        return;
    }
    QTimer wake;
    if (limit) {
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        wake.start(static_cast<int>(std::min<long long>(limit->count(), 24LL * 3600 * 1000)));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void warn(const std::string& text) {
    qWarning("%s", text.c_str());
}

} // namespace pump
} // namespace corvana::device
