/*
 * Turns the end of one read-out into a single result line of its run log: the outcome's word, then
 * a text chosen by the outcome. An identification gives its designation and hardware version; the
 * three no-hardware outcomes give the no-hardware message on one line, with the port and error
 * text added for OpenFailed; the two failed probings say that the fields stay empty. Any other
 * outcome writes nothing.
 */
#include "info/readoutrecord.h"

namespace corvana::info {

void RecordReadOutEnded(RunRecord& record, const ReadOutResult& r) {
    if (r.outcome == Outcome::Identified) {
        record.Result(OutcomeWord(r.outcome),
                      (r.Designation.empty() ? std::string("(no designation)") : r.Designation) +
                          ", hardware version " + r.HardwareVersion);
    } else if (IsNoHardware(r.outcome)) {
        // The window swallows the port's error; support wants to know it.
        record.Result(OutcomeWord(r.outcome), OneLine(TextsOf(r.outcome).message) +
                                                  (r.outcome == Outcome::OpenFailed
                                                       ? " (COM" + std::to_string(r.port) +
                                                             " cannot be opened: " + r.detail + ")"
                                                       : std::string()));
    } else if (r.outcome == Outcome::NoTypeAcknowledged) {
        record.Result(OutcomeWord(r.outcome),
                      "every probe answered, none acknowledged; the fields stay empty");
    } else if (r.outcome == Outcome::ProbeUnanswered) {
        // probes counts every check sent, the unanswered one included, so the failing code is
        // probes - 1: after three checks it reads "no answer to probe 02".
        record.Result(OutcomeWord(r.outcome), "no answer to probe 0" +
                                                  std::to_string(r.probes - 1) +
                                                  "; the fields stay empty");
    }
    // An error (PortFailed, NotANumber) is the caller's to record, as it shows it.
}

} // namespace corvana::info
