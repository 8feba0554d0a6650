#include "wizard/logic/recorded.h"

namespace corvana {

void RecordLoaded(RecordLines& record, const HexLoadResult& r, const MemoryImage& image) {
    std::string text = std::to_string(r.records) + " records, end address " + image.se_address2;
    text += ", image sum " + r.imageSum.value_or("none");
    if (r.errorLine > 0)
        text += "; stopped at line " + std::to_string(r.errorLine) + ": " + r.errorText;
    if (r.droppedBytes > 0)
        text += "; " + std::to_string(r.droppedBytes) + " data bytes above 7FFF";
    record.Line("load", text);
}

std::string OutcomeWord(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Prepared:
        return "prepared";
    case RunOutcome::NoBridge:
    case RunOutcome::NoAnswer:
        return "no hardware";
    case RunOutcome::WrongHardware:
        return "wrong hardware";
    case RunOutcome::PrepareSilent:
        return MessageText(RunMessage::PrepareSilent);
    case RunOutcome::PrepareWrong:
        return MessageText(RunMessage::PrepareWrong);
    case RunOutcome::AddressError:
        return "address error";
    case RunOutcome::BlockSilent:
        return MessageText(RunMessage::BlockSilent);
    case RunOutcome::Programmed:
        return "programmed";
    case RunOutcome::Abandoned:
        return "abandoned";
    }
    return "unknown";
}

} // namespace corvana
