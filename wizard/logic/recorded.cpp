/*
 * Builds the one "load" line of a run's log from the hex loader's result: records, end address,
 * image sum, and any stop line or dropped bytes.
 */
#include "wizard/logic/recorded.h"

namespace corvana {

void RecordLoaded(RecordLines& record, const HexLoadResult& r, const MemoryImage& image) {
    std::string text = std::to_string(r.records) + " records, end address " + image.se_address2;
    text += ", image sum " + r.imageSum.value_or("none");
    // Each tail is appended only when its count is positive, so a clean load ends after the image
    // sum.
    if (r.errorLine > 0)
        text += "; stopped at line " + std::to_string(r.errorLine) + ": " + r.errorText;
    if (r.droppedBytes > 0)
        text += "; " + std::to_string(r.droppedBytes) + " data bytes above 7FFF";
    record.Line("load", text);
}

} // namespace corvana
