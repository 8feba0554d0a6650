#pragma once
// What the windows' read-out needs of the system: the test driver's request for a read-out,
// and the file it is written to.

#include <QByteArray>
#include <QString>

namespace corvana::ui {

// Makes every request of the driver call `dump` on the UI thread: on Linux the signal SIGUSR1,
// on Windows the named event "Local\corvana-uidump-<process id>" being set.
bool installDumpTrigger(void (*dump)());

// Replaces the file at `path` with `text` at once, readable by its owner only. On Windows the
// named event "Local\corvana-uidump-<process id>-written" is set afterwards: a driver reading
// the file while it is replaced would make the replacement fail, so it reads once told.
void writeDumpFile(const QString& path, const QByteArray& text);

} // namespace corvana::ui
