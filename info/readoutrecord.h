#pragma once
// The end of a read-out in its run log.

#include "info/readout.h"
#include "runrecord/runrecord.h"

namespace corvana::info {

// The result line, as the device info window shows the read-out's end; none for a read-out
// that did not run (already running).
void RecordReadOutEnded(RunRecord& record, const ReadOutResult& result);

} // namespace corvana::info
