#include "info/readoutrecord.h"

namespace corvana::info {

void RecordReadOutEnded(RunRecord& record, const ReadOutResult& r) {
    switch (r.outcome) {
    case Outcome::Identified:
        record.Result("identified",
                      (r.Designation.empty() ? std::string("(no designation)") : r.Designation) +
                          ", hardware version " + r.HardwareVersion);
        break;
    case Outcome::NoBridge:
    case Outcome::OpenFailed:
    case Outcome::NoReadOutAnswer:
        // The window swallows the port's error; support wants to know it.
        record.Result("no hardware", "Keine Hardware angeschlossen! / No Hardware connected!" +
                                         (r.outcome == Outcome::OpenFailed
                                              ? " (COM" + std::to_string(r.port) +
                                                    " cannot be opened: " + r.openError + ")"
                                              : std::string()));
        break;
    case Outcome::NoTypeAcknowledged:
        record.Result("no device type",
                      "every probe answered, none acknowledged; the fields stay empty");
        break;
    case Outcome::ProbeUnanswered:
        record.Result("probe unanswered", "no answer to probe 0" + std::to_string(r.probes - 1) +
                                              "; the fields stay empty");
        break;
    case Outcome::AlreadyRunning:
        break;
    }
}

} // namespace corvana::info
